// What a page may hand to the desktop: the addresses of its new windows, and the names of
// the files it sends; and how much memory its web process may take. Pure rules, apart from
// the panes so that they can be tested alone.
#pragma once

#include <cstdint>
#include <string>

namespace musicbox::gtk {

// What a page's new window may be handed to the desktop as: web pages (http and https with a
// host) and mail addresses. Anything else (file:, data:, javascript:, a scheme that some
// program registered) would let a page start programs or open local files on the user's
// behalf, and is refused.
enum class NewWindowAddress { Refused, Web, Mail };
NewWindowAddress KindOfNewWindowAddress(const char* address);

// Whether a new window's address names no page: the engine's empty page, or nothing (a
// window that a page opens empty, to send it somewhere afterwards).
bool IsBlankAddress(const char* address);

// The server's suggested name for a download as a plain file name: its last part after
// either kind of slash, without leading dots or control characters, "download" when nothing
// is left. A name such as "../../.bashrc" or "/etc/passwd" can then only ever name a file in
// the folder that the user chose.
std::string PlainFileName(const char* suggested);

// A web process may use a quarter of the machine's memory, never less than 512 MiB and never
// more than 2 GiB: the portal's heaviest page (a film) keeps well under 1 GiB, two panes run
// at once during the welcome page, and the rest belongs to the desktop. A page that grows
// beyond it is stopped there and treated as a crash, instead of driving the machine into its
// out-of-memory killer.
//
// The engine checks at an interval, and each check reads the web process's whole memory map
// (/proc/self/smaps: 7 to 15 ms of processor time for a portal page), which was most of what
// the program cost in the tray; so it checks as seldom as the limit allows. A page that takes
// memory as fast as a page fills it (about 1 GiB a second) must still be stopped before it
// holds half of the machine's memory: every (half the memory - the limit) / 1 GiB seconds.
// And a page that grows without end must still crash often enough to be given up after three
// reloads a minute (web_pane.cpp), also where a busy machine grows it several times slower
// (a quarter of that pace: 8 s to the limit, and an interval): at most every 5 s. At least
// every second, as on a small machine. (The engine reads the map at most every other
// second when asked for every second: checks every 2 s cost as much as every second.)
struct WebProcessMemory {
    std::uint32_t limitMebibytes;
    double checkSeconds;
};
WebProcessMemory WebProcessMemoryFor(std::uint64_t machineMebibytes);  // 0: unknown
constexpr double FastestPageGrowthMebibytesPerSecond = 1024;
constexpr double LongestCheckSeconds = 5;

}  // namespace musicbox::gtk
