#include "platform/gtk/web/web_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace musicbox::gtk {
namespace {

TEST(WebRulesTest, OnlyWebAndMailAddressesLeaveAsNewWindows) {
    // handed to the desktop
    for (const char* address :
         {"http://127.0.0.1:8642/music/yyh/down/index.htm", "https://example.com/",
          "HTTP://Example.COM/a", "http://example.com/a?b=c#d"}) {
        EXPECT_EQ(KindOfNewWindowAddress(address), NewWindowAddress::Web) << address;
    }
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
    for (const char* address : {static_cast<const char*>(nullptr), "", "about:blank"})
        EXPECT_TRUE(IsBlankAddress(address)) << (address ? address : "null");
    for (const char* address : {"about:blank#x", "about:blankx", "about:srcdoc", " ",
                                "http://example.com/", "ABOUT:BLANK"})
        EXPECT_FALSE(IsBlankAddress(address)) << address;
}

TEST(WebRulesTest, ADownloadsNameIsAPlainFileName) {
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

TEST(WebRulesTest, AWebProcessMayUseAQuarterOfTheMachineCheckedAsSeldomAsThatAllows) {
    struct Case {
        std::uint64_t machine;  // MiB; 0: unknown
        std::uint32_t limit;
        double seconds;
    };
    const Case cases[] = {
        // small machines: the least limit, checked every second
        {0, 512, 1},
        {1024, 512, 1},
        {2048, 512, 1},
        {4096, 1024, 1},
        // a quarter of the machine up to 2 GiB; what is left of half the machine takes a
        // page growing at 1 GiB a second this long
        {8192, 2048, 2},
        {12288, 2048, 4},
        // and never more than 5 s, for the three reloads a minute
        {14336, 2048, 5},
        {24576, 2048, 5},
        {std::uint64_t{1} << 20, 2048, 5},
    };
    for (const Case& c : cases) {
        const WebProcessMemory memory = WebProcessMemoryFor(c.machine);
        EXPECT_EQ(memory.limitMebibytes, c.limit) << c.machine;
        EXPECT_DOUBLE_EQ(memory.checkSeconds, c.seconds) << c.machine;
    }
}

TEST(WebRulesTest, APageGrowingWithoutEndIsStoppedBeforeHalfTheMachineThreeTimesAMinute) {
    double slowest = 0;
    for (std::uint64_t machine = 256; machine <= (std::uint64_t{1} << 21); machine += machine / 8) {
        const WebProcessMemory memory = WebProcessMemoryFor(machine);
        EXPECT_GE(memory.checkSeconds, 1) << machine;
        EXPECT_GE(memory.checkSeconds, slowest) << "a larger machine is checked no more often";
        slowest = memory.checkSeconds;
        // Last seen below the limit, the page grows for at most one interval more; on a
        // small machine the check comes every second, its floor, and the page gets less far.
        const double limit = memory.limitMebibytes;
        if (memory.checkSeconds > 1) {
            EXPECT_LE(limit + memory.checkSeconds * FastestPageGrowthMebibytesPerSecond,
                      static_cast<double>(machine) / 2)
                << machine;
        }
        // At a quarter of the fastest pace, to the limit and one interval more: four such
        // crashes (three reloads) within a minute, with time for each reload.
        const double cycle = limit / (FastestPageGrowthMebibytesPerSecond / 4) + memory.checkSeconds;
        EXPECT_LE(3 * cycle, 45.0) << machine;
    }
}

}  // namespace
}  // namespace musicbox::gtk
