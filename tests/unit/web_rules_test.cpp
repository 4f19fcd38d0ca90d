/*
 * Checks the rules for web content against tables of plain values: which addresses may open
 * outside, what a download is called, and when a web process holds too much memory. The memory
 * rules build on one another. The process table is read from stat lines and searched for web
 * processes below the program, the pages of a process come from its statm line, and their size is
 * held against a limit taken from the machine's memory. Lines that cannot be read give no value,
 * which is kept apart from a count of 0.
 */
#include "platform/gtk/web/web_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace musicbox::gtk {
namespace {

TEST(WebRulesTest, OnlyWebAndMailAddressesLeaveAsNewWindows) {
    // handed to the desktop
    for (const char* address :
         {"http://127.0.0.1:8642/music/yyh/down/index.htm", "https://example.com/",
          "HTTP://Example.COM/a", "http://example.com/a?b=c#d"}) {
        EXPECT_EQ(KindOfNewWindowAddress(address), NewWindowAddress::Web) << address;
    }
    // The scheme must be mailto up to its colon; comparing just the first letters would let
    // "mailtox:" through.
    for (const char* address : {"mailto:music@example.com", "MAILTO:music@example.com"})
        EXPECT_EQ(KindOfNewWindowAddress(address), NewWindowAddress::Mail) << address;
    // refused: local files, inline content, scripts, other programs' schemes (even those that
    // begin as mailto does), nonsense
    for (const char* address :
         {"file:///etc/passwd", "FILE:///etc/passwd", "data:text/html,hi", "javascript:alert(1)",
          "about:blank", "ftp://example.com/", "steam://run/1", "x-custom:thing", "http:///path",
          "http://", "/music/yyh/down/index.htm", "", "not a uri", "http://exa mple.com/",
          "mailtox:music@example.com", "mailto-app:x"}) {
        EXPECT_EQ(KindOfNewWindowAddress(address), NewWindowAddress::Refused) << address;
    }
    EXPECT_EQ(KindOfNewWindowAddress(nullptr), NewWindowAddress::Refused);
}

TEST(WebRulesTest, OnlyTheEmptyPageOrNoAddressIsBlank) {
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // compile.
    for (const char* address : {static_cast<const char*>(nullptr), "", "about:blank"})
        EXPECT_TRUE(IsBlankAddress(address)) << (address ? address : "null");
    // An exact comparison, so "ABOUT:BLANK" is not blank, although case does not matter in the
    // schemes above.
    for (const char* address : {"about:blank#x", "about:blankx", "about:srcdoc", " ",
                                "http://example.com/", "ABOUT:BLANK"})
        EXPECT_FALSE(IsBlankAddress(address)) << address;
}

TEST(WebRulesTest, ADownloadsNameIsAPlainFileName) {
    // What follows the last slash or backslash is kept, then control characters and leading dots
    // go: "../../.bashrc" becomes ".bashrc", then "bashrc". If nothing is left, as with ".." or
    // "dir/", the name is "download". Dots at the end stay, and so do bytes from 0x80 up, which
    // are negative where char is signed and must not be taken for control characters.
    const std::pair<const char*, const char*> cases[] = {
        {"song.bin", "song.bin"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\windows\\win.ini", "win.ini"},
        {"..", "download"},
        {".", "download"},
        {"", "download"},
        {"dir/", "download"},
        {"a\nb\tc.txt", "abc.txt"},
        {"so\x7Fng.bin", "song.bin"},
        {"\xE9\x9F\xB3\xE4\xB9\x90.mp3", "\xE9\x9F\xB3\xE4\xB9\x90.mp3"},  // 音乐.mp3 stays
        {"...hidden", "hidden"},
        {"name.with.dots..", "name.with.dots.."},
    };
    for (const auto& [suggested, plain] : cases)
        EXPECT_EQ(PlainFileName(suggested), plain) << suggested;
    EXPECT_EQ(PlainFileName(nullptr), "download");
}

TEST(WebRulesTest, AWebProcessMayUseAQuarterOfTheMachineFrom512MiBTo2GiB) {
    // Both numbers are in MiB. A quarter of 2052 is 513, just above the floor of 512; a quarter of
    // 8196 is 2049, which the ceiling cuts to 2048.
    const std::pair<std::uint64_t, std::uint32_t> cases[] = {
        {0, 512},  // not known
        {1024, 512},  {2048, 512},  {2052, 513},   {4096, 1024},
        {8192, 2048}, {8196, 2048}, {24576, 2048}, {std::uint64_t{1} << 30, 2048},
    };
    for (const auto& [machine, limit] : cases)
        EXPECT_EQ(WebProcessLimitMebibytes(machine), limit) << machine;
}

TEST(WebRulesTest, MemoryIsCheckedEverySecondWhileAPaneShowsOrPlaysAndNeverInTheTrayAtRest) {
    struct Case {
        bool onScreen, playing;
        // No value means that no check is due at all.
        std::optional<unsigned> seconds;
    };
    const Case cases[] = {
        {true, false, 1},
        {false, true, 1},
        {true, true, 1},
        {false, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemoryCheckSeconds(c.onScreen, c.playing), c.seconds) << c.onScreen << c.playing;
}

TEST(WebRulesTest, AnonymousMemoryIsWhatIsResidentLessWhatIsSharedWithFiles) {
    // The second field less the third: 91431 - 45219 = 46212 pages. For 5 and 7 the unsigned
    // difference would wrap to a huge number, so the answer stops at 0. Three fields are enough,
    // but each of them must be digits throughout.
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"1011845 91431 45219 4 0 104590 0\n", 46212},
        {"1011845 91431 45219 4 0 104590 0", 46212},
        {"10 7 7 1 0 3 0\n", 0},
        {"10 5 7 1 0 3 0\n", 0},  // never below nothing
        {"0 0 0 0 0 0 0\n", 0},
        {"10 9 2", 7},
        // not a statm line
        {"", std::nullopt},
        {"10 9", std::nullopt},
        {"10 x 2 0 0 0 0", std::nullopt},
        {"10 9- 2 0 0 0 0", std::nullopt},
        {"-10 9 2 0 0 0 0", std::nullopt},
        {"10 9 2x 0 0 0 0", std::nullopt},
    };
    for (const auto& [statm, pages] : cases) EXPECT_EQ(AnonymousPages(statm), pages) << statm;
}

TEST(WebRulesTest, AWebProcessPassesItsLimitOnlyAboveIt) {
    struct Case {
        std::uint64_t pages, pageBytes;
        std::uint32_t limit;
        bool over;
    };
    // 131072 pages of 4096 bytes are exactly 512 MiB and still allowed; one page more is over. The
    // last row comes to 2^44 bytes, which cut to 32 bits would be 0 and pass as under the limit.
    const Case cases[] = {
        {0, 4096, 512, false},
        {131071, 4096, 512, false},
        {131072, 4096, 512, false},  // exactly 512 MiB
        {131073, 4096, 512, true},
        {524288, 4096, 2048, false},  // exactly 2 GiB
        {524289, 4096, 2048, true},
        {32768, 65536, 2048, false},  // larger pages
        {32769, 65536, 2048, true},
        {std::uint64_t{1} << 32, 4096, 2048, true},  // 16 TiB: no overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(OverMemoryLimit(c.pages, c.pageBytes, c.limit), c.over) << c.pages;
}

TEST(WebRulesTest, AProcessIsReadFromItsStatLine) {
    struct Case {
        const char* stat;
        std::optional<ProcessEntry> process;
    };
    // The name runs from the first opening bracket to the last closing one, so "(a) b (c)" yields
    // "a) b (c" and the parent is still read as 12. Stopping at the first closing bracket would
    // take "b" for the state. A parent of 0 is accepted, as init has it, but a process id of 0 is
    // not.
    const Case cases[] = {
        {"4242 (WebKitWebProces) S 4240 4242 4242 0 -1 4194560 80331\n",
         ProcessEntry{4242, 4240, "WebKitWebProces"}},
        {"1 (init) S 0 1 1 0 -1", ProcessEntry{1, 0, "init"}},
        // a name with spaces and brackets of its own
        {"77 (a) b (c) R 12 77 77", ProcessEntry{77, 12, "a) b (c"}},
        {"78 () S 12 78", ProcessEntry{78, 12, ""}},
        {"79 (x) S 12", ProcessEntry{79, 12, "x"}},
        // not a stat line
        {"", std::nullopt},
        {"4242 WebKitWebProces S 4240", std::nullopt},
        {"x (a) S 1 2", std::nullopt},
        {"12x (a) S 1 2", std::nullopt},
        {"0 (a) S 1 2", std::nullopt},
        {"5 (a) S x 2", std::nullopt},
        {"5 (a) S -1 2", std::nullopt},
        {"5 (a) S", std::nullopt},
        {"5 (a) S 12x 2", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ProcessEntry> process = ProcessFromStat(c.stat);
        // Ends the test on a mismatch, so the lines below never read an expected entry that is
        // absent.
        ASSERT_EQ(process.has_value(), c.process.has_value()) << c.stat;
        if (!process) continue;
        EXPECT_EQ(process->pid, c.process->pid) << c.stat;
        EXPECT_EQ(process->parent, c.process->parent) << c.stat;
        EXPECT_EQ(process->name, c.process->name) << c.stat;
    }
}

TEST(WebRulesTest, TheWebProcessesAreThoseBelowTheProgramAtAnyDepth) {
    // Linux cuts process names to 15 characters, hence "WebKitWebProces".
    const std::vector<ProcessEntry> machine = {
        {1, 0, "init"},
        {100, 1, "musicbox"},
        {101, 100, "WebKitNetworkPr"},
        {102, 100, "bwrap"},  // the sandbox, with its own init, then the web process
        {103, 102, "bwrap"},
        {104, 103, "WebKitWebProces"},
        {105, 104, "WebKitWebProces"},  // its helper, forked and not yet started
        {106, 100, "WebKitWebProces"},  // without the sandbox
        {107, 100, "xdg-dbus-proxy"},
        {200, 1, "WebKitWebProces"},  // another program's
        {201, 1, "musicbox"},
        {202, 201, "WebKitWebProces"},
    };
    // 104 is found through 102 and 103. Its child 105 bears the same name but is left out, being
    // below a web process already counted. The order matters too: 104 comes before 106 although it
    // lies deeper.
    EXPECT_EQ(WebProcessesBelow(100, machine), (std::vector<int>{104, 106}));
    EXPECT_EQ(WebProcessesBelow(201, machine), (std::vector<int>{202}));
    // A process without children gives an empty list, as does an id that is not in the table.
    EXPECT_EQ(WebProcessesBelow(101, machine), (std::vector<int>{}));
    EXPECT_EQ(WebProcessesBelow(999, machine), (std::vector<int>{}));
    // A table read as ids were given again can hold a loop; it ends.
    const std::vector<ProcessEntry> loop = {{100, 1, "musicbox"},
                                            {300, 100, "bwrap"},
                                            {301, 300, "WebKitWebProces"},
                                            {300, 301, "bwrap"}};
    // 300 is listed under 100 and again under 301, so following children leads from 300 to 301 and
    // back. The search must still return, with 301 in the list once.
    EXPECT_EQ(WebProcessesBelow(100, loop), (std::vector<int>{301}));
}

}  // namespace
}  // namespace musicbox::gtk
