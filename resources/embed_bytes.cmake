# Writes the bytes of INPUT as the body of musicbox::TrayIconImage() into OUTPUT.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT}
"// Generated from resources/program_icon.ico; do not edit.
#include \"tray/tray.h\"

namespace musicbox {
namespace {
const char IconFile[] = {${bytes}};
}  // namespace

const Bytes& TrayIconImage() {
    static const Bytes bytes(IconFile, sizeof IconFile);
    return bytes;
}

}  // namespace musicbox
")
