// Names of the window, its controls, the tray menu, their properties and events.
#pragma once

#include <cstdint>

namespace musicbox {

// The window, its 26 controls in stacking order (top first), the tray menu and its items.
enum class ControlId : std::uint8_t {
    MainWindow,
    HomeLink,
    MusicDownloadLink,
    BuyDiscLink,
    MaximizeButton,
    CloseButton,
    MinimizeButton,
    RestoreButton,
    GripTopRight,
    GripTopLeft,
    EdgeTop,
    TitleStrip,
    PlayerVersionLabel,
    LatestVersionLabel,
    CurrentVersionLabel,
    RevealTimer,
    SwitchTimer,
    TitleStripAlt,
    HeaderRule,
    GripBottomLeft,
    GripBottomRight,
    EdgeBottom,
    EdgeRight,
    EdgeLeft,
    MainBrowser,
    CoverPanel,
    WelcomeBrowser,
    TrayMenu,
    DownloadLatestItem,
    CdShopItem,
    MovieSiteItem,
    RegionalSiteItem,
    MusicSiteItem,
    ExitItem,
};

inline constexpr int ControlCount = static_cast<int>(ControlId::ExitItem) + 1;
inline constexpr int FormControlCount = 26;  // the controls placed on the window

inline constexpr int Index(ControlId id) { return static_cast<int>(id); }

// The English code name of a control, such as "CloseButton".
const char* CodeName(ControlId id);

enum class PropertyId : int {
    Left = 0,
    Top = 1,
    Width = 2,
    Height = 3,
    Tag = 4,
    Visible = 5,
    Disabled = 6,
    MousePointer = 7,
    Caption = 8,      // the window, labels, transparent labels, hyperlink boxes
    TimerPeriod = 8,  // timers, in milliseconds; 0 is stopped
    WindowState = 18,
};

// The values of the window's WindowState. Reads give Normal, Minimized or Maximized; a write
// of Centred restores the window and centres it on the primary screen.
enum WindowStateValue : int {
    WindowNormal = 0,
    WindowCentred = 1,
    WindowMinimized = 2,
    WindowMaximized = 3,
};

// The events the program can bind, with the framework's numbers per kind.
enum class EventId : int {
    OnCreated,
    OnCloseRequest,
    OnWillBeDestroyed,
    OnMoved,
    OnSizeChanged,
    OnTrayEvent,
    OnLeftButtonDown,
    OnDoubleClick,
    OnClick,
    OnTimer,
    OnLabelMessage,
    OnBeforeNavigate,
    OnMenuSelected,
};

inline constexpr int EventCount = static_cast<int>(EventId::OnMenuSelected) + 1;

const char* EventName(EventId event);

// The action codes that OnTrayEvent carries: a left click, a left double click, a right click.
inline constexpr int TrayClick = 1;
inline constexpr int TrayDoubleClick = 2;
inline constexpr int TrayRightClick = 3;

// The message box: the one button set the program uses, and its two answers.
inline constexpr int MessageBoxYesNo = 4;
inline constexpr int AnswerYes = 5;
inline constexpr int AnswerNo = 6;

enum class ControlKind : std::uint8_t {
    Window,
    PictureButton,
    TransparentLabel,
    Label,
    HyperlinkBox,
    PictureBox,
    Timer,
    WebBrowserPane,
    Menu,
    MenuItem,
};

inline constexpr int ControlKindCount = static_cast<int>(ControlKind::MenuItem) + 1;

// Whether a control of this kind raises the event: the window its six, every control on
// the window the mouse's press and double click, and each kind its own.
bool KindRaises(ControlKind kind, EventId event);

enum class CursorKind : std::uint8_t {
    Arrow,
    Hand,
    SizeNorthEastSouthWest,
    SizeNorthWestSouthEast,
    SizeNorthSouth,
    SizeWestEast,
    Browser,  // the web-browser pane's own
    None,     // timers and menu entries have no place on screen
};

inline constexpr int CursorKindCount = static_cast<int>(CursorKind::None) + 1;

}  // namespace musicbox
