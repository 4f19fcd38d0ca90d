// Which of the window manager's reported sizes the frame takes, apart from the toolkit's
// objects so that the rule can be tested alone.
#pragma once

#include <optional>

namespace musicbox::gtk {

// The window's size as the frame should take it from the window manager's configure
// reports. The frame takes a size it writes at once; until an X11 window manager has caught
// up, its reports still carry the size from before the write, and they must not take the
// frame back to it (a layout at the old size, then at the new one: a flicker). A report
// of any other size (the written one, or one that the window manager or the user chose)
// ends the wait. A Wayland compositor's report is its decision, not an echo: a compositor
// that keeps the window at the size from before the write (a tiled window, or one it will
// not resize) has refused the write, and the frame takes each report as it comes.
struct WindowSize {
    int width = 0, height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

class ConfigureSizeFilter {
public:
    enum class Reports { Echoes, Decisions };
    explicit ConfigureSizeFilter(Reports reports = Reports::Echoes) : reports_(reports) {}

    // The window is made at this size.
    void Created(WindowSize size);
    // The frame writes a size; the size to ask the window manager for (each side at
    // least 1).
    WindowSize Written(WindowSize size);
    // A configure report; the size that the frame is to take, or none while the report
    // is stale (the frame keeps the size it wrote).
    std::optional<WindowSize> Reported(WindowSize size);

private:
    Reports reports_;
    WindowSize reported_;              // as the window manager last reported it
    std::optional<WindowSize> stale_;  // while a written size is on its way
};

}  // namespace musicbox::gtk
