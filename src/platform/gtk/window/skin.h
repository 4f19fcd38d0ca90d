// The skin: the button images and the black strip compiled in from resources/skin, the
// captions' font, and how each kind of drawn control paints itself.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <string>

#include "frame/form.h"
#include "text/text.h"

namespace musicbox::gtk {

// A picture from the bytes of an image file (PNG, ICO, …); null when they are not one.
// The caller owns the reference.
GdkPixbuf* PixbufFromBytes(const Bytes& bytes);

// What a drawn control shows at the moment it is painted, from the model and the pointer.
struct DrawnState {
    bool hovering = false;
    bool pressed = false;  // the left button is held on it
    std::string textUtf8;
    Colour textColour;
};

class Skin {
public:
    Skin();
    ~Skin();
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    // Paints a control of the form into its widget's area; returns the picture it drew,
    // if any.
    GdkPixbuf* Draw(const FormControl& row, const DrawnState& state, GtkWidget* widget,
                    cairo_t* cr);

private:
    // A picture button's current image: normal, hover (the pointer over it, the button not
    // held) or pressed (held with the pointer over it).
    GdkPixbuf* ButtonImage(ButtonImageSet set, const DrawnState& state) const;

    enum Role { Normal, Hover, Pressed, RoleCount };
    static constexpr int ImageSetCount = 5;

    GdkPixbuf* DrawButton(const FormControl&, const DrawnState&, GtkWidget*, cairo_t*);
    GdkPixbuf* DrawPictureBox(const FormControl&, const DrawnState&, GtkWidget*, cairo_t*);
    GdkPixbuf* DrawTextBox(const FormControl&, const DrawnState&, GtkWidget*, cairo_t*);
    void DrawCaption(GtkWidget* widget, cairo_t* cr, const std::string& utf8, Colour colour,
                     bool centred) const;

    std::array<std::array<GdkPixbuf*, RoleCount>, ImageSetCount> buttonImages_{};
    GdkPixbuf* blackStrip_ = nullptr;
    PangoFontDescription* captionFont_ = nullptr;
};

// A button with a transparent colour takes as its shape its rectangle less every pixel of
// exactly that colour in the image it shows. The caller owns the region.
cairo_region_t* ShapeWithout(GdkPixbuf* image, Colour transparent, int width, int height);

}  // namespace musicbox::gtk
