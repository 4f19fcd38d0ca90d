#include "text/text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace musicbox {

Text::Text(std::string bytes) : bytes_(std::move(bytes)) {
    // A text ends at its first NUL: whatever follows is not part of it.
    const std::size_t end = bytes_.find('\0');
    if (end != std::string::npos) bytes_.resize(end);
}

Text::Text(std::string_view bytes) : Text(std::string(bytes.substr(0, bytes.find('\0')))) {}

Text::Text(const char* bytes) : Text(std::string(bytes ? bytes : "")) {}

namespace {

unsigned char FoldAscii(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

bool HasAsciiLetter(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return FoldAscii(byte) >= 'a' && FoldAscii(byte) <= 'z';
    });
}

// Tells whether plain substring hits lie on character boundaries. A byte below 0x80 always
// ends a character (it is a character of its own or the second byte of one), so only the
// run of high bytes right before a hit needs looking at, and never further back than the
// last boundary known: hits come in increasing order, so every byte is looked at once.
class CharacterWalk {
public:
    CharacterWalk(std::string_view text, std::size_t start) : text_(text), known_(start) {}

    // True when `offset` (not before position()) begins a character; afterwards
    // position() is the first boundary after the bytes ruled out.
    bool ReachesBoundaryAt(std::size_t offset) {
        std::size_t runStart = offset;
        while (runStart > known_ && IsLeadByte(static_cast<unsigned char>(text_[runStart - 1]))) {
            --runStart;
        }
        // From runStart on, high bytes pair up into characters.
        const bool boundary = (offset - runStart) % 2 == 0;
        known_ = boundary ? offset : offset + 1;
        return boundary;
    }

    std::size_t position() const { return known_; }

private:
    std::string_view text_;
    std::size_t known_;  // a character boundary (or the start of the searched region)
};

// Knuth-Morris-Pratt over optionally case-folded bytes: linear in the text however the
// pattern repeats itself, and it keeps its state across hits that turn out to be false.
class FoldingSearcher {
public:
    FoldingSearcher(std::string_view pattern, bool fold) : fold_(fold), failure_(pattern.size()) {
        pattern_.reserve(pattern.size());
        for (char c : pattern) pattern_.push_back(Fold(static_cast<unsigned char>(c)));
        std::size_t k = 0;
        for (std::size_t i = 1; i < pattern_.size(); ++i) {
            while (k > 0 && pattern_[i] != pattern_[k]) k = failure_[k - 1];
            if (pattern_[i] == pattern_[k]) ++k;
            failure_[i] = k;
        }
    }

    // The first hit at or after `from` that lies on a character boundary, or npos.
    std::size_t FindOnBoundary(std::string_view text, std::size_t from, CharacterWalk& walk) const {
        const std::size_t m = pattern_.size();
        std::size_t matched = 0;
        for (std::size_t i = from; i < text.size(); ++i) {
            const unsigned char byte = Fold(static_cast<unsigned char>(text[i]));
            while (matched > 0 && byte != pattern_[matched]) matched = failure_[matched - 1];
            if (byte == pattern_[matched]) ++matched;
            if (matched == m) {
                const std::size_t hit = i + 1 - m;
                if (walk.ReachesBoundaryAt(hit)) return hit;
                matched = failure_[m - 1];
            }
        }
        return std::string_view::npos;
    }

private:
    unsigned char Fold(unsigned char byte) const { return fold_ ? FoldAscii(byte) : byte; }

    bool fold_;
    std::basic_string<unsigned char> pattern_;
    std::vector<std::size_t> failure_;
};

// The fast path: the C library's substring search finds each plain hit. Hits on second
// bytes are rare in real pages; should a text be built to produce many of them, the
// restarts would cost more than the progress they make, so past a budget the search goes
// on with the searcher above, which never restarts.
std::size_t FindExact(std::string_view text, std::string_view pattern, std::size_t start) {
    const std::size_t m = pattern.size();
    CharacterWalk walk(text, start);
    std::size_t restartCost = 0;
    while (walk.position() + m <= text.size()) {
        const std::size_t from = walk.position();
        const void* found = memmem(text.data() + from, text.size() - from, pattern.data(), m);
        if (found == nullptr) return std::string_view::npos;
        const auto hit = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        if (walk.ReachesBoundaryAt(hit)) return hit;
        restartCost += m;
        if (restartCost > 4 * (walk.position() - start) + 4 * m + 256) {
            return FoldingSearcher(pattern, false).FindOnBoundary(text, walk.position(), walk);
        }
    }
    return std::string_view::npos;
}

}  // namespace

long FindText(std::string_view text, std::string_view pattern, long startPosition,
              bool ignoreCase) {
    const std::size_t start = static_cast<std::size_t>(std::max(startPosition, 1L) - 1);
    if (start >= text.size()) return -1;
    if (pattern.empty()) return static_cast<long>(start) + 1;
    if (pattern.size() > text.size() - start) return -1;

    std::size_t hit;
    if (ignoreCase && HasAsciiLetter(pattern)) {
        CharacterWalk walk(text, start);
        hit = FoldingSearcher(pattern, true).FindOnBoundary(text, start, walk);
    } else {
        // Without letters in the pattern, folding cannot make two bytes equal.
        hit = FindExact(text, pattern, start);
    }
    return hit == std::string_view::npos ? -1 : static_cast<long>(hit) + 1;
}

Text ReplaceAll(const Text& text, std::string_view pattern, std::string_view replacement) {
    if (pattern.empty()) return text;
    const std::string_view source = text.view();
    std::string result;
    std::size_t cursor = 0;
    while (cursor < source.size()) {
        const long found = FindText(source, pattern, static_cast<long>(cursor) + 1, false);
        if (found < 0) break;
        const auto hit = static_cast<std::size_t>(found - 1);
        if (result.empty()) result.reserve(source.size());
        result.append(source.substr(cursor, hit - cursor));
        result.append(replacement);
        cursor = hit + pattern.size();
    }
    if (cursor == 0) return text;
    result.append(source.substr(std::min(cursor, source.size())));
    return Text(std::move(result));
}

}  // namespace musicbox
