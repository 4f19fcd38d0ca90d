/*
 * Loads the pictures and the caption font when a Skin is made, keeps them until it goes, and
 * paints a control from them on request. Draw picks a paint method by the row's kind; that method
 * works only from the row, the state and the widget's allocated size, so nothing is remembered
 * between two paints. The picture it hands back is borrowed from the Skin: a caller that keeps it
 * longer needs a reference of its own. PixbufFromBytes and ShapeWithout stand apart from the class
 * and give the caller something to release.
 */
#include "platform/gtk/window/skin.h"

#include <algorithm>
#include <cassert>
#include <iterator>

extern "C" void musicbox_skin_register_resource();  // compiled from resources/skin

namespace musicbox::gtk {
namespace {

// The image files of each set, by ButtonImageSet; None has none.
constexpr const char* ImageSetNames[] = {nullptr, "maximize", "close", "minimize", "restore"};
// Indexed by Skin::Role, so the order must be that of the enum; the assertion in the constructor
// compares only the counts.
constexpr const char* RoleNames[] = {"normal", "hover", "pressed"};

// The frame's captions are small, as the old desktop's 9-point user-interface font was.
constexpr char UserInterfaceFont[] = "Sans 7.5";

// "close_hover" becomes /musicbox/skin/close_hover.png. The caller owns the reference returned.
GdkPixbuf* SkinImage(const std::string& name) {
    const std::string path = "/musicbox/skin/" + name + ".png";
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_resource(path.c_str(), nullptr);
    assert(pixbuf != nullptr && "the skin images are compiled in");
    return pixbuf;
}

// Cairo takes channels from 0 to 1: 255 becomes 1.0 and 51 becomes 0.2. The divisor is a double,
// since whole-number division would turn everything below 255 into 0.
void SetSourceColour(cairo_t* cr, Colour colour) {
    cairo_set_source_rgb(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
}

}  // namespace

GdkPixbuf* PixbufFromBytes(const Bytes& bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GdkPixbuf* pixbuf = nullptr;
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                                nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        // The loader owns the pixbuf and drops it when it goes below, so the caller's reference is
        // taken first.
        if (pixbuf != nullptr) g_object_ref(pixbuf);
    } else {
        // A loader has to be closed before its last reference goes, also after a failed write. If
        // it was the close that failed, this second one does nothing.
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    return pixbuf;
}

Skin::Skin() {
    static_assert(std::size(ImageSetNames) == ImageSetCount && std::size(RoleNames) == RoleCount);
    // The compiled-in resource is registered once for the process: GLib keeps no count.
    static const bool registered = (musicbox_skin_register_resource(), true);
    (void)registered;
    for (std::size_t set = 0; set < ImageSetCount; ++set) {
        // The row of None stays null, which is why the destructor tests each image. The other four
        // sets give 12 images, maximize_normal to restore_pressed.
        if (ImageSetNames[set] == nullptr) continue;
        for (std::size_t role = 0; role < RoleCount; ++role) {
            buttonImages_[set][role] =
                SkinImage(std::string(ImageSetNames[set]) + "_" + RoleNames[role]);
        }
    }
    blackStrip_ = SkinImage("black_strip");
    captionFont_ = pango_font_description_from_string(UserInterfaceFont);
}

Skin::~Skin() {
    for (auto& set : buttonImages_) {
        for (GdkPixbuf* image : set) {
            if (image != nullptr) g_object_unref(image);
        }
    }
    g_object_unref(blackStrip_);
    pango_font_description_free(captionFont_);
}

GdkPixbuf* Skin::ButtonImage(ButtonImageSet set, const DrawnState& state) const {
    // Held with the pointer moved off it, a button shows Normal, not Pressed; it turns Pressed
    // again when the pointer comes back.
    const Role role = state.pressed && state.hovering ? Pressed : (state.hovering ? Hover : Normal);
    GdkPixbuf* image = buttonImages_[static_cast<std::size_t>(set)][role];
    assert(image != nullptr && "a picture button has an image set");
    return image;
}

GdkPixbuf* Skin::Draw(const FormControl& row, const DrawnState& state, GtkWidget* widget,
                      cairo_t* cr) {
    using DrawKind =
        GdkPixbuf* (Skin::*)(const FormControl&, const DrawnState&, GtkWidget*, cairo_t*);
    // Indexed by ControlKind; kinds without a drawn widget paint nothing.
    static constexpr DrawKind ByKind[] = {
        /* Window */ nullptr,
        /* PictureButton */ &Skin::DrawButton,
        /* TransparentLabel */ nullptr,
        /* Label */ &Skin::DrawTextBox,
        /* HyperlinkBox */ &Skin::DrawTextBox,
        /* PictureBox */ &Skin::DrawPictureBox,
        /* Timer */ nullptr,
        /* WebBrowserPane */ nullptr,
        /* Menu */ nullptr,
        /* MenuItem */ nullptr,
    };
    // This checks the number of rows, not their order: a kind inserted in the middle of
    // ControlKind needs its row at the same place here.
    static_assert(std::size(ByKind) == ControlKindCount, "a row for every kind");
    const DrawKind draw = ByKind[static_cast<std::size_t>(row.kind)];
    return draw != nullptr ? (this->*draw)(row, state, widget, cr) : nullptr;
}

// Black, with the current image at the top-left corner.
GdkPixbuf* Skin::DrawButton(const FormControl& row, const DrawnState& state, GtkWidget*,
                            cairo_t* cr) {
    SetSourceColour(cr, Black);
    cairo_paint(cr);
    GdkPixbuf* image = ButtonImage(row.images, state);
    // Outside the image this source paints nothing, so the black stays wherever the widget is
    // larger.
    gdk_cairo_set_source_pixbuf(cr, image, 0, 0);
    cairo_paint(cr);
    return image;
}

// The black strip, stretched to the whole box.
GdkPixbuf* Skin::DrawPictureBox(const FormControl&, const DrawnState&, GtkWidget* widget,
                                cairo_t* cr) {
    // The scale comes before the source is set, because cairo fixes a source to the coordinates in
    // force at that moment. It stays on the context after the return.
    cairo_scale(
        cr, gtk_widget_get_allocated_width(widget) / double(gdk_pixbuf_get_width(blackStrip_)),
        gtk_widget_get_allocated_height(widget) / double(gdk_pixbuf_get_height(blackStrip_)));
    gdk_cairo_set_source_pixbuf(cr, blackStrip_, 0, 0);
    cairo_paint(cr);
    return blackStrip_;
}

// Its background colour, then its text on one line: a label's left-aligned, a hyperlink
// box's centred.
GdkPixbuf* Skin::DrawTextBox(const FormControl& row, const DrawnState& state, GtkWidget* widget,
                             cairo_t* cr) {
    SetSourceColour(cr, row.backgroundColour);
    cairo_paint(cr);
    DrawCaption(widget, cr, state.textUtf8, state.textColour,
                row.kind == ControlKind::HyperlinkBox);
    // Null here means no picture, not that nothing was painted.
    return nullptr;
}

// One line of text in the user-interface font; centred vertically, and horizontally when
// asked.
void Skin::DrawCaption(GtkWidget* widget, cairo_t* cr, const std::string& utf8, Colour colour,
                       bool centred) const {
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, utf8.c_str());
    pango_layout_set_font_description(layout, captionFont_);
    // Keeps a line break in the text from starting a second line.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    // A text 60 wide in a widget of 200 starts at 70; one 260 wide starts at -30 and is cut
    // equally at both ends.
    const int x = centred ? (gtk_widget_get_allocated_width(widget) - width) / 2 : 0;
    const int y = (gtk_widget_get_allocated_height(widget) - height) / 2;
    SetSourceColour(cr, colour);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

cairo_region_t* ShapeWithout(GdkPixbuf* image, Colour transparent, int width, int height) {
    const cairo_rectangle_int_t whole{0, 0, width, height};
    cairo_region_t* shape = cairo_region_create_rectangle(&whole);
    const int channels = gdk_pixbuf_get_n_channels(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    const guchar* pixels = gdk_pixbuf_read_pixels(image);
    // Only the part where image and control overlap is examined. With an image 20 wide on a
    // control 30 wide, columns 20 to 29 stay in the shape.
    for (int y = 0; y < std::min(height, gdk_pixbuf_get_height(image)); ++y) {
        for (int x = 0; x < std::min(width, gdk_pixbuf_get_width(image)); ++x) {
            // Rows may be padded, so they are stepped by the stride: with 3 channels and a stride
            // of 16, pixel (2, 1) starts at byte 22. Any alpha channel is left out of the
            // comparison.
            const guchar* p = pixels + y * stride + x * channels;
            if (p[0] == transparent.red && p[1] == transparent.green && p[2] == transparent.blue) {
                const cairo_rectangle_int_t pixel{x, y, 1, 1};
                cairo_region_subtract_rectangle(shape, &pixel);
            }
        }
    }
    return shape;
}

}  // namespace musicbox::gtk
