#include "platform/gtk/web/sandbox_rules.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// The sandbox's trial: only a command that ran and exited with 0 counts, and its outcome,
// once seen, is kept.
TEST(SandboxRulesTest, ATrialSucceedsOnlyWhenItsCommandExitsWithZero) {
    struct Case {
        const char* what;
        std::vector<const char*> command;
        bool succeeded;
    };
    const Case cases[] = {
        {"exits with 0", {"/bin/sh", "-c", "exit 0"}, true},
        {"exits with 1", {"/bin/sh", "-c", "exit 1"}, false},
        {"ends by a signal", {"/bin/sh", "-c", "kill -9 $$"}, false},
        {"cannot be started", {"/nonexistent/bwrap", "true"}, false},
    };
    for (const Case& c : cases) {
        std::vector<const char*> command = c.command;
        command.push_back(nullptr);
        TrialRun trial(command.data());
        EXPECT_EQ(trial.Succeeded(), c.succeeded) << c.what;
        EXPECT_EQ(trial.Succeeded(), c.succeeded) << c.what << ", asked again";
    }
}

// The trial runs beside its caller: made, it has started; going, it has ended.
TEST(SandboxRulesTest, ATrialRunsBesideItsCallerAndIsNotLeftRunning) {
    alarm(30);  // a trial that waited for its command would wait here for ever
    char folder[] = "/tmp/musicbox-trial-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/go", ended = std::string(folder) + "/ended";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The command waits at the fifo until the test has opened it and closed it again.
    const std::string script = "read line < " + fifo + "; touch " + ended;
    {
        const char* command[] = {"/bin/sh", "-c", script.c_str(), nullptr};
        TrialRun trial(command);
        // A fifo opens for writing only while its reader has it open: the command is running.
        int go = -1;
        for (int i = 0; i < 1000 && go < 0; ++i) {
            go = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (go < 0) g_usleep(10000);
        }
        EXPECT_GE(go, 0) << "it runs before its outcome is asked for";
        if (go >= 0) close(go);
    }
    EXPECT_EQ(access(ended.c_str(), F_OK), 0) << "it has ended when the trial goes";
    unlink(fifo.c_str());
    unlink(ended.c_str());
    rmdir(folder);
    alarm(0);
}

}  // namespace
}  // namespace musicbox::gtk
