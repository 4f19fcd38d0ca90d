// The removal of "</p><p>" (and replacement in general) against the reference.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "reference_text.h"
#include "text/text.h"

using namespace musicbox;

// The join that the notice loses, written out: the fuzz build has the text floor alone.
constexpr char ParagraphJoin[] = "</p><p>";

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool anyPattern = input.ConsumeBool();
    const std::string pattern =
        anyPattern ? reference::AsText(input.ConsumeRandomLengthString(8)) : ParagraphJoin;
    const std::string with =
        anyPattern ? reference::AsText(input.ConsumeRandomLengthString(4)) : "";
    const std::string text = reference::AsText(input.ConsumeRemainingBytesAsString());
    if (ReplaceAll(text, pattern, with).bytes() != reference::Replace(text, pattern, with))
        std::abort();
    return 0;
}
