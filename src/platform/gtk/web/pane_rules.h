// What a browser's host decides by rule, apart from the toolkit's objects so that each rule
// can be tested alone: the browser's keys, the zoom steps, how often a crashed page is
// loaded again, when a page whose server cannot be reached is asked for again.
#pragma once

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace musicbox::gtk {

// What a key or a mouse button does in a pane, as in a browser.
enum class PaneCommand { Reload, Back, Forward, ZoomIn, ZoomOut, ZoomReset };

// The command for a key (its GDK key value, in either case) pressed with the given GDK
// modifier state; Ctrl and Alt must be held exactly as the binding says, Shift and the
// others do not count. None: the key is the page's.
std::optional<PaneCommand> PaneCommandForKey(unsigned modifiers, unsigned key);
// The command for a mouse button as X numbers them (the side buttons); none: the page's.
std::optional<PaneCommand> PaneCommandForButton(unsigned button);

// Whether the wheel turned with this GDK modifier state zooms (Ctrl alone held) instead of
// scrolling the page.
bool WheelZooms(unsigned modifiers);

// The zoom level one step larger or smaller than `current`, along the steps that browsers
// offer (30 % to 300 %); at either end it stays there. A level between two steps goes to
// the next step in that direction.
double NextZoom(double current, bool larger);

// A web process that ends on its own is replaced and its page loaded again; a page that
// brings its process down each time it loads would do so for ever, so the budget allows a
// number of reloads within a period, then none until the oldest has left the period. The
// time is the caller's clock, in microseconds.
class ReloadBudget {
public:
    ReloadBudget(std::size_t maximum, std::int64_t periodMicroseconds)
        : maximum_(maximum), period_(periodMicroseconds) {}
    // Counts a crash at `now`; whether the page may be loaded again.
    bool Spend(std::int64_t now);

private:
    std::size_t maximum_;
    std::int64_t period_;
    std::vector<std::int64_t> crashes_;  // oldest first, within the period
};

// Whether a failed load of a pane's page means that its server cannot be reached (no network,
// a name that does not resolve, a connection refused, reset or timed out), as the engine
// reports it: the error's domain and code. A load that was cancelled (the user or the page
// went elsewhere), that became a download, that the engine refused (an address it cannot
// show) or that failed for any other reason is not.
bool ServerUnreachable(GQuark domain, int code);

// A page whose server cannot be reached is asked for again by the program: after a wait
// that starts at 5 s and doubles with each failure in a row up to a minute, and sooner when
// the desktop says the network is back. One attempt at a time: an attempt that falls due
// while a load is in flight waits for its end. However often the desktop says the network
// is back (a flapping network), an attempt starts no sooner than 5 s after the one before.
// A load whose server has not begun to answer 30 s after it started (a server that accepts
// the connection and never answers) is given up, and fails as one that could not reach the
// server: the next attempt is not held up by it. A page that loads ends it all: its next
// failure waits 5 s again. The time is the caller's clock, in microseconds.
class RetrySchedule {
public:
    static constexpr std::int64_t FirstWait = 5'000'000;
    static constexpr std::int64_t LongestWait = 60'000'000;
    static constexpr std::int64_t Deadline = 30'000'000;

    // The wait after `failures` failures in a row (at least one).
    static std::int64_t WaitAfter(std::size_t failures);

    // A load of the page starts at `now`: the program's attempt or the user's own.
    void Started(std::int64_t now);
    // Its server has begun to answer: the load has no deadline any more.
    void Answered();
    // It could not reach the server, or it was given up at its deadline.
    void Failed(std::int64_t now);
    // It loaded: no attempt waits any more.
    void Loaded();
    // It ended otherwise (cancelled, or become a download): an attempt that fell due meanwhile
    // is due now.
    void Ended(std::int64_t now);
    // The desktop says that the network is back.
    void NetworkBack(std::int64_t now);
    // When the next attempt is due (it may be past); none while a load is in flight or while
    // no attempt waits.
    std::optional<std::int64_t> NextAttempt() const;
    // When the load in flight is to be given up: Deadline after it started, while its server
    // has not begun to answer; none otherwise.
    std::optional<std::int64_t> GiveUpAt() const;

private:
    // The next attempt brought forward to `now`, but no sooner than FirstWait after the
    // last one started.
    void BringForward(std::int64_t now);

    std::size_t failures_ = 0;  // in a row, since the page last loaded
    std::optional<std::int64_t> due_;
    bool inFlight_ = false;
    bool answered_ = false;             // the server has begun to answer the load in flight
    bool networkBackInFlight_ = false;  // the desktop said so while a load was in flight
    std::int64_t lastStart_ = 0;
};

}  // namespace musicbox::gtk
