#include "app/settings.h"

#include <gtest/gtest.h>

namespace musicbox {
namespace {

TEST(SettingsTest, VendorHostIsAHostNameOrAddressWithAnOptionalPort) {
    // valid
    for (const char* host :
         {"127.0.0.1:8642", "music.example.com", "a-b.c", "localhost:1", "x:65535"}) {
        EXPECT_TRUE(IsValidVendorHost(host)) << host;
    }
    // invalid: anything that could change what a URL or a command means
    for (const char* host :
         {"", ":80", "host:", "host:0", "host:65536", "host:80:81", "a b", "host/path", "user@host",
          "host?x", "-flag", ".hidden", "host;rm", "h\xC3\xA9", "host:8o", "[::1]"}) {
        EXPECT_FALSE(IsValidVendorHost(host)) << host;
    }
}

TEST(SettingsTest, TheEnvironmentOverridesTheBuildDefault) {
    EXPECT_EQ(ChooseVendorHost("127.0.0.1:8642", nullptr), "127.0.0.1:8642");
    EXPECT_EQ(ChooseVendorHost("127.0.0.1:8642", "maker.test"), "maker.test");
    EXPECT_EQ(ChooseVendorHost("127.0.0.1:8642", "bad host"), std::nullopt);
    EXPECT_EQ(ChooseVendorHost("127.0.0.1:8642", ""), std::nullopt);
}

}  // namespace
}  // namespace musicbox
