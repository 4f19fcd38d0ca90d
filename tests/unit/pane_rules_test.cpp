/*
 * Runs the rules behind a web pane through tables of input and expected result: which input is a
 * browser command, the next zoom step, whether a crashed page is reloaded, which load errors mean
 * an unreachable server, and when a failed load is tried again. The key, button, zoom, error and
 * wait rules are plain calls whose rows stand alone. The reload budget and the retry schedule
 * remember earlier calls, so their rows form one timeline and must run in order. Time is passed in
 * as a number, so no test waits on a clock.
 */
#include "platform/gtk/web/pane_rules.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <utility>
#include <vector>

namespace musicbox::gtk {
namespace {

// Times given to the budget and the schedule are in microseconds, while the tables count whole
// seconds. Each table value is multiplied by this on its way in, so 60 s becomes 60,000,000.
constexpr std::int64_t Second = 1'000'000;

// The match is on the exact set of Ctrl and Alt once Shift and Num Lock are dropped. Ctrl+R
// reloads, but Ctrl+Alt+R and a bare R do not, and Alt+F5 is refused although F5 alone reloads.
// Widening a match to "Ctrl is held" would take keys from the page.
TEST(PaneRulesTest, TheBrowsersKeysAndOnlyThoseAreTheHosts) {
    // GDK has no separate name for Alt in these masks: MOD1 is the bit it normally sets. The masks
    // are single bits, so rows combine them with |.
    constexpr unsigned Ctrl = GDK_CONTROL_MASK, Alt = GDK_MOD1_MASK, Shift = GDK_SHIFT_MASK;
    struct Case {
        unsigned modifiers, key;
        // An empty value means the host leaves the key to the page.
        std::optional<PaneCommand> command;
    };
    const Case cases[] = {
        {0, GDK_KEY_F5, PaneCommand::Reload},
        {Shift, GDK_KEY_F5, PaneCommand::Reload},  // Shift does not count
        {Ctrl, GDK_KEY_r, PaneCommand::Reload},
        {Ctrl | Shift, GDK_KEY_R, PaneCommand::Reload},          // either case
        {Ctrl | GDK_MOD2_MASK, GDK_KEY_r, PaneCommand::Reload},  // Num Lock does not count
        {Alt, GDK_KEY_Left, PaneCommand::Back},
        {Alt, GDK_KEY_Right, PaneCommand::Forward},
        {Ctrl, GDK_KEY_plus, PaneCommand::ZoomIn},
        {Ctrl | Shift, GDK_KEY_plus, PaneCommand::ZoomIn},
        {Ctrl, GDK_KEY_equal, PaneCommand::ZoomIn},
        {Ctrl, GDK_KEY_KP_Add, PaneCommand::ZoomIn},
        {Ctrl, GDK_KEY_minus, PaneCommand::ZoomOut},
        {Ctrl, GDK_KEY_KP_Subtract, PaneCommand::ZoomOut},
        {Ctrl, GDK_KEY_0, PaneCommand::ZoomReset},
        {Ctrl, GDK_KEY_KP_0, PaneCommand::ZoomReset},
        // the page's own
        {0, GDK_KEY_r, std::nullopt},
        {Ctrl | Alt, GDK_KEY_r, std::nullopt},
        {Alt, GDK_KEY_F5, std::nullopt},
        {0, GDK_KEY_Left, std::nullopt},
        {Ctrl, GDK_KEY_Left, std::nullopt},
        {Ctrl | Alt, GDK_KEY_Left, std::nullopt},
        {0, GDK_KEY_plus, std::nullopt},
        {Ctrl, GDK_KEY_1, std::nullopt},
        {Ctrl, GDK_KEY_a, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PaneCommandForKey(c.modifiers, c.key), c.command)
            << "modifiers " << c.modifiers << " key " << c.key;
    }
    // The wheel zooms with Ctrl alone (Shift and Num Lock aside), else the page scrolls.
    for (const auto& [modifiers, zooms] : {std::pair{Ctrl, true},
                                           {Ctrl | Shift, true},
                                           {Ctrl | GDK_MOD2_MASK, true},
                                           {0u, false},
                                           {Shift, false},
                                           {Alt, false},
                                           {Ctrl | Alt, false}})
        EXPECT_EQ(WheelZooms(modifiers), zooms) << "modifiers " << modifiers;
    // On X11 and in GDK, mouse buttons 8 and 9 are by convention the back and forward side
    // buttons.
    EXPECT_EQ(PaneCommandForButton(8), PaneCommand::Back);
    EXPECT_EQ(PaneCommandForButton(9), PaneCommand::Forward);
    // Buttons 1 to 3 are the ordinary ones, and 4 and 5 are the wheel in X numbering. Button 10
    // checks that the mapping stops after 9.
    for (unsigned button : {1u, 2u, 3u, 4u, 5u, 10u})
        EXPECT_EQ(PaneCommandForButton(button), std::nullopt) << button;
}

// The current zoom need not be a step, because the rule first treats a value very close to a step
// as that step. From 1.0999 a larger zoom gives 1.2, not 1.1, so rounding in a stored zoom cannot
// make a key press seem to do nothing.
TEST(PaneRulesTest, ZoomWalksTheStepsAndStopsAtEitherEnd) {
    struct Case {
        double current;
        bool larger;
        double next;
    };
    // Values beyond the range come back to its nearest end whichever way is asked: 5.0 gives 3.0
    // both for larger and for smaller, and 0.1 gives 0.3 both ways.
    const Case cases[] = {
        {1.0, true, 1.1},     {1.0, false, 0.9},   {1.1, false, 1.0},
        {0.67, true, 0.8},    {1.0999, true, 1.2},  // a hair under a step is that step
        {1.1001, false, 1.0},                       // and over it too
        {1.05, true, 1.1},    {1.05, false, 1.0},   // between two steps: the next one that way
        {3.0, true, 3.0},     {5.0, true, 3.0},    {5.0, false, 3.0},  // the largest, and past it
        {0.3, false, 0.3},    {0.1, false, 0.3},   {0.1, true, 0.3},   // the smallest
        {2.0, true, 3.0},     {0.5, false, 0.3},
    };
    for (const Case& c : cases) {
        // This comparison allows only a few units in the last place, so the result has to be the
        // step itself. Adding 0.1 to 1.0999 would give 1.1999 and fail against 1.2.
        EXPECT_DOUBLE_EQ(NextZoom(c.current, c.larger), c.next)
            << c.current << (c.larger ? " larger" : " smaller");
    }
}

// Refused crashes use up the budget too, so a page that keeps crashing stays down. At 60 s the
// crash at 0 has left, but 10, 20, 30, 59 and 60 make five, so the reload is still refused. Only a
// quieter spell brings the count back to three or fewer.
TEST(PaneRulesTest, ThreeReloadsAMinuteThenNoneUntilTheOldestHasLeftTheMinute) {
    // One budget serves the whole table, since each answer depends on the crashes recorded before
    // it.
    ReloadBudget budget(3, 60 * Second);
    // Each crash counts, whether its page was loaded again or not; a crash leaves the
    // period exactly a minute later.
    struct Crash {
        std::int64_t second;
        bool reloaded;
        // Used only as the failure message. It lists the crashes still counted, and the reload is
        // expected exactly when there are three or fewer.
        const char* within;  // the crashes within the minute, this one included
    };
    const Crash crashes[] = {
        {0, true, "0"},
        {10, true, "0 10"},
        {20, true, "0 10 20"},
        {30, false, "0 10 20 30"},
        {59, false, "0 10 20 30 59"},
        {60, false, "10 20 30 59 60"},
        {120, true, "120"},  // quiet for a minute: every earlier crash has left
        {121, true, "120 121"},
        {122, true, "120 121 122"},
        {180, true, "121 122 180"},  // the one at 120 left at exactly a minute
        {181, true, "122 180 181"},
        {182, true, "180 181 182"},
        {183, false, "180 181 182 183"},
    };
    // Spend both records the crash and answers, so it must be called once per crash and in time
    // order.
    for (const Crash& crash : crashes)
        EXPECT_EQ(budget.Spend(crash.second * Second), crash.reloaded) << crash.within;
}

// Codes are numbered separately within each error domain, so the same number can mean different
// things and the rule needs both values. A cancelled load is not a failure in either domain that
// reports one, because the server was never shown to be out of reach.
TEST(PaneRulesTest, OnlyANetworkFailureMeansTheServerCannotBeReached) {
    struct Case {
        GQuark domain;
        int code;
        bool unreachable;
    };
    // The domain macros call functions that return a quark at run time, so this table can be const
    // but not constexpr.
    const Case cases[] = {
        // the engine's own network errors
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, true},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, true},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, false},  // went elsewhere
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, false},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, false},
        // the socket's, as the engine passes them on
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, true},
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, true},  // reset by the server
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, true},
        {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, true},
        {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, true},
        {G_IO_ERROR, G_IO_ERROR_FAILED, true},
        {G_IO_ERROR, G_IO_ERROR_CANCELLED, false},
        // the resolver's
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, true},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, true},
        // not the network's: a download, an address the engine refuses, a certificate
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, false},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, false},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FAILED, false},
        {WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK, false},
        {WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_FAILED, false},
        {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, false},
    };
    for (const Case& c : cases) {
        // The quark is turned back into its domain name because its number can differ between
        // runs.
        EXPECT_EQ(ServerUnreachable(c.domain, c.code), c.unreachable)
            << g_quark_to_string(c.domain) << " " << c.code;
    }
}

// The wait is 5 s doubled for each failure after the first, capped at 60 s: the fourth gives 40 s,
// and the fifth would give 80 s and is cut to 60 s.
TEST(PaneRulesTest, TheWaitDoublesFromFiveSecondsToAMinute) {
    // The counts 64 and 1000 guard the cap: doubling that many times without a limit would
    // overflow a 64-bit value.
    const std::pair<std::size_t, std::int64_t> cases[] = {
        {1, 5}, {2, 10}, {3, 20}, {4, 40}, {5, 60}, {6, 60}, {64, 60}, {1000, 60},
    };
    for (const auto& [failures, seconds] : cases)
        EXPECT_EQ(RetrySchedule::WaitAfter(failures), seconds * Second) << failures;
}

// One step of a page's loads, as the pane reports it to its schedule.
enum class Step { Started, Answered, Failed, Loaded, Ended, NetworkBack };

// Answered and Loaded take no time because they only clear things, while the other steps set or
// compare times. The switch has no default, so compilers that warn about unhandled enumerators
// will point here when a Step is added.
void Apply(RetrySchedule& schedule, Step step, std::int64_t now) {
    switch (step) {
        case Step::Started:
            return schedule.Started(now);
        case Step::Answered:
            return schedule.Answered();
        case Step::Failed:
            return schedule.Failed(now);
        case Step::Loaded:
            return schedule.Loaded();
        case Step::Ended:
            return schedule.Ended(now);
        case Step::NetworkBack:
            return schedule.NetworkBack(now);
    }
}

// With no initialiser the optional is empty. The deadline table uses it too, for a moment when no
// load is waiting for an answer.
constexpr std::optional<std::int64_t> None;  // in flight, or nothing waits

// Scales a table time to microseconds and passes an empty one through, so 5 becomes 5,000,000 and
// None still compares equal to the schedule's empty answer.
std::optional<std::int64_t> Seconds(std::optional<std::int64_t> seconds) {
    return seconds ? std::optional(*seconds * Second) : None;
}

// A failure sets the next attempt to now plus the doubled wait. The network coming back can only
// bring it forward, to 5 s after the last start or to now if that is later. Starting a load hides
// the waiting attempt, cancelling brings it back, and loading drops it and resets the failure
// count.
TEST(PaneRulesTest, AnUnreachablePageIsAskedForAgainOneAttemptAtATime) {
    struct Row {
        std::int64_t second;
        Step step;
        std::optional<std::int64_t> next;  // when the next attempt is due, in seconds
        const char* what;
    };
    // The failure at 307 is the second since the page loaded, so it would wait 10 s until 317, but
    // the network came back at 306 and 305 + 5 gives 310. Cancelled loads do not count as
    // failures: the one at 313 is the third, hence 20 s and 333.
    const Row rows[] = {
        {0, Step::Started, None, "the page's first load"},
        {0, Step::Failed, 5, "the first wait"},
        {1, Step::NetworkBack, 5, "no sooner than 5 s after the last attempt started"},
        {2, Step::NetworkBack, 5, "the network flaps"},
        {5, Step::Started, None, "the attempt"},
        {5, Step::Failed, 15, "the wait doubles"},
        {6, Step::NetworkBack, 10, "brought forward, to 5 s after the last start"},
        {7, Step::NetworkBack, 10, "still flapping: one attempt in 5 s"},
        {10, Step::Started, None, ""},
        {10, Step::Failed, 30, ""},
        {30, Step::Started, None, ""},
        {30, Step::Failed, 70, ""},
        {70, Step::Started, None, ""},
        {70, Step::Failed, 130, "a minute at most"},
        {130, Step::Started, None, ""},
        {130, Step::Failed, 190, ""},
        {140, Step::Started, None, "the user's own load"},
        {141, Step::NetworkBack, None, "while a load is in flight, the attempt waits"},
        {142, Step::Ended, 145, "that load was cancelled: 5 s after it started"},
        {145, Step::Started, None, ""},
        {146, Step::NetworkBack, None, ""},
        {147, Step::Failed, 150, "back during a failed attempt: 5 s after it started"},
        {150, Step::Started, None, ""},
        {150, Step::Failed, 210, ""},
        {190, Step::NetworkBack, 190, "back long after the last attempt: at once"},
        {190, Step::Started, None, ""},
        {190, Step::Failed, 250, ""},
        {240, Step::Started, None, "the user's own load"},
        {255, Step::Ended, 250, "cancelled: the attempt that fell due meanwhile is due"},
        {255, Step::Started, None, ""},
        {256, Step::Loaded, None, "loaded: nothing waits"},
        {270, Step::NetworkBack, None, "nothing waits for the network either"},
        {280, Step::Started, None, "a load of another page"},
        {281, Step::Ended, None, "cancelled, with nothing waiting"},
        {300, Step::Started, None, ""},
        {300, Step::Failed, 305, "the first wait again"},
        {305, Step::Started, None, "the first attempt"},
        {306, Step::NetworkBack, None, ""},
        {307, Step::Failed, 310, "back during the first attempt: 5 s after it started"},
        {310, Step::Started, None, ""},
        {311, Step::NetworkBack, None, ""},
        {312, Step::Ended, 310, "cancelled: the attempt is due"},
        {312, Step::Started, None, ""},
        {313, Step::Failed, 333, "the network's word went with the cancelled load: 20 s"},
    };
    // One schedule lives through all rows, so adding, removing or moving a row changes what later
    // rows should expect.
    RetrySchedule schedule;
    for (const Row& row : rows) {
        Apply(schedule, row.step, row.second * Second);
        EXPECT_EQ(schedule.NextAttempt(), Seconds(row.next))
            << "at " << row.second << " s: " << row.what;
    }
}

// A load whose server never begins to answer is given up 30 s after it started (the pane
// then reports it failed), and the next attempt goes as after any other failure.
TEST(PaneRulesTest, ALoadTheServerDoesNotAnswerIsGivenUpAtItsDeadline) {
    struct Row {
        std::int64_t second;
        Step step;
        // Always the start of the latest load plus 30 s, until an answer, a failure or a
        // cancellation clears it.
        std::optional<std::int64_t> giveUp;  // when the load in flight is given up, in seconds
        std::optional<std::int64_t> next;    // when the next attempt is due, in seconds
        const char* what;
    };
    // An answer ends the deadline but does not reset the doubling; only a finished load does that.
    // The failure at 200 follows an answer at 80, yet it is the third, after 30 and 65, so it
    // waits 20 s until 220.
    const Row rows[] = {
        {0, Step::Started, 30, None, "the page's first load: 30 s for an answer"},
        {10, Step::NetworkBack, 30, None, "the network's word does not move the deadline"},
        {30, Step::Failed, None, 35, "given up: the first wait"},
        {35, Step::Started, 65, None, "the attempt has a deadline of its own"},
        {65, Step::Failed, None, 75, "given up again: the wait doubles"},
        {75, Step::Started, 105, None, ""},
        {80, Step::Answered, None, None, "the server answers: no deadline"},
        {200, Step::Failed, None, 220, "a load that failed after its answer began"},
        {210, Step::Started, 240, None, "the user's own load"},
        {215, Step::Started, 245, None, "and another: its own deadline"},
        {220, Step::Ended, None, 220, "cancelled: no deadline, the attempt is due"},
        {220, Step::Started, 250, None, ""},
        {221, Step::Answered, None, None, ""},
        {222, Step::Loaded, None, None, "loaded"},
        {300, Step::Started, 330, None, "a later load of the page"},
        {301, Step::Answered, None, None, ""},
        {302, Step::Started, 332, None, "the next load waits for an answer again"},
    };
    RetrySchedule schedule;
    for (const Row& row : rows) {
        Apply(schedule, row.step, row.second * Second);
        // Both times are checked after every step because they exclude each other here: a load in
        // flight may have a deadline but shows no next attempt, and a waiting attempt has no
        // deadline.
        EXPECT_EQ(schedule.GiveUpAt(), Seconds(row.giveUp))
            << "at " << row.second << " s: " << row.what;
        EXPECT_EQ(schedule.NextAttempt(), Seconds(row.next))
            << "at " << row.second << " s: " << row.what;
    }
}

}  // namespace
}  // namespace musicbox::gtk
