/*
 * Finds the theme icon that stands for the program and turns a picture into the list of pixmaps a
 * tray item offers. ItemPixmaps first compares the picture with the compiled-in drawing of the
 * same size; on a match it takes the drawing made for each size, otherwise it scales the picture,
 * and AddPixmap packs each result. The comparison needs the icon resources registered beforehand,
 * or the program's own icon is scaled like any other.
 */
#include "platform/gtk/tray/item_picture.h"

#include <gtk/gtk.h>

#include <cstring>
#include <string>

#include "frame/texts.h"

namespace musicbox::gtk {
namespace {

// The theme names the program's icon by its application id, as its desktop entry does.
constexpr const char* IconName = ApplicationId;

// The program icon as drawn for `size`, from the compiled-in resources (registered with
// the skin); null when there is none.
GdkPixbuf* DrawnIcon(int size) {
    const std::string path = "/musicbox/icon/" + std::to_string(size) + ".png";
    return gdk_pixbuf_new_from_resource(path.c_str(), nullptr);
}

bool SamePixels(GdkPixbuf* a, GdkPixbuf* b) {
    const int width = gdk_pixbuf_get_width(a), height = gdk_pixbuf_get_height(a);
    if (width != gdk_pixbuf_get_width(b) || height != gdk_pixbuf_get_height(b)) return false;
    if (gdk_pixbuf_get_n_channels(a) != gdk_pixbuf_get_n_channels(b)) return false;
    // Only the pixel bytes of a row are compared, as the two pictures may differ in stride and in
    // the padding at the row's end: 48 pixels of 4 channels give 192 bytes.
    const int row = width * gdk_pixbuf_get_n_channels(a);
    const guchar* pa = gdk_pixbuf_read_pixels(a);
    const guchar* pb = gdk_pixbuf_read_pixels(b);
    for (int y = 0; y < height; ++y) {
        if (std::memcmp(pa + y * gdk_pixbuf_get_rowstride(a), pb + y * gdk_pixbuf_get_rowstride(b),
                        static_cast<std::size_t>(row)) != 0)
            return false;
    }
    return true;
}

// Whether `icon` is the program icon: the same pixels as the one drawn at its size.
bool IsProgramIcon(GdkPixbuf* icon) {
    if (gdk_pixbuf_get_width(icon) != gdk_pixbuf_get_height(icon)) return false;
    GdkPixbuf* drawn = DrawnIcon(gdk_pixbuf_get_width(icon));
    const bool same = drawn != nullptr && SamePixels(icon, drawn);
    if (drawn != nullptr) g_object_unref(drawn);
    return same;
}

// Moves alpha to the front and drops the row padding: RGBA 10, 20, 30, 40 becomes 40, 10, 20, 30.
// A picture without an alpha channel gets 255, fully opaque.
void AddPixmap(GVariantBuilder* pixmaps, GdkPixbuf* icon) {
    const int width = gdk_pixbuf_get_width(icon), height = gdk_pixbuf_get_height(icon);
    const int channels = gdk_pixbuf_get_n_channels(icon), stride = gdk_pixbuf_get_rowstride(icon);
    const guchar* pixels = gdk_pixbuf_read_pixels(icon);
    GByteArray* argb = g_byte_array_sized_new(static_cast<guint>(width * height * 4));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            const guchar pixel[4] = {channels == 4 ? p[3] : guchar{255}, p[0], p[1], p[2]};
            g_byte_array_append(argb, pixel, 4);
        }
    }
    GBytes* bytes = g_byte_array_free_to_bytes(argb);
    g_variant_builder_add(pixmaps, "(ii@ay)", width, height,
                          g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes, TRUE));
    // The variant holds its own reference to the bytes, so this one can go.
    g_bytes_unref(bytes);
}

}  // namespace

// On the user-interface thread (the default icon theme).
ThemeIcon ProgramThemeIcon() {
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), IconName)) return {IconName, ""};
    gchar* program = g_file_read_link("/proc/self/exe", nullptr);
    if (program == nullptr) return {};
    gchar* folder = g_path_get_dirname(program);
    gchar* themes = g_build_filename(folder, "icons", nullptr);
    const std::string file = std::string(IconName) + ".png";
    gchar* icon = g_build_filename(themes, "hicolor", "48x48", "apps", file.c_str(), nullptr);
    ThemeIcon found;
    // The path returned is the folder above hicolor, which a panel can search as a theme folder: a
    // program at /build/app gives /build/icons. It is copied into the string here, before g_free
    // releases it.
    if (g_file_test(icon, G_FILE_TEST_IS_REGULAR)) found = {IconName, themes};
    g_free(icon);
    g_free(themes);
    g_free(folder);
    g_free(program);
    return found;
}

GVariant* ItemPixmaps(GdkPixbuf* icon) {
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    if (icon == nullptr) return g_variant_builder_end(&pixmaps);
    const bool drawn = IsProgramIcon(icon);
    for (int size : ItemIconSizes) {
        GdkPixbuf* sized = drawn ? DrawnIcon(size) : nullptr;
        // Reached for a foreign picture, and also for the program icon when no drawing exists at
        // this size.
        if (sized == nullptr) {
            // An exact fit is shared with an added reference, so the unref below is right for all
            // three sources.
            sized = gdk_pixbuf_get_width(icon) == size && gdk_pixbuf_get_height(icon) == size
                        ? GDK_PIXBUF(g_object_ref(icon))
                        : gdk_pixbuf_scale_simple(icon, size, size, GDK_INTERP_HYPER);
        }
        AddPixmap(&pixmaps, sized);
        g_object_unref(sized);
    }
    return g_variant_builder_end(&pixmaps);
}

}  // namespace musicbox::gtk
