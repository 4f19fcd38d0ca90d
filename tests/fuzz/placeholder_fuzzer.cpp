// The "#引号" placeholder rewriting against the reference.
#include <cstdlib>

#include "reference_text.h"
#include "version/extract_between.h"

using namespace musicbox;

// Gives the input, cut at its first NUL, to both rewriters as one whole marker and aborts when
// their results differ in any byte.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string expected =
        reference::AsText(std::string(reinterpret_cast<const char*>(data), size));
    Text marker = expected;
    RewriteQuotePlaceholder(marker);
    reference::RewritePlaceholder(expected);
    if (marker.bytes() != expected) std::abort();
    return 0;
}
