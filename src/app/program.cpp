#include "app/program.h"

#include "app/remove_all_spaces.h"
#include "frame/texts.h"
#include "tray/tray.h"
#include "version/latest_version.h"

namespace musicbox {

using enum ControlId;
using enum PropertyId;

int ProgramMain(Host& host) {
    host.RegisterExitRoutine(ReleaseGlobals);
    // Both global texts start empty: there is nothing to initialise.
    host.LoadWindow(MainWindow);  // SetUpMainWindow and the first LayoutFrame run in here
    host.RunMessageLoop();
    return 0;
}

// Runs while the window is still hidden; the splash timers show it later.
void SetUpMainWindow(Host& host) {
    host.SetProperty(RevealTimer, TimerPeriod, 300);
    host.SetProperty(SwitchTimer, TimerPeriod, 6000);
    host.SetProperty(MainWindow, Caption,
                     RemoveAllSpaces(host.GetText(TitleStrip, Caption)) + ProductTitle);
    // After the caption: every caption write clears the window-menu bit again.
    EnableSystemMenu(host);
    InstallTrayIcon(host);
    ShowLatestVersionNotice(host);
}

void EnableSystemMenu(Host& host) {
    const NativeHandle window = host.WindowHandle(MainWindow);
    const std::int32_t style = host.Win32().GetWindowLong(window, win32::GWL_STYLE);
    host.Win32().SetWindowLong(
        window, win32::GWL_STYLE,
        static_cast<std::int32_t>(static_cast<std::uint32_t>(style) | win32::WS_SYSMENU));
}

void ReleaseGlobals() {
    PageText = Text();
    LatestVersionText = Text();
}

void RevealSplash(Host& host) {
    host.SetProperty(RevealTimer, TimerPeriod, 0);
    host.SetProperty(MainWindow, Visible, true);
    host.SetProperty(WelcomeBrowser, Visible, true);
}

void SwitchToMainPage(Host& host) {
    host.SetProperty(SwitchTimer, TimerPeriod, 0);
    host.SetProperty(MainBrowser, Visible, true);
    host.DestroyControl(WelcomeBrowser);
}

int RunProgram(Backend& backend, const std::string& vendorHost, std::span<const Binding> bindings) {
    Host host(backend, vendorHost, bindings);
    return RunProgram(host);
}

int RunProgram(Host& host) {
    const int code = ProgramMain(host);
    host.Shutdown();
    return code;
}

}  // namespace musicbox
