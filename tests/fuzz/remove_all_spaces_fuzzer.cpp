// RemoveAllSpaces against the reference.
#include <cstdlib>

#include "app/remove_all_spaces.h"
#include "reference_text.h"

using namespace musicbox;

// Runs the input, cut at its first NUL, through both space removers and aborts when the results
// differ.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text =
        reference::AsText(std::string(reinterpret_cast<const char*>(data), size));
    if (RemoveAllSpaces(text).bytes() != reference::RemoveAllSpaces(text)) std::abort();
    return 0;
}
