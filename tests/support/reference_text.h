// Obviously correct versions of the GBK text operations, written straight from their
// description: one character at a time, no shortcuts. Slow; for checking the real ones.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace musicbox::reference {

// Holds slow models of the text operations for the fuzzers to compare with. A byte from 0x80 up
// counts as the first of a two-byte character, and the scans step by that rule. ExtractBetween is
// built from Find and the placeholder rewriting, which uses Find and Replace; positions count from
// 1, and -1 means not found.
inline bool Lead(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Without a NUL, find gives npos and substr keeps the whole string.
inline std::string AsText(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

inline long Find(const std::string& text, const std::string& pattern, long start, bool ignoreCase) {
    auto fold = [&](char c) {
        const auto b = static_cast<unsigned char>(c);
        return ignoreCase && b >= 'A' && b <= 'Z' ? b + 32 : b;
    };
    std::size_t i = static_cast<std::size_t>(std::max(start, 1L) - 1);
    // Tested before the pattern is looked at, so even an empty pattern is not found in an empty
    // text.
    if (i >= text.size()) return -1;
    while (i < text.size() && text.size() - i >= pattern.size()) {
        bool equal = true;
        for (std::size_t k = 0; k < pattern.size() && equal; ++k)
            equal = fold(text[i + k]) == fold(pattern[k]);
        if (equal) return static_cast<long>(i) + 1;
        // Stepping over both bytes keeps a pattern from matching at a second byte: in D2 41 the
        // letter "A" (41) is not found.
        i += Lead(text[i]) ? 2 : 1;
    }
    return -1;
}

inline std::string Replace(const std::string& text, const std::string& pattern,
                           const std::string& with) {
    if (pattern.empty()) return text;
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, pattern.size(), pattern) == 0) {
            out += with;
            i += pattern.size();
        } else {
            // A lead byte that ends the text has no partner and is copied alone.
            const std::size_t step = Lead(text[i]) && i + 1 < text.size() ? 2 : 1;
            out += text.substr(i, step);
            i += step;
        }
    }
    return out;
}

inline void RewritePlaceholder(std::string& marker) {
    static const std::string placeholder = "#\xD2\xFD\xBA\xC5";
    if (Find(marker, placeholder, 1, false) >= 0) marker = Replace(marker, placeholder, "\"");
}

inline std::string ExtractBetween(const std::string& text, std::string& start, std::string& end,
                                  std::int32_t position, bool caseSensitive) {
    RewritePlaceholder(start);
    RewritePlaceholder(end);
    const long p1 = Find(text, start, position, !caseSensitive);
    if (p1 < 0) return "";
    // The bytes left after the start marker: for 9 bytes with a 1-byte marker at 3, 9 - 3 - 1 + 1
    // = 6.
    const long count = static_cast<long>(text.size()) - p1 - static_cast<long>(start.size()) + 1;
    const std::string rest =
        count <= 0 ? "" : text.substr(text.size() - static_cast<std::size_t>(count));
    const long p2 = Find(rest, end, position, !caseSensitive);
    if (p2 < 0) return "";
    return rest.substr(0, static_cast<std::size_t>(p2 - 1));
}

inline std::string RemoveAllSpaces(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (!Lead(text[i])) {
            if (text[i] != ' ') out += text[i];
            ++i;
        } else if (i + 1 < text.size()) {
            // A1 A1 is the full-width space in GBK; compared as a pair, so an A1 inside another
            // character stays.
            if (!(text[i] == '\xA1' && text[i + 1] == '\xA1')) out += text.substr(i, 2);
            i += 2;
        } else {
            ++i;  // a lead byte that ends the text
        }
    }
    return out;
}

}  // namespace musicbox::reference
