/*
 * Maps keys, mouse buttons and zoom steps to a pane's commands and levels through fixed tables,
 * and filters crash reloads and window size reports by what came before. The lookups and NextZoom
 * keep no state. ConfigureSizeFilter does: Created and Reported record the size that Written takes
 * as the outdated one, and Reported then holds that size back.
 */
#include "platform/gtk/pane_rules.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <array>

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

}  // namespace

// Shift and the locks are masked out and the key is lowered, so Ctrl+Shift+R reloads too; Ctrl and
// Alt must match exactly, so Ctrl+F5 finds nothing.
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

double NextZoom(double current, bool larger) {
    // Keeps a rounding error from costing a step: from 0.6699, larger gives 0.8, not 0.67 again.
    // Between levels the nearest one in that direction is taken, so 1.05 goes to 1.1 or 1.0.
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
    // A crash exactly one period old no longer counts. Refused crashes are recorded as well, so a
    // pane that keeps crashing stays over the budget.
    std::erase_if(crashes_, [&](std::int64_t at) { return now - at >= period_; });
    crashes_.push_back(now);
    return crashes_.size() <= maximum_;
}

void ConfigureSizeFilter::Created(WindowSize size) {
    reported_ = size;
    stale_.reset();
}

WindowSize ConfigureSizeFilter::Written(WindowSize size) {
    const WindowSize written{std::max(size.width, 1), std::max(size.height, 1)};
    // Several writes before a report keep the first outdated size: reported 800x600, then written
    // 1000x700 and 1200x800, still holds back 800x600. Writing 800x600 again clears it.
    const WindowSize stale = stale_.value_or(reported_);
    stale_ = written != stale ? std::optional(stale) : std::nullopt;
    return written;
}

std::optional<WindowSize> ConfigureSizeFilter::Reported(WindowSize size) {
    reported_ = size;
    // The outdated size stays set here, so its repeats are dropped too, until a different size
    // arrives.
    if (stale_ && size == *stale_) return std::nullopt;
    stale_.reset();
    return size;
}

}  // namespace musicbox::gtk
