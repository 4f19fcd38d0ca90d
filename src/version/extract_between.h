// Cutting the text that lies between two markers out of a page.
#pragma once

#include <cstdint>

#include "text/text.h"

namespace musicbox {

// "#引号": stands for one double quote in a marker.
inline constexpr char QuotePlaceholder[] = "#\xD2\xFD\xBA\xC5";

// Replaces every "#引号" in `marker` by a double quote (stepping over double-byte
// characters, case respected); leaves the marker alone when it holds none.
void RewriteQuotePlaceholder(Text& marker);

// Returns the bytes between the first `startMarker` found from `startPosition` and the
// first `endMarker` found after it, searching the remainder from the same start position.
// Both markers have their placeholders rewritten first, in the caller's variables.
// Empty when either marker is not found. An empty marker matches at the start position.
Text ExtractBetween(const Text& text, Text& startMarker, Text& endMarker,
                    std::int32_t startPosition, bool caseSensitive);

}  // namespace musicbox
