#pragma once

#include "text/text.h"

namespace musicbox {

// A copy of `text` without its ASCII spaces and ideographic spaces (0xA1 0xA1), wherever
// they stand. Scanned one character at a time, so a pair of double-byte characters whose
// inner bytes happen to be 0xA1 0xA1 stays whole; a lead byte that ends the text is dropped.
Text RemoveAllSpaces(const Text& text);

}  // namespace musicbox
