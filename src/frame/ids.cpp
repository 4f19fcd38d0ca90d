/*
 * Turns control and event ids into their code names and tells which events a kind of control can
 * raise. The constant tables are indexed by the enum values themselves, so their rows must keep
 * the order of the enums in ids.h. The static_asserts compare counts alone: two swapped rows would
 * still build and give wrong answers.
 */
#include "frame/ids.h"

#include <iterator>

namespace musicbox {
namespace {

// clang-format off
constexpr const char* ControlNames[] = {
    "MainWindow", "HomeLink", "MusicDownloadLink", "BuyDiscLink", "MaximizeButton",
    "CloseButton", "MinimizeButton", "RestoreButton", "GripTopRight", "GripTopLeft",
    "EdgeTop", "TitleStrip", "PlayerVersionLabel", "LatestVersionLabel",
    "CurrentVersionLabel", "RevealTimer", "SwitchTimer", "TitleStripAlt", "HeaderRule",
    "GripBottomLeft", "GripBottomRight", "EdgeBottom", "EdgeRight", "EdgeLeft",
    "MainBrowser", "CoverPanel", "WelcomeBrowser", "TrayMenu", "DownloadLatestItem",
    "CdShopItem", "MovieSiteItem", "RegionalSiteItem", "MusicSiteItem", "ExitItem"};

constexpr const char* EventNames[] = {
    "OnCreated", "OnCloseRequest", "OnWillBeDestroyed", "OnMoved", "OnSizeChanged",
    "OnTrayEvent", "OnLeftButtonDown", "OnDoubleClick", "OnClick", "OnTimer",
    "OnLabelMessage", "OnBeforeNavigate", "OnMenuSelected"};
// clang-format on
static_assert(std::size(ControlNames) == ControlCount, "a name for every control");
static_assert(std::size(EventNames) == EventCount, "a name for every event");

// One bit per event number, so that a kind's events fit in one unsigned: OnTimer is number 9 and
// gives 0x200.
constexpr unsigned Bit(EventId event) { return 1u << static_cast<int>(event); }

// The mouse's events reach every control that has a place on the window.
constexpr unsigned Mouse = Bit(EventId::OnLeftButtonDown) | Bit(EventId::OnDoubleClick);

// Indexed by ControlKind.
constexpr unsigned EventsOfKind[] = {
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
static_assert(std::size(EventsOfKind) == ControlKindCount, "a row for every kind");

}  // namespace

// The index is not checked, so the id must be a real enumerator.
const char* CodeName(ControlId id) { return ControlNames[static_cast<std::size_t>(Index(id))]; }

const char* EventName(EventId event) {
    return EventNames[static_cast<std::size_t>(static_cast<int>(event))];
}

// A Label's mask is 0xC0 for the mouse plus 0x400 for OnLabelMessage; OnClick is 0x100, so a Label
// does not raise it.
bool KindRaises(ControlKind kind, EventId event) {
    return (EventsOfKind[static_cast<std::size_t>(kind)] & Bit(event)) != 0;
}

}  // namespace musicbox
