#include "platform/gtk/web/web_rules.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace musicbox::gtk
