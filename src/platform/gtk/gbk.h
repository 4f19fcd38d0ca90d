// The toolkit speaks UTF-8; the program's texts are GBK bytes. Conversion happens here.
#pragma once

#include <string>

#include "text/text.h"

namespace musicbox::gtk {

// Bytes that are not valid GBK come out as '?', never as invalid UTF-8.
std::string ToUtf8(const Text& text);

}  // namespace musicbox::gtk
