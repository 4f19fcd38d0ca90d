/*
 * Checks the pictures that ItemPixmaps packs for a tray item, one for each entry of ItemIconSizes
 * and in that order. The packed variant is unpacked into plain structures and compared byte for
 * byte with pixels worked out separately. For the program icon those come from the drawings in the
 * compiled resources, which must be registered first; for another picture they are a plain colour.
 * A null picture must give an empty list.
 */
#include "platform/gtk/tray/item_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gtk/window/skin.h"
#include "resources/program_icon.h"

extern "C" void musicbox_skin_register_resource();  // compiled from resources/

namespace musicbox::gtk {
namespace {

// One unpacked entry: four bytes for each pixel, row after row with no padding between rows.
struct Pixmap {
    int width, height;
    std::vector<guchar> argb;
};

std::vector<Pixmap> Unpacked(GVariant* pixmaps) {
    std::vector<Pixmap> found;
    GVariantIter entries;
    g_variant_iter_init(&entries, pixmaps);
    int width = 0, height = 0;
    GVariant* bytes = nullptr;
    // The "@ay" hands out the byte array as a variant of its own, which has to be released on each
    // round. The pointer to its data is valid only until then, so the bytes are copied into the
    // vector first.
    while (g_variant_iter_next(&entries, "(ii@ay)", &width, &height, &bytes)) {
        gsize size = 0;
        const auto* data = static_cast<const guchar*>(g_variant_get_fixed_array(bytes, &size, 1));
        found.push_back({width, height, std::vector<guchar>(data, data + size)});
        g_variant_unref(bytes);
    }
    return found;
}

// What the protocol carries for a picture as it is: ARGB, network byte order.
std::vector<guchar> Argb(GdkPixbuf* picture) {
    std::vector<guchar> argb;
    // Rows in a pixbuf may be padded, so a row starts at a multiple of the stride and not of width
    // times channels.
    const int channels = gdk_pixbuf_get_n_channels(picture),
              stride = gdk_pixbuf_get_rowstride(picture);
    const guchar* pixels = gdk_pixbuf_read_pixels(picture);
    for (int y = 0; y < gdk_pixbuf_get_height(picture); ++y) {
        for (int x = 0; x < gdk_pixbuf_get_width(picture); ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            // A pixbuf stores alpha last, so 10, 20, 30, 40 becomes 40, 10, 20, 30. A picture with
            // three channels has no alpha and counts as opaque.
            argb.insert(argb.end(), {channels == 4 ? p[3] : guchar{255}, p[0], p[1], p[2]});
        }
    }
    return argb;
}

class ItemPictureTest : public testing::Test {
protected:
    // Runs once before the first test, because the lookups by resource path find nothing until the
    // resources are registered.
    static void SetUpTestSuite() { musicbox_skin_register_resource(); }
};

// Each size of the program icon is the one drawn for it, not the 32-pixel picture scaled.
TEST_F(ItemPictureTest, TheProgramIconComesDrawnAtEachSize) {
    GdkPixbuf* icon = PixbufFromBytes(ProgramIconFile());
    ASSERT_NE(icon, nullptr);
    // A new variant usually starts with a floating reference; sinking it makes this test the
    // owner, matched by the unref at the end.
    GVariant* pixmaps = g_variant_ref_sink(ItemPixmaps(icon));
    const std::vector<Pixmap> found = Unpacked(pixmaps);
    // Stops the test on a wrong count, since the loop uses the same index for both lists.
    ASSERT_EQ(found.size(), ItemIconSizes.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        const int size = ItemIconSizes[i];
        EXPECT_EQ(found[i].width, size);
        EXPECT_EQ(found[i].height, size);
        const std::string path = "/musicbox/icon/" + std::to_string(size) + ".png";
        GdkPixbuf* drawn = gdk_pixbuf_new_from_resource(path.c_str(), nullptr);
        ASSERT_NE(drawn, nullptr) << path;
        EXPECT_EQ(found[i].argb, Argb(drawn)) << size << " px";
        g_object_unref(drawn);
    }
    g_variant_unref(pixmaps);
    g_object_unref(icon);
}

// Another picture is scaled from its own size: a plain colour stays that colour.
TEST_F(ItemPictureTest, AnotherPictureIsScaledToEachSize) {
    GdkPixbuf* red = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 20, 20);
    // The fill colour is given as RGBA, so this is opaque red, which reads 255, 255, 0, 0 once
    // alpha comes first.
    gdk_pixbuf_fill(red, 0xff0000ff);
    GVariant* pixmaps = g_variant_ref_sink(ItemPixmaps(red));
    const std::vector<Pixmap> found = Unpacked(pixmaps);
    ASSERT_EQ(found.size(), ItemIconSizes.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        const auto size = static_cast<std::size_t>(ItemIconSizes[i]);
        std::vector<guchar> plain;
        for (std::size_t n = 0; n < size * size; ++n) plain.insert(plain.end(), {255, 255, 0, 0});
        EXPECT_EQ(found[i].argb, plain) << size << " px";
    }
    g_variant_unref(pixmaps);
    g_object_unref(red);
    GVariant* none = g_variant_ref_sink(ItemPixmaps(nullptr));
    EXPECT_EQ(g_variant_n_children(none), 0u);
    g_variant_unref(none);
}

}  // namespace
}  // namespace musicbox::gtk
