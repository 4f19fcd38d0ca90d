# Writes the bytes of INPUT as the body of musicbox::ProgramIconFile() into OUTPUT.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT}
"// Generated from resources/program_icon.ico; do not edit.
#include \"resources/program_icon.h\"

namespace musicbox {
namespace {
const char IconFile[] = {${bytes}};
}  // namespace

const Bytes& ProgramIconFile() {
    static const Bytes bytes(IconFile, sizeof IconFile);
    return bytes;
}

}  // namespace musicbox
")
