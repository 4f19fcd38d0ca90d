// What a page may hand to the desktop: the addresses of its new windows, and the names of
// the files it sends; and how much memory its web process may take, and how often that is
// looked at. Pure rules, apart from the panes so that they can be tested alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// out-of-memory killer. The machine's memory in MiB; 0 when it is not known.
std::uint32_t WebProcessLimitMebibytes(std::uint64_t machineMebibytes);

// How often the program looks at its web processes' memory, in seconds; none for not at all.
// The engine's own check reads a process's whole memory map (7 to 15 ms of processor time for
// a portal page), which at every second was most of what the program cost in the tray; it
// runs at the engine's own pace (every 30 s), and the program's check, which reads a few
// numbers, stops a fast-growing page in time: every second while a pane is on the screen or
// plays sound, and never while the window is hidden in the tray with nothing playing. Its
// pages are hidden then (the engine draws nothing and slows their timers), and the engine's
// own check is what stops one that grows, up to 30 s late: a second's wakeup of the program
// there would cost more than the engine's whole process tree does at rest.
std::optional<unsigned> MemoryCheckSeconds(bool onScreen, bool playing);

// The anonymous memory that a process holds, in pages, from its /proc/PID/statm line: what is
// resident less what is shared with files (the engine's own code and fonts). This is the
// memory that a page's scripts and pictures take. None for a line that is not one.
std::optional<std::uint64_t> AnonymousPages(std::string_view statm);

// Whether a web process holding this many pages of anonymous memory has passed its limit.
bool OverMemoryLimit(std::uint64_t anonymousPages, std::uint64_t pageBytes,
                     std::uint32_t limitMebibytes);

// A process as /proc/PID/stat tells it: its id, its parent's and its name, as the kernel
// keeps it (15 characters at most).
struct ProcessEntry {
    int pid, parent;
    std::string name;
};
// A process from its /proc/PID/stat line: "pid (name) state parent ...", where the name may
// hold spaces and brackets of its own; none for a line that is not one.
std::optional<ProcessEntry> ProcessFromStat(std::string_view stat);
// The program's web processes among all the machine's processes: those below `root`, at any
// depth (the engine's sandbox stands between), that run the engine's web process. A web
// process's own child bears its name until it runs a program of its own (a helper of the
// page's media, forked and not yet started), and is not counted.
std::vector<int> WebProcessesBelow(int root, const std::vector<ProcessEntry>& processes);

}  // namespace musicbox::gtk
