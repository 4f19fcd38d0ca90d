#include "app/settings.h"

#include <gtest/gtest.h>

#include <string>

namespace musicbox {
namespace {

TEST(SettingsTest, VendorHostIsAHostNameOrAddressWithAnOptionalPort) {
    const std::string label63(63, 'a');
    // A name of 253 characters: three labels of 63 and one of 61, with their dots.
    const std::string name253 =
        label63 + "." + label63 + "." + label63 + "." + std::string(61, 'a');
    struct Case {
        std::string host;
        bool valid;
    };
    const Case cases[] = {
        // valid
        {"127.0.0.1:8642", true},
        {"music.example.com", true},
        {"a-b.c", true},
        {"localhost:1", true},
        {"x:65535", true},
        {"0.0.0.0", true},
        {"255.255.255.255:80", true},
        {"a1-2b.x9", true},
        {"3com.example", true},
        {label63 + ".test", true},
        {name253, true},
        {name253 + ":8080", true},
        // invalid: not a host name
        {"", false},
        {":80", false},
        {"a..b", false},
        {"a-", false},
        {"a-.b", false},
        {"-a.b", false},
        {"a.-b", false},
        {".hidden", false},
        {"trailing.", false},
        {label63 + "a.test", false},  // a label of 64
        {name253 + "a", false},       // 254 characters
        {std::string(300, 'a'), false},
        {"a_b.test", false},
        // invalid: not an address
        {"256.1.1.1", false},
        {"1.2.3", false},
        {"1.2.3.4.5", false},
        {"01.2.3.4", false},
        {"1..2.3", false},
        // invalid: the port
        {"host:", false},
        {"host:0", false},
        {"host:65536", false},
        {"host:80:81", false},
        {"host:8o", false},
        {"host:123456", false},
        // invalid: anything that could change what a URL or a command means
        {"a b", false},
        {"host/path", false},
        {"user@host", false},
        {"host?x", false},
        {"-flag", false},
        {"host;rm", false},
        {"h\xC3\xA9", false},
        {"[::1]", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidVendorHost(c.host), c.valid) << c.host;
}

TEST(SettingsTest, TheEnvironmentOverridesTheBuildDefault) {
    EXPECT_EQ(ChooseVendorHost("127.0.0.1:8642", nullptr), "127.0.0.1:8642");
    EXPECT_EQ(ChooseVendorHost("127.0.0.1:8642", "maker.test"), "maker.test");
    EXPECT_EQ(ChooseVendorHost("127.0.0.1:8642", "bad host"), std::nullopt);
    EXPECT_EQ(ChooseVendorHost("127.0.0.1:8642", ""), std::nullopt);
}

}  // namespace
}  // namespace musicbox
