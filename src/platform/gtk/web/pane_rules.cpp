#include "platform/gtk/web/pane_rules.h"

#include <gdk/gdk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <utility>

namespace musicbox::gtk {
namespace {

struct PaneKey {
    unsigned modifiers;  // Ctrl and Alt as they must be held
    unsigned key;        // lower case
    PaneCommand command;
};

constexpr unsigned ShortcutModifiers = GDK_CONTROL_MASK | GDK_MOD1_MASK;

constexpr std::array<PaneKey, 11> PaneKeys = {{
    {0, GDK_KEY_F5, PaneCommand::Reload},
    {GDK_CONTROL_MASK, GDK_KEY_r, PaneCommand::Reload},
    {GDK_MOD1_MASK, GDK_KEY_Left, PaneCommand::Back},
    {GDK_MOD1_MASK, GDK_KEY_Right, PaneCommand::Forward},
    {GDK_CONTROL_MASK, GDK_KEY_plus, PaneCommand::ZoomIn},
    {GDK_CONTROL_MASK, GDK_KEY_equal, PaneCommand::ZoomIn},  // plus without Shift
    {GDK_CONTROL_MASK, GDK_KEY_KP_Add, PaneCommand::ZoomIn},
    {GDK_CONTROL_MASK, GDK_KEY_minus, PaneCommand::ZoomOut},
    {GDK_CONTROL_MASK, GDK_KEY_KP_Subtract, PaneCommand::ZoomOut},
    {GDK_CONTROL_MASK, GDK_KEY_0, PaneCommand::ZoomReset},
    {GDK_CONTROL_MASK, GDK_KEY_KP_0, PaneCommand::ZoomReset},
}};

struct PaneButton {
    unsigned button;
    PaneCommand command;
};

// The mouse's side buttons, as X numbers them.
constexpr std::array<PaneButton, 2> PaneButtons = {{
    {8, PaneCommand::Back},
    {9, PaneCommand::Forward},
}};

// The zoom steps that Ctrl+plus and Ctrl+minus walk, as browsers offer them.
constexpr std::array<double, 13> ZoomLevels = {0.3, 0.5,  0.67, 0.8, 0.9, 1.0, 1.1,
                                               1.2, 1.33, 1.5,  1.7, 2.0, 3.0};

// The engine's load errors that mean the server cannot be reached, one row a domain (the
// engine passes the network's own errors on in their own domains), less the codes of that
// domain that mean something else.
constexpr int NoCode = -1;  // pads a row's exceptions; no domain uses it

struct UnreachableDomain {
    GQuark (*domain)();
    std::array<int, 3> except;
};

const std::array<UnreachableDomain, 3> UnreachableDomains = {{
    // A transport failure or a generic one; not a cancelled load, an address of a scheme the
    // engine does not know, or a local file that is not there.
    {webkit_network_error_quark,
     {WEBKIT_NETWORK_ERROR_CANCELLED, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL,
      WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST}},
    // The socket's errors: refused, reset, timed out, no route; not a cancelled load.
    {g_io_error_quark, {G_IO_ERROR_CANCELLED, NoCode, NoCode}},
    // A name that does not resolve, for now or for good.
    {g_resolver_error_quark, {NoCode, NoCode, NoCode}},
}};

}  // namespace

std::optional<PaneCommand> PaneCommandForKey(unsigned modifiers, unsigned key) {
    const unsigned held = modifiers & ShortcutModifiers;
    const unsigned lower = gdk_keyval_to_lower(key);
    for (const PaneKey& binding : PaneKeys) {
        if (binding.key == lower && binding.modifiers == held) return binding.command;
    }
    return std::nullopt;
}

std::optional<PaneCommand> PaneCommandForButton(unsigned button) {
    for (const PaneButton& binding : PaneButtons) {
        if (binding.button == button) return binding.command;
    }
    return std::nullopt;
}

bool WheelZooms(unsigned modifiers) { return (modifiers & ShortcutModifiers) == GDK_CONTROL_MASK; }

double NextZoom(double current, bool larger) {
    constexpr double Slack = 0.01;
    if (larger) {
        const auto next =
            std::ranges::find_if(ZoomLevels, [&](double z) { return z > current + Slack; });
        return next != ZoomLevels.end() ? *next : ZoomLevels.back();
    }
    const auto next = std::ranges::find_if(ZoomLevels.rbegin(), ZoomLevels.rend(),
                                           [&](double z) { return z < current - Slack; });
    return next != ZoomLevels.rend() ? *next : ZoomLevels.front();
}

bool ReloadBudget::Spend(std::int64_t now) {
    std::erase_if(crashes_, [&](std::int64_t at) { return now - at >= period_; });
    crashes_.push_back(now);
    return crashes_.size() <= maximum_;
}

bool ServerUnreachable(GQuark domain, int code) {
    for (const UnreachableDomain& row : UnreachableDomains) {
        if (row.domain() == domain) return std::ranges::find(row.except, code) == row.except.end();
    }
    return false;
}

std::int64_t RetrySchedule::WaitAfter(std::size_t failures) {
    std::int64_t wait = FirstWait;
    for (std::size_t n = 1; n < failures && wait < LongestWait; ++n) wait *= 2;
    return std::min(wait, LongestWait);
}

void RetrySchedule::Started(std::int64_t now) {
    inFlight_ = true;
    answered_ = false;
    lastStart_ = now;
}

void RetrySchedule::Answered() { answered_ = true; }

void RetrySchedule::Failed(std::int64_t now) {
    inFlight_ = false;
    ++failures_;
    due_ = now + WaitAfter(failures_);
    if (std::exchange(networkBackInFlight_, false)) BringForward(now);
}

void RetrySchedule::Loaded() { *this = RetrySchedule(); }

void RetrySchedule::Ended(std::int64_t now) {
    inFlight_ = false;
    if (std::exchange(networkBackInFlight_, false)) NetworkBack(now);
}

void RetrySchedule::NetworkBack(std::int64_t now) {
    if (inFlight_)
        networkBackInFlight_ = failures_ > 0;
    else if (due_)
        BringForward(now);
}

std::optional<std::int64_t> RetrySchedule::NextAttempt() const {
    return inFlight_ ? std::nullopt : due_;
}

std::optional<std::int64_t> RetrySchedule::GiveUpAt() const {
    if (!inFlight_ || answered_) return std::nullopt;
    return lastStart_ + Deadline;
}

void RetrySchedule::BringForward(std::int64_t now) {
    due_ = std::min(*due_, std::max(now, lastStart_ + FirstWait));
}

}  // namespace musicbox::gtk
