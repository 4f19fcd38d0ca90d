#include "platform/gtk/web/web_rules.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <set>
#include <string_view>

namespace musicbox::gtk {
namespace {

// Web pages go to the default browser, mail addresses to the mail program.
constexpr std::array<std::string_view, 2> WebSchemes = {"http", "https"};
constexpr std::string_view MailScheme = "mailto";
constexpr char UnnamedDownload[] = "download";

constexpr std::uint64_t MinimumWebProcessMebibytes = 512, MaximumWebProcessMebibytes = 2048;
// A page that takes memory as fast as a script can fill it (about 1 GB a second) passes its
// limit by at most that much between two checks.
constexpr unsigned MemoryCheckWhileRunning = 1;
// How the kernel names the engine's web process: its first 15 characters.
constexpr std::string_view WebProcessName = "WebKitWebProces";

// The next number of a line of numbers separated by spaces, from `at` on.
std::optional<std::uint64_t> NextNumber(std::string_view line, std::size_t& at) {
    while (at < line.size() && line[at] == ' ') ++at;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(line.data() + at, line.data() + line.size(), value);
    if (error != std::errc() || (end != line.data() + line.size() && *end != ' ' && *end != '\n'))
        return std::nullopt;
    at = static_cast<std::size_t>(end - line.data());
    return value;
}

}  // namespace

NewWindowAddress KindOfNewWindowAddress(const char* address) {
    // The engine hands addresses over encoded; one with spaces or control characters in it
    // did not come from it as an address and is not passed on.
    if (address == nullptr || std::ranges::any_of(std::string_view(address), [](char c) {
            return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
        })) {
        return NewWindowAddress::Refused;
    }
    GUri* uri = g_uri_parse(address, G_URI_FLAGS_ENCODED, nullptr);
    if (uri == nullptr) return NewWindowAddress::Refused;
    const std::string_view scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    NewWindowAddress kind = NewWindowAddress::Refused;
    if (std::ranges::find(WebSchemes, scheme) != WebSchemes.end() && host != nullptr &&
        *host != '\0')
        kind = NewWindowAddress::Web;
    if (scheme == MailScheme) kind = NewWindowAddress::Mail;
    g_uri_unref(uri);
    return kind;
}

bool IsBlankAddress(const char* address) {
    return address == nullptr || *address == '\0' || std::string_view(address) == "about:blank";
}

std::string PlainFileName(const char* suggested) {
    std::string name = suggested != nullptr ? suggested : "";
    if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    std::erase_if(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    name.erase(0, name.find_first_not_of('.'));
    return name.empty() ? UnnamedDownload : name;
}

std::uint32_t WebProcessLimitMebibytes(std::uint64_t machineMebibytes) {
    return static_cast<std::uint32_t>(
        std::clamp(machineMebibytes / 4, MinimumWebProcessMebibytes, MaximumWebProcessMebibytes));
}

std::optional<unsigned> MemoryCheckSeconds(bool onScreen, bool playing) {
    if (onScreen || playing) return MemoryCheckWhileRunning;
    return std::nullopt;
}

// statm: size, resident, shared, text, lib, data, dirty; all in pages.
std::optional<std::uint64_t> AnonymousPages(std::string_view statm) {
    std::size_t at = 0;
    const std::optional<std::uint64_t> size = NextNumber(statm, at);
    const std::optional<std::uint64_t> resident = NextNumber(statm, at);
    const std::optional<std::uint64_t> shared = NextNumber(statm, at);
    if (!size || !resident || !shared) return std::nullopt;
    return *resident > *shared ? *resident - *shared : 0;
}

bool OverMemoryLimit(std::uint64_t anonymousPages, std::uint64_t pageBytes,
                     std::uint32_t limitMebibytes) {
    return anonymousPages * pageBytes > std::uint64_t{limitMebibytes} * 1024 * 1024;
}

std::optional<ProcessEntry> ProcessFromStat(std::string_view stat) {
    const std::size_t open = stat.find(" ("), close = stat.rfind(") ");
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    int pid = 0, parent = 0;
    const std::string_view id = stat.substr(0, open);
    if (std::from_chars(id.data(), id.data() + id.size(), pid).ptr != id.data() + id.size())
        return std::nullopt;
    // After the name: the state (one letter), then the parent's id.
    const std::string_view rest = stat.substr(close + 2);
    if (rest.size() < 3 || rest[1] != ' ') return std::nullopt;
    const auto [end, error] = std::from_chars(rest.data() + 2, rest.data() + rest.size(), parent);
    if (error != std::errc() || (end != rest.data() + rest.size() && *end != ' ') || pid <= 0 ||
        parent < 0)
        return std::nullopt;
    return ProcessEntry{pid, parent, std::string(stat.substr(open + 2, close - open - 2))};
}

std::vector<int> WebProcessesBelow(int root, const std::vector<ProcessEntry>& processes) {
    std::multimap<int, const ProcessEntry*> children;
    for (const ProcessEntry& process : processes) children.emplace(process.parent, &process);
    std::vector<int> found;
    // A process is looked at once: the table is read one process at a time, and an id that
    // was given again meanwhile could make a loop of it.
    std::set<int> seen = {root};
    std::vector<std::pair<int, bool>> waiting = {{root, false}};  // and whether a web process
    while (!waiting.empty()) {
        const auto [pid, web] = waiting.back();
        waiting.pop_back();
        const auto [first, last] = children.equal_range(pid);
        for (auto child = first; child != last; ++child) {
            const ProcessEntry& process = *child->second;
            if (!seen.insert(process.pid).second) continue;
            const bool isWeb = process.name == WebProcessName;
            if (isWeb && !web) found.push_back(process.pid);
            waiting.emplace_back(process.pid, isWeb);
        }
    }
    std::ranges::sort(found);
    return found;
}

}  // namespace musicbox::gtk
