#include "platform/gtk/web/sandbox_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace musicbox::gtk {
namespace {

TEST(SandboxRulesTest, TheSessionBusFolderIsThatOfAUnixSocketPath) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        // a socket in a folder: that folder, whatever follows the path
        {"unix:path=/run/user/1000/bus", "/run/user/1000"},
        {"unix:path=/tmp/dbus-Ab12,guid=0123456789abcdef", "/tmp"},
        {"unix:guid=0123,path=/nonexistent/bus", "/nonexistent"},
        {"unix:path=/tmp/dbus-Ab12,guid=0123;unix:path=/run/user/1000/bus", "/tmp"},
        {"unix:path=/bus", "/"},
        {"unix:path=/run/user/1000/bus;unix:path=/tmp/other", "/run/user/1000"},
        {"unix:path=/a/bus;tcp:host=localhost,port=4000", "/a"},
        {"unix:abstract=/tmp/dbus-Ab12;unix:path=/nonexistent/bus", std::nullopt},
        {"unix:path=bus", "."},
        // nothing that the engine mounts: abstract sockets, other transports, no address
        {"unix:abstract=/tmp/dbus-Ab12,guid=0123456789abcdef", std::nullopt},
        {"unix:tmpdir=/tmp", std::nullopt},
        {"tcp:host=localhost,port=4000", std::nullopt},
        {"path=/run/user/1000/bus", std::nullopt},
        {"", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& [address, folder] : cases)
        EXPECT_EQ(SessionBusFolder(address), folder) << (address ? address : "(none)");
}

}  // namespace
}  // namespace musicbox::gtk
