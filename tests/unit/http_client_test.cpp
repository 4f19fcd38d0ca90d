// The HTTP client against a real server on 127.0.0.1.
#include "platform/http/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "http_test_server.h"
#include "version/extract_between.h"
#include "version/latest_version.h"

namespace musicbox {
namespace {

using testing::Connection;
using testing::HttpTestServer;

// Builds the smallest page that holds a notice, with the joins between the paragraphs that have to
// be removed to get the bare text.
std::string Notice(const std::string& notice) {
    return "<p>" + std::string(147, '^') + "</p><p>" + notice + "</p><p>" + std::string(147, '^') +
           "</p>";
}

// Expects a body whose joins are already removed; otherwise the result would keep a "</p><p>" on
// each side of the notice.
std::string Cut(const std::string& body) {
    Text start = NoticeMarker(), end = NoticeMarker();
    return ExtractBetween(Text(body), start, end, 0, false).bytes();
}

TEST(HttpClientTest, SendsOneUncachedHttp10GetAsTheOldBrowserDid) {
    HttpTestServer server([](Connection& c, const std::string&) {
        c.Send(HttpTestServer::Response("200 OK", "hello"));
    });
    EXPECT_EQ(HttpReadFile(server.Url("/")), "hello");

    const auto requests = server.Requests();
    // Exactly one request may arrive, so a retry or a second fetch fails here. The assertion also
    // stops the test before the first element of an empty list is read.
    ASSERT_EQ(requests.size(), 1u);
    const std::string& head = requests[0];
    EXPECT_TRUE(head.starts_with("GET / HTTP/1.0\r\n")) << head;
    // The line breaks on both sides make the search match a complete header line, not a part of a
    // longer one.
    EXPECT_NE(head.find("\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"),
              std::string::npos)
        << head;
    EXPECT_NE(head.find("\r\nAccept: */*\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nPragma: no-cache\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.find("Referer"), std::string::npos) << head;
}

TEST(HttpClientTest, ReturnsWhatTheServerSends) {
    // Five MiB of filler come before the notice, so a body cut short anywhere in it would lose the
    // notice as well as fail the size check.
    const std::string big = std::string(5 * 1024 * 1024, 'x') + Notice("V4.3") + "tail";
    // All 296 bytes must come back from the client, NUL included, yet the notice cut from them is
    // expected to be empty, although both markers are there.
    const std::string withNul =
        std::string(147, '^') + std::string("V\0", 2) + std::string(147, '^');
    HttpTestServer server([&](Connection& c, const std::string& head) {
        // The blank after the path makes the match cover the whole path and not just its
        // beginning.
        if (head.starts_with("GET /old ")) {
            c.Send(HttpTestServer::Response("302 Found", "moved away", "Location: /new\r\n"));
        } else if (head.starts_with("GET /new ")) {
            c.Send(HttpTestServer::Response("200 OK", Notice("V4.3")));
        } else if (head.starts_with("GET /missing ")) {
            // A 404 is not treated as a failure: its body is returned like that of a 200.
            c.Send(HttpTestServer::Response("404 Not Found", Notice("gone")));
        } else if (head.starts_with("GET /big ")) {
            c.Send(HttpTestServer::Response("200 OK", big));
        } else if (head.starts_with("GET /nul ")) {
            c.Send(HttpTestServer::Response("200 OK", withNul));
        } else if (head.starts_with("GET /unannounced ")) {
            c.Send("HTTP/1.0 200 OK\r\n\r\n" + Notice("V5"));  // ends when the server closes
        }
    });
    struct Case {
        const char* path;
        std::string body, notice;
    };
    const Case cases[] = {
        {"/old", Notice("V4.3"), "V4.3"},  // the redirect's own body is not part of it
        {"/missing", Notice("gone"), "gone"}, {"/big", big, "V4.3"}, {"/nul", withNul, ""},
        {"/unannounced", Notice("V5"), "V5"},
    };
    for (const Case& c : cases) {
        const std::string body = HttpReadFile(server.Url(c.path));
        EXPECT_EQ(body.size(), c.body.size()) << c.path;
        // Compared as a plain condition, so that a mismatch in the big body reports the path and
        // does not print megabytes.
        EXPECT_TRUE(body == c.body) << c.path;
        // The joins go first here, which puts the notice directly between the markers:
        // "^^^V4.3^^^" gives "V4.3".
        EXPECT_EQ(Cut(ReplaceAll(Text(body), "</p><p>", "").bytes()), c.notice) << c.path;
    }
}

TEST(HttpClientTest, FailuresGiveWhatArrivedBeforeThem) {
    const std::string part = "<html>" + std::string(5000, 'p');
    HttpTestServer server([&](Connection& c, const std::string& head) {
        if (head.starts_with("GET /reset ")) {
            // The head promises 100000 bytes but only 5006 follow, so the client can tell that the
            // body is incomplete and must still return the part it has.
            c.Send("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + part);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let it arrive
            c.Reset();
        } else if (head.starts_with("GET /loop")) {
            c.Send(HttpTestServer::Response("302 Found", "again", "Location: /loop\r\n"));
        }
    });
    EXPECT_EQ(HttpReadFile(server.Url("/reset")), part);
    // Giving up on the redirects yields an empty body, not the "again" that each of the answers
    // carries.
    EXPECT_EQ(HttpReadFile(server.Url("/loop")), "");
    EXPECT_LE(server.Requests().size(), 13u);  // the reset, then at most 11 for the loop

    // A refused connection is reported at once, so the two-second bound shows that the client does
    // not wait out a timeout on it.
    const testing::RefusingPort refusing;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(HttpReadFile("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/"), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

// A server that accepts and never answers must not hold start-up for longer than the
// client's silence limit of 20 seconds.
TEST(HttpClientTest, ASilentServerIsGivenUpOnAfterTwentySeconds) {
    HttpTestServer server([](Connection& c, const std::string&) { c.StaySilent(60); });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(HttpReadFile(server.Url("/")), "");
    const auto waited = std::chrono::steady_clock::now() - started;
    // The lower bound shows that the client really waited for its limit and did not fail early
    // with the same empty result. One second of slack below and five above allow for timing
    // differences.
    EXPECT_GE(waited, std::chrono::seconds(19));
    EXPECT_LT(waited, std::chrono::seconds(25));
}

}  // namespace
}  // namespace musicbox
