#include "frame/ids.h"

#include <array>

namespace musicbox {
namespace {

// clang-format off
constexpr std::array<const char*, ControlCount> ControlNames = {
    "MainWindow", "HomeLink", "MusicDownloadLink", "BuyDiscLink", "MaximizeButton",
    "CloseButton", "MinimizeButton", "RestoreButton", "GripTopRight", "GripTopLeft",
    "EdgeTop", "TitleStrip", "PlayerVersionLabel", "LatestVersionLabel",
    "CurrentVersionLabel", "RevealTimer", "SwitchTimer", "TitleStripAlt", "HeaderRule",
    "GripBottomLeft", "GripBottomRight", "EdgeBottom", "EdgeRight", "EdgeLeft",
    "MainBrowser", "CoverPanel", "WelcomeBrowser", "TrayMenu", "DownloadLatestItem",
    "CdShopItem", "MovieSiteItem", "RegionalSiteItem", "MusicSiteItem", "ExitItem"};

constexpr std::array<const char*, EventCount> EventNames = {
    "OnCreated", "OnCloseRequest", "OnWillBeDestroyed", "OnMoved", "OnSizeChanged",
    "OnTrayEvent", "OnLeftButtonDown", "OnDoubleClick", "OnClick", "OnTimer",
    "OnLabelMessage", "OnBeforeNavigate", "OnMenuSelected"};
// clang-format on

constexpr unsigned Bit(EventId event) { return 1u << static_cast<int>(event); }

// The mouse's events reach every control that has a place on the window.
constexpr unsigned Mouse = Bit(EventId::OnLeftButtonDown) | Bit(EventId::OnDoubleClick);

// Indexed by ControlKind.
constexpr std::array<unsigned, ControlKindCount> EventsOfKind = {
    /* Window */ Bit(EventId::OnCreated) | Bit(EventId::OnCloseRequest) |
        Bit(EventId::OnWillBeDestroyed) | Bit(EventId::OnMoved) | Bit(EventId::OnSizeChanged) |
        Bit(EventId::OnTrayEvent),
    /* PictureButton */ Mouse | Bit(EventId::OnClick),
    /* TransparentLabel */ Mouse,
    /* Label */ Mouse | Bit(EventId::OnLabelMessage),
    /* HyperlinkBox */ Mouse,
    /* PictureBox */ Mouse,
    /* Timer */ Bit(EventId::OnTimer),
    /* WebBrowserPane */ Mouse | Bit(EventId::OnBeforeNavigate),
    /* Menu */ 0,
    /* MenuItem */ Bit(EventId::OnMenuSelected),
};

}  // namespace

const char* CodeName(ControlId id) { return ControlNames[static_cast<std::size_t>(Index(id))]; }

const char* EventName(EventId event) {
    return EventNames[static_cast<std::size_t>(static_cast<int>(event))];
}

bool KindRaises(ControlKind kind, EventId event) {
    return (EventsOfKind[static_cast<std::size_t>(kind)] & Bit(event)) != 0;
}

}  // namespace musicbox
