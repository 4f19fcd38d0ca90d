#include "frame/frame_commands.h"

#include <array>
#include <cassert>

#include "frame/texts.h"

namespace musicbox {
namespace {

using enum ControlId;
using enum PropertyId;
using win32::HTCAPTION;
using win32::SC_SIZE;
using win32::WM_NCLBUTTONDOWN;
using win32::WM_SYSCOMMAND;

constexpr std::array<StripMessage, 10> StripMessages = {{
    {EdgeLeft, WM_SYSCOMMAND, SC_SIZE + 1},
    {EdgeRight, WM_SYSCOMMAND, SC_SIZE + 2},
    {EdgeTop, WM_SYSCOMMAND, SC_SIZE + 3},
    {GripTopLeft, WM_SYSCOMMAND, SC_SIZE + 4},
    {GripTopRight, WM_SYSCOMMAND, SC_SIZE + 5},
    {EdgeBottom, WM_SYSCOMMAND, SC_SIZE + 6},
    {GripBottomLeft, WM_SYSCOMMAND, SC_SIZE + 7},
    {GripBottomRight, WM_SYSCOMMAND, SC_SIZE + 8},
    {TitleStrip, WM_NCLBUTTONDOWN, HTCAPTION},
    {TitleStripAlt, WM_NCLBUTTONDOWN, HTCAPTION},
}};

}  // namespace

const StripMessage& StripMessageFor(ControlId strip) {
    for (const StripMessage& row : StripMessages) {
        if (row.strip == strip) return row;
    }
    assert(false && "not a sizing or title strip");
    return StripMessages[0];
}

void StartSizingFrom(Host& host, ControlId strip) {
    const StripMessage& row = StripMessageFor(strip);
    host.Win32().SendWindowMessage(MainWindow, row.message, row.wParam, 0);
}

// The window fills the work area: the primary screen less the taskbar, or the whole
// screen when there is no taskbar. It is never put into the maximised state, so it stays
// movable and resizable.
void MaximizeFrame(Host& host) {
    Rect workArea;
    if (host.Win32().GetWorkArea(workArea)) {
        host.Win32().MoveWindow(host.WindowHandle(MainWindow), workArea.left, workArea.top,
                                workArea.width, workArea.height, true);
    }
    host.SetProperty(MaximizeButton, Visible, false);
    host.SetProperty(RestoreButton, Visible, true);
}

void RestoreFrame(Host& host) {
    host.SetProperty(MainWindow, Left, RestorePlacement.left);
    host.SetProperty(MainWindow, Top, RestorePlacement.top);
    host.SetProperty(MainWindow, Width, RestorePlacement.width);
    host.SetProperty(MainWindow, Height, RestorePlacement.height);
    host.SetProperty(MaximizeButton, Visible, true);
    host.SetProperty(RestoreButton, Visible, false);
}

void MaximizeByDoubleClick(Host& host) {
    MaximizeFrame(host);
    host.SetProperty(TitleStripAlt, Visible, true);
    host.SetProperty(TitleStrip, Visible, false);
}

void RestoreByDoubleClick(Host& host) {
    RestoreFrame(host);
    host.SetProperty(TitleStrip, Visible, true);
    host.SetProperty(TitleStripAlt, Visible, false);
}

// Into the notification area: only the tray icon brings the window back. Without a tray
// that shows the icon the window would be lost for good, so then it only minimises and
// keeps its taskbar button.
void MinimizeFrame(Host& host) {
    host.SetProperty(MainWindow, WindowState, WindowMinimized);
    if (host.TrayIconShown()) host.SetProperty(MainWindow, Visible, false);
}

void CloseFrame(Host& host) {
    const int answer = host.ShowMessageBox(CloseQuestion, MessageBoxYesNo, CloseQuestionTitle);
    if (answer == AnswerYes) host.DestroyControl(MainWindow);
}

}  // namespace musicbox
