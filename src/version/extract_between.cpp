/*
 * Cuts a stretch of text from between two markers, after turning the placeholder in each marker
 * into a double quote.
 */
#include "version/extract_between.h"

namespace musicbox {

void RewriteQuotePlaceholder(Text& marker) {
    if (FindText(marker.view(), QuotePlaceholder, 1, false) < 0) return;
    marker = ReplaceAll(marker, QuotePlaceholder, "\"");
}

Text ExtractBetween(const Text& text, Text& startMarker, Text& endMarker,
                    std::int32_t startPosition, bool caseSensitive) {
    RewriteQuotePlaceholder(startMarker);
    RewriteQuotePlaceholder(endMarker);

    const bool ignoreCase = !caseSensitive;
    const long start = FindText(text.view(), startMarker.view(), startPosition, ignoreCase);
    if (start < 0) return {};

    // The remainder: everything after the first occurrence of the start marker.
    const std::string_view remainder =
        text.view().substr(static_cast<std::size_t>(start - 1) + startMarker.size());
    const long end = FindText(remainder, endMarker.view(), startPosition, ignoreCase);
    if (end < 0) return {};
    // Positions count from 1: in "xx[abc]yy" the marker "[" is at 3, the remainder is "abc]yy",
    // "]" is at 4 in it, and 4 - 1 = 3 bytes are kept.
    return Text(remainder.substr(0, static_cast<std::size_t>(end - 1)));
}

}  // namespace musicbox
