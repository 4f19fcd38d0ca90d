/*
 * Walks the text by character, one byte or a lead byte with its second, so that spaces are only
 * matched on character boundaries.
 */
#include "app/remove_all_spaces.h"

namespace musicbox {

Text RemoveAllSpaces(const Text& text) {
    const std::string& bytes = text.bytes();
    std::string result;
    result.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (!IsLeadByte(byte)) {
            if (byte != ' ') result.push_back(bytes[i]);
            ++i;
            continue;
        }
        // Without this break, append would clamp to the single byte left and keep it.
        if (i + 1 == bytes.size()) break;  // a lead byte without its second byte
        // In B0 A1 A1 B0 the pairs tested are B0 A1 and A1 B0, so both are kept.
        const bool ideographicSpace =
            byte == 0xA1 && static_cast<unsigned char>(bytes[i + 1]) == 0xA1;
        if (!ideographicSpace) result.append(bytes, i, 2);
        i += 2;
    }
    return Text(std::move(result));
}

}  // namespace musicbox
