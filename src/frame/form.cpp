/*
 * Holds the form's fixed data, one row per control and one per tray menu item, and answers lookups
 * by ControlId. The row helpers fill in the settings that one kind of control needs and leave the
 * rest at the defaults of FormControl. The position of a row carries two meanings: it is the
 * stacking order, and it must also match the ControlId order, because FormRow indexes the table
 * directly instead of searching. KindOf covers the ids that have no row: the window, the tray menu
 * and its items.
 */
#include "frame/form.h"

#include <cassert>

namespace musicbox {
namespace {

using enum ControlId;
using enum CursorKind;

// Red, Cyan and Green are the hover colours that tell the three link boxes apart; their resting
// text is white in each case.
constexpr Colour Red{255, 0, 0};
constexpr Colour Cyan{0, 255, 255};
constexpr Colour Green{0, 255, 0};
// The colour the close button's pictures treat as see-through. ButtonRow sets it for that image
// set alone.
constexpr Colour CloseTransparent{255, 80, 128};

// "标签", the caption a label has in the form.
constexpr char LabelCaption[] = "\xB1\xEA\xC7\xA9";

// What each picture button does, as assistive technology reads it out.
constexpr char MaximizeName[] = "\xD7\xEE\xB4\xF3\xBB\xAF";  // 最大化
constexpr char CloseName[] = "\xB9\xD8\xB1\xD5";             // 关闭
constexpr char MinimizeName[] = "\xD7\xEE\xD0\xA1\xBB\xAF";  // 最小化
constexpr char RestoreName[] = "\xBB\xB9\xD4\xAD";           // 还原

// A name that ends in a digit is passed as two adjacent literals, because a hex escape takes in
// every hex digit that follows: "\xF2" "3" stays two characters, while "\xF23" would be read as
// one oversized escape.
FormControl LinkRow(ControlId id, const char* name, int l, int t, int w, int h, const char* caption,
                    const char* path, Colour hover) {
    // The braces fill the first nine members of FormControl by position, so reordering those
    // members breaks the helpers; four neighbouring ints would even swap without a compile error.
    // Later members are set by name.
    FormControl row{id, name, ControlKind::HyperlinkBox, l, t, w, h, true, Hand};
    row.caption = caption;
    row.path = path;
    row.textColour = White;
    // Same as the resting colour, so a link that has been opened keeps its white text setting.
    row.visitedColour = White;
    row.hoverColour = hover;
    return row;
}

FormControl ButtonRow(ControlId id, const char* name, int l, int t, bool visible, CursorKind cursor,
                      ButtonImageSet images, const char* accessibleName) {
    // Picture buttons share one size, 23 by 23, so callers pass only a place.
    FormControl row{id, name, ControlKind::PictureButton, l, t, 23, 23, visible, cursor};
    row.images = images;
    row.accessibleName = accessibleName;
    if (images == ButtonImageSet::Close) {
        row.hasTransparentColour = true;
        row.transparentColour = CloseTransparent;
    }
    return row;
}

// The cursor only hints at what a press does. The message actually sent comes from the
// StripMessages table in the frame commands, so a strip that changes its edge needs both altered.
// Corner strips are listed before the edges they overlap: at the form's own places the point (296,
// 2) lies in both GripTopRight and EdgeTop, and the corner, being higher in the stack, takes it.
FormControl StripRow(ControlId id, const char* name, int l, int t, int w, int h, bool visible,
                     CursorKind cursor) {
    return FormControl{id, name, ControlKind::TransparentLabel, l, t, w, h, visible, cursor};
}

// Labels take the plain arrow, and visibility is a parameter because one of them starts hidden.
FormControl LabelRow(ControlId id, const char* name, int l, int t, int w, int h, bool visible,
                     const char* caption, Colour text, Colour background) {
    FormControl row{id, name, ControlKind::Label, l, t, w, h, visible, Arrow};
    row.caption = caption;
    row.textColour = text;
    row.backgroundColour = background;
    return row;
}

// Panes start hidden. Host::LoadWindow still creates them, turning the path into a full address
// with VendorUrl, but its showing pass skips them until the program makes them visible.
FormControl PaneRow(ControlId id, const char* name, int l, int t, int w, int h, const char* path) {
    FormControl row{id, name, ControlKind::WebBrowserPane, l, t, w, h, false, Browser};
    row.path = path;
    return row;
}

// One row per control, laid out as the form lists them.
// clang-format off
const std::array<FormControl, FormControlCount> Rows = {
    // 超级链接框3, 超级链接框2, 超级链接框1
    LinkRow(HomeLink, "\xB3\xAC\xBC\xB6\xC1\xB4\xBD\xD3\xBF\xF2" "3", 20, 5, 62, 17,
         "Marovi\xD2\xF4\xC0\xD6\xBA\xD0", "/music/yyh/down/index.htm", Red),
    LinkRow(MusicDownloadLink, "\xB3\xAC\xBC\xB6\xC1\xB4\xBD\xD3\xBF\xF2" "2", 478, 6, 50, 16,
         "\xCF\xC2\xD4\xD8\xD2\xF4\xC0\xD6", "/music/yyh/dj/index.htm", Cyan),
    LinkRow(BuyDiscLink, "\xB3\xAC\xBC\xB6\xC1\xB4\xBD\xD3\xBF\xF2" "1", 542, 6, 50, 16,
         "\xB9\xBA\xC2\xF2\xB9\xE2\xC5\xCC", "/music/yyh/buy/index.htm", Green),
    // 图形按钮1, 窗口关闭, 窗口最小化, 图形按钮2
    ButtonRow(MaximizeButton, "\xCD\xBC\xD0\xCE\xB0\xB4\xC5\xA5" "1", 224, 200, true, Hand,
           ButtonImageSet::Maximize, MaximizeName),
    ButtonRow(CloseButton, "\xB4\xB0\xBF\xDA\xB9\xD8\xB1\xD5", 245, 54, true, Hand,
           ButtonImageSet::Close, CloseName),
    ButtonRow(MinimizeButton, "\xB4\xB0\xBF\xDA\xD7\xEE\xD0\xA1\xBB\xAF", 257, 5, true, Hand,
           ButtonImageSet::Minimize, MinimizeName),
    ButtonRow(RestoreButton, "\xCD\xBC\xD0\xCE\xB0\xB4\xC5\xA5" "2", 224, 248, false, Arrow,
           ButtonImageSet::Restore, RestoreName),
    // 标签右上, 标签左上, 标签上, 标签移
    StripRow(GripTopRight, "\xB1\xEA\xC7\xA9\xD3\xD2\xC9\xCF", 295, 0, 5, 25, true,
          SizeNorthEastSouthWest),
    StripRow(GripTopLeft, "\xB1\xEA\xC7\xA9\xD7\xF3\xC9\xCF", 0, 0, 5, 25, true,
          SizeNorthWestSouthEast),
    StripRow(EdgeTop, "\xB1\xEA\xC7\xA9\xC9\xCF", 0, 0, 300, 4, true, SizeNorthSouth),
    StripRow(TitleStrip, "\xB1\xEA\xC7\xA9\xD2\xC6", -8, 24, 300, 25, true, Arrow),
    // 播放器版本, 标签_最新版本, 标签_当前版本
    LabelRow(PlayerVersionLabel, "\xB2\xA5\xB7\xC5\xC6\xF7\xB0\xE6\xB1\xBE", 216, 136, 88, 32, true,
          "Marovi\xD2\xF4\xC0\xD6\xBA\xD0", LabelGrey, Black),
    LabelRow(LatestVersionLabel, "\xB1\xEA\xC7\xA9_\xD7\xEE\xD0\xC2\xB0\xE6\xB1\xBE", 56, 232, 56, 32,
          false, LabelCaption, Black, ButtonFace),
    LabelRow(CurrentVersionLabel, "\xB1\xEA\xC7\xA9_\xB5\xB1\xC7\xB0\xB0\xE6\xB1\xBE", 24, 5, 39, 16,
          true, LabelCaption, LabelGrey, Black),
    // 时钟2, 时钟1: a timer's place in the form means nothing.
    FormControl{RevealTimer, "\xCA\xB1\xD6\xD3" "2", ControlKind::Timer, 0, 0, 0, 0, false, None},
    FormControl{SwitchTimer, "\xCA\xB1\xD6\xD3" "1", ControlKind::Timer, 0, 0, 0, 0, false, None},
    // 标签移1, 图片框1
    StripRow(TitleStripAlt, "\xB1\xEA\xC7\xA9\xD2\xC6" "1", 24, 136, 300, 23, false, Arrow),
    FormControl{HeaderRule, "\xCD\xBC\xC6\xAC\xBF\xF2" "1", ControlKind::PictureBox, 0, 25, 150, 2, true, Arrow},
    // 标签左下, 标签右下, 标签下, 标签右, 标签左
    StripRow(GripBottomLeft, "\xB1\xEA\xC7\xA9\xD7\xF3\xCF\xC2", 0, 285, 3, 15, true,
          SizeNorthEastSouthWest),
    StripRow(GripBottomRight, "\xB1\xEA\xC7\xA9\xD3\xD2\xCF\xC2", 297, 285, 3, 15, true,
          SizeNorthWestSouthEast),
    StripRow(EdgeBottom, "\xB1\xEA\xC7\xA9\xCF\xC2", 3, 297, 294, 4, true, SizeNorthSouth),
    StripRow(EdgeRight, "\xB1\xEA\xC7\xA9\xD3\xD2", 297, 25, 4, 260, true, SizeWestEast),
    StripRow(EdgeLeft, "\xB1\xEA\xC7\xA9\xD7\xF3", 0, 25, 3, 260, true, SizeWestEast),
    // 超文本浏览框1, 遮挡, 超文本浏览框2
    PaneRow(MainBrowser, "\xB3\xAC\xCE\xC4\xB1\xBE\xE4\xAF\xC0\xC0\xBF\xF2" "1", 8, 32, 650, 450,
         "/music/yyh/V4.1/index.htm"),
    FormControl{CoverPanel, "\xD5\xDA\xB5\xB2", ControlKind::PictureBox, 32, 64, 88, 48, true, Arrow},
    PaneRow(WelcomeBrowser, "\xB3\xAC\xCE\xC4\xB1\xBE\xE4\xAF\xC0\xC0\xBF\xF2" "2", -3, 26, 704, 408,
         "/music/yyh/Welcome/index.htm"),
};

// The size is fixed by TrayMenuItemCount. One item too many fails to compile, but one too few
// compiles and leaves a last entry with null text and path, so change the count together with the
// list.
const std::array<MenuItem, TrayMenuItemCount> MenuItems = {{
    {DownloadLatestItem, "\xCF\xC2\xD4\xD8\xD7\xEE\xD0\xC2\xB0\xE6\xD2\xF4\xC0\xD6\xBA\xD0",
     "/music/yyh/down/index.htm"},                                                    // 下载最新版音乐盒
    {CdShopItem, "MaroviCD\xCC\xD4\xB1\xA6\xB5\xEA", "/music/yyh/taobao/index.htm"},  // MaroviCD淘宝店
    {MovieSiteItem, "Marovi\xB5\xE7\xD3\xB0\xCD\xF8", "/music/yyh/Movie/index.htm"},  // Marovi电影网
    {RegionalSiteItem, "Marovi\xB3\xB1\xC9\xC7\xCD\xF8", "/music/yyh/csw/index.htm"},  // Marovi潮汕网
    {MusicSiteItem, "Marovi\xD2\xF4\xC0\xD6\xCD\xF8", "/music/yyh/djw/index.htm"},     // Marovi音乐网
    {ExitItem, "\xCD\xCB\xB3\xF6", ""},                                                // 退出
}};
// clang-format on

}  // namespace

// The helpers that build Rows are ordinary functions, so the table may be filled during program
// start-up. A static initialiser in another source file must not rely on it.
std::span<const FormControl, FormControlCount> FormControls() { return Rows; }

std::span<const MenuItem, TrayMenuItemCount> TrayMenuItems() { return MenuItems; }

// Form controls take the indices 1 to FormControlCount; the menu and its items come after them.
bool IsFormControl(ControlId id) { return id != MainWindow && Index(id) <= FormControlCount; }

const FormControl& FormRow(ControlId id) {
    assert(IsFormControl(id) && "only the window's controls have a row in the form");
    // Indices start at 1 and the array at 0, so the control with index 1 is Rows[0] and the last
    // one is Rows[FormControlCount - 1].
    const FormControl& row = Rows[static_cast<std::size_t>(Index(id) - 1)];
    // Catches a row inserted or moved without the same change in ControlId; every lookup past that
    // point would otherwise return a neighbour's row.
    assert(row.id == id && "the form rows follow the order of ControlId");
    return row;
}

ControlKind KindOf(ControlId id) {
    if (id == MainWindow) return ControlKind::Window;
    if (id == TrayMenu) return ControlKind::Menu;
    // Reached only after the window and the menu are ruled out, so whatever has no row here is
    // taken for a menu item. A new id that is neither a form control nor an item needs its own
    // test above.
    if (!IsFormControl(id)) return ControlKind::MenuItem;
    return FormRow(id).kind;
}

}  // namespace musicbox
