// The form's event bindings: one row per (control, event) pair that has a handler.
#include <array>

#include "app/program.h"
#include "frame/frame_commands.h"
#include "frame/layout.h"
#include "tray/tray.h"

namespace musicbox {
namespace {

using enum ControlId;
using enum EventId;

template <void (*Routine)(Host&)>
void Call(Host& host, const EventArgs&) {
    Routine(host);
}

template <ControlId Strip>
void Sizing(Host& host, const EventArgs&) {
    StartSizingFrom(host, Strip);
}

template <ControlId Item>
void OpenItem(Host& host, const EventArgs&) {
    OpenMenuItemPage(host, Item);
}

// Bound in the form, empty, returning no value: the framework's default goes on.
void Nothing(Host&, const EventArgs&) {}

const std::array<Binding, 32> Bindings = {{
    {MainWindow, OnCreated, Call<SetUpMainWindow>},
    {MainWindow, OnSizeChanged, Call<LayoutFrame>},
    {MainWindow, OnTrayEvent,
     [](Host& host, const EventArgs& args) { HandleTrayEvent(host, args.code); }},
    {MainWindow, OnWillBeDestroyed, Call<ReleaseTrayIcon>},
    {EdgeLeft, OnLeftButtonDown, Sizing<EdgeLeft>},
    {EdgeRight, OnLeftButtonDown, Sizing<EdgeRight>},
    {EdgeTop, OnLeftButtonDown, Sizing<EdgeTop>},
    {GripTopLeft, OnLeftButtonDown, Sizing<GripTopLeft>},
    {GripTopRight, OnLeftButtonDown, Sizing<GripTopRight>},
    {EdgeBottom, OnLeftButtonDown, Sizing<EdgeBottom>},
    {GripBottomLeft, OnLeftButtonDown, Sizing<GripBottomLeft>},
    {GripBottomRight, OnLeftButtonDown, Sizing<GripBottomRight>},
    {TitleStrip, OnLeftButtonDown, Sizing<TitleStrip>},
    {TitleStripAlt, OnLeftButtonDown, Sizing<TitleStripAlt>},
    {TitleStrip, OnDoubleClick, Call<MaximizeByDoubleClick>},
    {TitleStripAlt, OnDoubleClick, Call<RestoreByDoubleClick>},
    {MaximizeButton, OnClick, Call<MaximizeFrame>},
    {RestoreButton, OnClick, Call<RestoreFrame>},
    {MinimizeButton, OnClick, Call<MinimizeFrame>},
    {CloseButton, OnClick, Call<CloseFrame>},
    {RevealTimer, OnTimer, Call<RevealSplash>},
    {SwitchTimer, OnTimer, Call<SwitchToMainPage>},
    {HomeLink, OnLeftButtonDown, Nothing},
    {BuyDiscLink, OnLeftButtonDown, Nothing},
    {PlayerVersionLabel, OnLabelMessage, Nothing},
    {MainBrowser, OnBeforeNavigate, Nothing},
    {DownloadLatestItem, OnMenuSelected, OpenItem<DownloadLatestItem>},
    {CdShopItem, OnMenuSelected, OpenItem<CdShopItem>},
    {MovieSiteItem, OnMenuSelected, OpenItem<MovieSiteItem>},
    {RegionalSiteItem, OnMenuSelected, OpenItem<RegionalSiteItem>},
    {MusicSiteItem, OnMenuSelected, OpenItem<MusicSiteItem>},
    {ExitItem, OnMenuSelected, Call<ExitFromMenu>},
}};

}  // namespace

std::span<const Binding> FormBindings() { return Bindings; }

}  // namespace musicbox
