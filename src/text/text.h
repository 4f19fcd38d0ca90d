// Texts of the program: byte strings in the system code page (GBK), NUL-terminated.
//
// A text never holds a NUL byte: building one from bytes keeps everything before the
// first NUL, as the system's own strings do. Positions are 1-based byte positions and a
// search that finds nothing yields -1. Every search steps one character at a time: a byte
// of 0x80 or above together with the byte after it is one double-byte character, so the
// second byte of such a character never begins a match.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace musicbox {

// Raw bytes, as the HTTP client returns them and the icon file holds them; may hold NUL.
using Bytes = std::string;

class Text {
public:
    Text() = default;
    Text(std::string bytes);       // NOLINT: converts from bytes on purpose
    Text(std::string_view bytes);  // NOLINT
    Text(const char* bytes);       // NOLINT

    const std::string& bytes() const { return bytes_; }
    operator const std::string&() const { return bytes_; }  // NOLINT
    std::string_view view() const { return bytes_; }
    const char* c_str() const { return bytes_.c_str(); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }

    friend bool operator==(const Text&, const Text&) = default;
    friend Text operator+(const Text& a, const Text& b) { return Text(a.bytes_ + b.bytes_); }

private:
    std::string bytes_;
};

// True when the byte starts a double-byte character (given a byte follows it).
inline bool IsLeadByte(unsigned char byte) { return byte >= 0x80; }

// Searches `text` for `pattern` from the 1-based `startPosition` (values below 1 count as
// 1), stepping over double-byte characters, folding only the ASCII letters when
// `ignoreCase` is set. Returns the 1-based position in the whole text, or -1.
// Runs in time linear in the length of the text whatever the pattern.
long FindText(std::string_view text, std::string_view pattern, long startPosition, bool ignoreCase);

// Replaces every occurrence of `pattern` by `replacement`, left to right from the first
// byte, without overlap, case respected, stepping over double-byte characters; a replaced
// occurrence is not searched again. An empty pattern leaves the text unchanged.
Text ReplaceAll(const Text& text, std::string_view pattern, std::string_view replacement);

}  // namespace musicbox
