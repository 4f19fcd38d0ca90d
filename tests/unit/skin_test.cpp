// The program icon as the tray and the window take it: a one-image 32 x 32 icon file.
#include <gtest/gtest.h>

#include "tray/tray.h"

namespace musicbox {
namespace {

TEST(SkinTest, TheTrayIconIsA4286ByteIconFile) {
    const Bytes& icon = TrayIconImage();
    ASSERT_EQ(icon.size(), 4286u);
    const unsigned char header[22] = {0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x20, 0x20,
                                      0x00, 0x00, 0x01, 0x00, 0x20, 0x00, 0xA8, 0x10,
                                      0x00, 0x00, 0x16, 0x00, 0x00, 0x00};
    EXPECT_EQ(icon.substr(0, 22), std::string(reinterpret_cast<const char*>(header), 22));
    // The bitmap header: size 40, 32 wide, 64 high (colour and mask rows), 1 plane, 32 bits.
    auto word = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(icon[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(icon[at + 1])) << 8;
    };
    EXPECT_EQ(word(22), 40u);
    EXPECT_EQ(word(26), 32u);
    EXPECT_EQ(word(30), 64u);
    EXPECT_EQ(word(34), 1u);
    EXPECT_EQ(word(36), 32u);
    // The corners lie outside the round button: fully transparent, and set in the mask.
    EXPECT_EQ(icon[62 + 3], '\0');                       // bottom-left pixel's alpha
    EXPECT_EQ(icon[4158] & 0x80, 0x80);                  // its mask bit
    EXPECT_NE(icon[62 + (16 * 32 + 16) * 4 + 3], '\0');  // the middle is opaque
}

}  // namespace
}  // namespace musicbox
