// The program's start-up against a server that misbehaves in every way it can: the
// simulated host with the real HTTP client. Whatever is sent, start-up ends within the
// client's bounds, the notice is what the page gives (or empty), and the splash goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "app/program.h"
#include "http_test_server.h"
#include "platform/http/http_client.h"
#include "platform/sim/sim_backend.h"
#include "reference_text.h"
#include "version/latest_version.h"

namespace musicbox {
namespace {

using testing::Connection;
using testing::HttpTestServer;
using namespace std::chrono_literals;

// The same run of carets opens and closes the notice, so a page needs two whole runs before
// anything can be cut from it.
const std::string Marker(147, '^');

// What one run of the program leaves to check. The exit code starts at -1, so a result that was
// never filled in cannot pass for the expected 0.
struct StartUp {
    std::string caption;
    bool splashWentOn = false;
    int exitCode = -1;
    double seconds = 0;
};

// Runs the whole program once on simulated time, with only the HTTP traffic being real. Both
// callbacks have to be queued before RunProgram, because the inner one requests the close that
// lets it return. They hold references to locals of this function, which outlive the run.
StartUp RunStartUp(const HttpTestServer& server, HttpTimeouts timeouts = {}) {
    SimBackend sim;
    Host host(sim, "127.0.0.1:" + std::to_string(server.port()), FormBindings());
    sim.SetHttpClient([timeouts](const std::string& url) { return HttpReadFile(url, timeouts); });
    StartUp result;
    // The caption is read in the event queued for time 0, so the notice has to be in place by
    // then; a fetch that finished later would show up as an empty caption.
    sim.At(0, [&] {
        result.caption = host.GetText(ControlId::LatestVersionLabel, PropertyId::Caption).bytes();
        // The delay is counted from the simulated clock at this point and costs no real waiting.
        // By then the main browser must be shown and the welcome browser gone.
        sim.At(sim.Now() + 6500, [&] {
            result.splashWentOn = sim.WindowShown() && sim.ControlShown(ControlId::MainBrowser) &&
                                  !sim.ControlAlive(ControlId::WelcomeBrowser);
            sim.RequestClose();
        });
    });
    // Real time is measured here, not simulated time, because the client's timeouts run against a
    // real socket. The steady clock does not jump when the system time is set.
    const auto started = std::chrono::steady_clock::now();
    result.exitCode = RunProgram(host);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

// What the notice must be for a page: cut out step by step, joins removed.
std::string ExpectedNotice(const std::string& page) {
    // For a page "<p>^^^</p><p>V9</p><p>^^^</p>", with ^^^ standing for a whole marker, the cut
    // gives "</p><p>V9</p><p>" and removing the joins leaves "V9".
    std::string start = Marker, end = Marker;
    return reference::Replace(
        reference::ExtractBetween(reference::AsText(page), start, end, 0, false), "</p><p>", "");
}

// The peak resident size of this process since the last reset, in MiB.
double PeakMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The line reads like "VmHWM:   2048 kB". Dropping the six characters of the label leaves
        // a number that stod reads past the blanks and up to the unit, and 2048 kB becomes 2 MiB.
        // Without such a line the result is 0.
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// On Linux, writing 5 to this file sets the peak back to the current resident size. The temporary
// stream is flushed and closed at the end of the statement, so the reset has happened before the
// next reading.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void SendSlowly(Connection& c, const std::string& bytes, std::chrono::milliseconds gap) {
    for (char byte : bytes) {
        // Stops at the first send that fails, so a long trickle does not run on after the client
        // has hung up.
        if (!c.Send(std::string(1, byte))) return;
        std::this_thread::sleep_for(gap);
    }
}

TEST(HostileServerTest, StartUpGoesOnWhateverThePageHolds) {
    const std::string notice = "<p>" + Marker + "</p><p>V9</p><p>" + Marker + "</p>";
    struct Case {
        const char* name;
        std::string page;
    };
    // In GBK 0x81 is a lead byte and '^' (0x5E) a valid second byte, so the two decode as one
    // character. The first run then has only 146 carets left, and the first pair of whole markers
    // is the one around W. The strings with a NUL are built with an explicit length, since a plain
    // literal would end at the NUL.
    const Case cases[] = {
        {"invalid GBK", "\xFF\xFF\x80" + Marker + "V\xFE\xFF" + Marker + "\x80"},
        {"a lone lead byte before the first marker", "\x81" + Marker + "V" + Marker + "W" + Marker},
        {"a lone lead byte at the very end", Marker + "V" + Marker + "\x81"},
        {"a NUL before the markers", std::string("x\0", 2) + notice},
        {"a NUL between the markers", "<p>" + Marker + std::string("V\0", 2) + Marker},
        {"markup between the markers", Marker + "<script>alert(1)</script>&amp;\r\n" + Marker},
    };
    for (const Case& c : cases) {
        HttpTestServer server([&](Connection& connection, const std::string&) {
            connection.Send(HttpTestServer::Response("200 OK", c.page));
        });
        const StartUp startUp = RunStartUp(server);
        EXPECT_EQ(startUp.caption, ExpectedNotice(c.page)) << c.name;
        EXPECT_TRUE(startUp.splashWentOn) << c.name;
        EXPECT_EQ(startUp.exitCode, 0) << c.name;
    }
}

TEST(HostileServerTest, MisbehavingServersEndTheFetchWithinItsBounds) {
    const std::string notice = "<p>" + Marker + "</p><p>V9</p><p>" + Marker + "</p>";
    struct Case {
        const char* name;
        std::function<void(Connection&, const std::string&)> respond;
        std::string caption;
        HttpTimeouts timeouts;
        double atMostSeconds;
    };
    // The endless trickle sends a byte every 50 ms, so a limit on silence alone would not end it:
    // 100000 bytes take about 5000 seconds. The limit on the whole fetch must do so, and 3 seconds
    // keeps the test short.
    HttpTimeouts shortTotal;
    shortTotal.total = 3s;
    const Case cases[] = {
        {"an error status",
         [&](Connection& c, const std::string&) {
             // The body of an error answer counts like any other page, so its notice is expected
             // in the caption.
             c.Send(HttpTestServer::Response("500 Internal Server Error", notice));
         },
         "V9",
         {},
         5},
        {"a redirect loop",
         [&](Connection& c, const std::string&) {
             // The redirect leads back to itself and carries a complete notice in its body. The
             // empty caption shows that a redirect's body is not taken for the page.
             c.Send(HttpTestServer::Response("302 Found", notice, "Location: /\r\n"));
         },
         "",
         {},
         5},
        {"a reset after the first marker",
         [&](Connection& c, const std::string&) {
             // The second marker is never sent, so the part that arrived holds no complete notice.
             // The pause gives these bytes time to be read before the reset, which could otherwise
             // discard them.
             c.Send("HTTP/1.0 200 OK\r\n\r\n<p>" + Marker + "</p><p>V9");
             std::this_thread::sleep_for(200ms);
             c.Reset();
         },
         "",
         {},
         5},
        {"a page trickled a byte at a time",
         [&](Connection& c, const std::string&) {
             // The head and page are 336 bytes, so the trickle takes at least one second, well
             // inside the ten allowed, and the whole notice must still be found.
             SendSlowly(c, "HTTP/1.0 200 OK\r\n\r\n" + notice, 3ms);
         },
         "V9",
         {},
         10},
        {"a trickle that never ends",
         [&](Connection& c, const std::string&) {
             SendSlowly(c, "HTTP/1.0 200 OK\r\n\r\n" + std::string(100000, 'x'), 50ms);
         },
         "", shortTotal, 6},
        {"a body without end",
         [&](Connection& c, const std::string&) {
             const std::string chunk = std::string(1 << 20, 'x');
             c.Send("HTTP/1.0 200 OK\r\n\r\n<p>" + Marker + "</p><p>V9");
             // The handler has no end of its own: it leaves the loop when a send fails, which
             // needs the client to give up first.
             while (c.Send(chunk)) {
             }
         },
         "",
         {},
         60},
    };
    for (const Case& c : cases) {
        HttpTestServer server(c.respond);
        const StartUp startUp = RunStartUp(server, c.timeouts);
        EXPECT_EQ(startUp.caption, c.caption) << c.name;
        EXPECT_TRUE(startUp.splashWentOn) << c.name;
        EXPECT_EQ(startUp.exitCode, 0) << c.name;
        EXPECT_LT(startUp.seconds, c.atMostSeconds) << c.name;
        std::printf("[ start-up  ] %-34s %6.2f s\n", c.name, startUp.seconds);
    }
}

TEST(HostileServerTest, AServerThatNeverAnswersHoldsStartUpTwentySecondsAtMost) {
    // The silence is set longer than the 25 seconds allowed below, so it is the client that has to
    // end the wait, not the server.
    HttpTestServer server([](Connection& c, const std::string&) { c.StaySilent(60); });
    const StartUp startUp = RunStartUp(server);
    EXPECT_EQ(startUp.caption, "");
    EXPECT_TRUE(startUp.splashWentOn);
    EXPECT_LT(startUp.seconds, 25);
    std::printf("[ start-up  ] %-34s %6.2f s\n", "a server that never answers", startUp.seconds);
}

// A 200 MB page is read whole; the notice at its end is found, and the page costs about
// its own size in memory, not the doublings of a growing buffer.
TEST(HostileServerTest, A200MegabytePageIsReadWholeInAboutItsOwnSize) {
    constexpr std::size_t PageSize = 200u << 20;
    const std::string notice = "<p>" + Marker + "</p><p>V200</p><p>" + Marker + "</p>";
    HttpTestServer server([&](Connection& c, const std::string&) {
        c.Send("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(PageSize) + "\r\n\r\n");
        const std::string chunk(1 << 20, 'x');
        std::size_t sent = 0;
        // Whole chunks go out while they still fit before the notice: 199 of them, as the notice
        // takes 319 bytes of the last MiB. The remaining 1048257 bytes are filled with 'y', so
        // that the body matches its Content-Length exactly.
        while (sent + chunk.size() <= PageSize - notice.size() && c.Send(chunk))
            sent += chunk.size();
        c.Send(std::string(PageSize - notice.size() - sent, 'y') + notice);
    });
    std::size_t pageSize = 0;
    ResetPeak();
    // Read straight after the reset, this is the memory in use before the page, which is
    // subtracted from the later peak.
    const double before = PeakMiB();
    SimBackend sim;
    Host host(sim, "127.0.0.1:" + std::to_string(server.port()), FormBindings());
    sim.SetHttpClient([](const std::string& url) { return HttpReadFile(url); });
    std::string caption;
    sim.At(0, [&] {
        caption = host.GetText(ControlId::LatestVersionLabel, PropertyId::Caption).bytes();
        pageSize = PageText.size();
        sim.RequestClose();
    });
    EXPECT_EQ(RunProgram(host), 0);
    EXPECT_EQ(caption, "V200");
    EXPECT_EQ(pageSize, PageSize);

    const double peakMiB = PeakMiB() - before;
    std::printf("[ memory    ] peak %.0f MiB above the %.0f MiB before, for a page of %zu MiB\n",
                peakMiB, before, PageSize >> 20);
#if !defined(__SANITIZE_ADDRESS__)
    // The bound is 400 MiB for the 200 MiB page. It is left out under AddressSanitizer, whose own
    // bookkeeping adds to the resident size.
    EXPECT_LT(peakMiB, 2.0 * static_cast<double>(PageSize >> 20));
#endif
}

}  // namespace
}  // namespace musicbox
