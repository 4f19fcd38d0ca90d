// The main window's form as data: the window, its 26 controls in stacking order (top
// first) with their places, sizes, visibility, cursors and kind settings, and the tray
// menu with its items. The form never changes at run time.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "frame/geometry.h"
#include "frame/ids.h"

namespace musicbox {

struct Colour {
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Colour&, const Colour&) = default;
};

inline constexpr Colour Black{0, 0, 0};
inline constexpr Colour White{255, 255, 255};
inline constexpr Colour LabelGrey{236, 236, 236};
inline constexpr Colour ButtonFace{240, 240, 240};  // this desktop's button-face colour

enum class ButtonImageSet : std::uint8_t { None, Maximize, Close, Minimize, Restore };

struct FormControl {
    ControlId id;
    const char* formName;  // GBK
    ControlKind kind;
    int left, top, width, height;
    bool visible;
    CursorKind cursor;
    // Kind settings; unused fields stay empty.
    const char* caption = "";  // labels and hyperlink boxes (GBK)
    const char* path = "";     // hyperlink boxes: URL path; web-browser panes: address path
    Colour textColour = Black;
    Colour backgroundColour = Black;
    Colour visitedColour = Black;  // hyperlink boxes
    Colour hoverColour = Black;    // hyperlink boxes
    ButtonImageSet images = ButtonImageSet::None;
    // Picture buttons: what the button does, the name that assistive technology reads out
    // (GBK). A button shows only a picture, so nothing else would name it.
    const char* accessibleName = "";
    bool hasTransparentColour = false;
    Colour transparentColour = Black;
};

struct MenuItem {
    ControlId id;
    const char* text;  // GBK
    const char* path;  // the page it opens; empty for the exit item
};

inline constexpr int FormWindowWidth = 684;
inline constexpr int FormWindowHeight = 480;
inline constexpr int BrowserFontSize = 2;  // the middle of five steps, 0 to 4

// The layout raises a smaller window to this size, and the window manager's sizing stops here.
inline constexpr int MinimumWindowWidth = 200;
inline constexpr int MinimumWindowHeight = 150;

std::span<const FormControl, FormControlCount> FormControls();
inline constexpr std::size_t TrayMenuItemCount = 6;
std::span<const MenuItem, TrayMenuItemCount> TrayMenuItems();

// The row of a control placed on the window. Asserts on the window, menu and items.
const FormControl& FormRow(ControlId id);

bool IsFormControl(ControlId id);

// The kind of any control, the window, the menu and its items included.
ControlKind KindOf(ControlId id);

}  // namespace musicbox
