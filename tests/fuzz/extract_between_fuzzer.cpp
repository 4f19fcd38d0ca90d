// ExtractBetween against the step-by-step reference: random text, markers (placeholders
// included), start positions and both case modes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "reference_text.h"
#include "version/extract_between.h"

using namespace musicbox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool caseSensitive = input.ConsumeBool();
    const auto position = input.ConsumeIntegralInRange<std::int32_t>(-3, 40);
    std::string start = reference::AsText(input.ConsumeRandomLengthString(16));
    std::string end = reference::AsText(input.ConsumeRandomLengthString(16));
    if (start.empty() || end.empty()) return 0;  // the one caller never passes an empty marker
    const std::string text = reference::AsText(input.ConsumeRemainingBytesAsString());

    Text startMarker = start, endMarker = end;
    const Text result = ExtractBetween(text, startMarker, endMarker, position, caseSensitive);
    const std::string expected =
        reference::ExtractBetween(text, start, end, position, caseSensitive);
    if (result.bytes() != expected || startMarker.bytes() != start || endMarker.bytes() != end)
        std::abort();
    return 0;
}
