// The form's event bindings: one row per (control, event) pair that has a handler, with the
// control a handler is given as its argument where it takes one.
#include <array>

#include "app/program.h"
#include "frame/frame_commands.h"
#include "frame/layout.h"
#include "tray/tray.h"

namespace musicbox {
namespace {

using enum ControlId;
using enum EventId;

// Bound in the form, empty, returning no value: the framework's default goes on.
void Nothing(Host&) {}

// clang-format off
const std::array<Binding, 32> Bindings = {{
    {MainWindow,         OnCreated,         SetUpMainWindow},
    {MainWindow,         OnSizeChanged,     LayoutFrame},
    {MainWindow,         OnTrayEvent,       HandleTrayEvent},
    {MainWindow,         OnWillBeDestroyed, ReleaseTrayIcon},
    {EdgeLeft,           OnLeftButtonDown,  StartSizingFrom, EdgeLeft},
    {EdgeRight,          OnLeftButtonDown,  StartSizingFrom, EdgeRight},
    {EdgeTop,            OnLeftButtonDown,  StartSizingFrom, EdgeTop},
    {GripTopLeft,        OnLeftButtonDown,  StartSizingFrom, GripTopLeft},
    {GripTopRight,       OnLeftButtonDown,  StartSizingFrom, GripTopRight},
    {EdgeBottom,         OnLeftButtonDown,  StartSizingFrom, EdgeBottom},
    {GripBottomLeft,     OnLeftButtonDown,  StartSizingFrom, GripBottomLeft},
    {GripBottomRight,    OnLeftButtonDown,  StartSizingFrom, GripBottomRight},
    {TitleStrip,         OnLeftButtonDown,  StartSizingFrom, TitleStrip},
    {TitleStripAlt,      OnLeftButtonDown,  StartSizingFrom, TitleStripAlt},
    {TitleStrip,         OnDoubleClick,     MaximizeByDoubleClick},
    {TitleStripAlt,      OnDoubleClick,     RestoreByDoubleClick},
    {MaximizeButton,     OnClick,           MaximizeFrame},
    {RestoreButton,      OnClick,           RestoreFrame},
    {MinimizeButton,     OnClick,           MinimizeFrame},
    {CloseButton,        OnClick,           CloseFrame},
    {RevealTimer,        OnTimer,           RevealSplash},
    {SwitchTimer,        OnTimer,           SwitchToMainPage},
    {HomeLink,           OnLeftButtonDown,  Nothing},
    {BuyDiscLink,        OnLeftButtonDown,  Nothing},
    {PlayerVersionLabel, OnLabelMessage,    Nothing},
    {MainBrowser,        OnBeforeNavigate,  Nothing},
    {DownloadLatestItem, OnMenuSelected,    OpenMenuItemPage, DownloadLatestItem},
    {CdShopItem,         OnMenuSelected,    OpenMenuItemPage, CdShopItem},
    {MovieSiteItem,      OnMenuSelected,    OpenMenuItemPage, MovieSiteItem},
    {RegionalSiteItem,   OnMenuSelected,    OpenMenuItemPage, RegionalSiteItem},
    {MusicSiteItem,      OnMenuSelected,    OpenMenuItemPage, MusicSiteItem},
    {ExitItem,           OnMenuSelected,    ExitFromMenu},
}};
// clang-format on

}  // namespace

// The span only views the constant array above and owns nothing; the array has static storage, so
// a caller may keep the span for as long as the program runs. RunProgram takes it as its default
// argument, and a test can pass a table of its own instead. The span's length is the array's
// declared size, 32, not a count of the rows written: a 33rd row without a larger size does not
// compile, while a row taken out without a smaller size leaves an empty binding at the end that
// callers would still see. Raise or lower the number together with the rows.
std::span<const Binding> FormBindings() { return Bindings; }

}  // namespace musicbox
