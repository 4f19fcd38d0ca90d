// GBK text operations: the stepping search, replacement, marker extraction, space removal.
#include "text/text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/remove_all_spaces.h"
#include "frame/texts.h"
#include "reference_text.h"
#include "version/extract_between.h"

namespace musicbox {
namespace {

// The count becomes unsigned, so a negative one would ask for an enormous string and throw.
std::string Carets(int count) { return std::string(static_cast<std::size_t>(count), '^'); }

TEST(TextTest, BuildingFromBytesStopsAtTheFirstNul) {
    // The length is given because a string made from the bare literal would already end at the
    // NUL, and the cut would not be Text's own.
    EXPECT_EQ(Text(std::string("ab\0cd", 5)).bytes(), "ab");
    EXPECT_EQ(Text(std::string("\0x", 2)).size(), 0u);
    const std::string back = Text("V 4.2");
    EXPECT_EQ(back, "V 4.2");
}

TEST(FindTextTest, StepsOverDoubleByteCharacters) {
    struct Case {
        const char* name;
        std::string text, pattern;
        // Positions count bytes from 1, here and in the expected result, where -1 means not found.
        long start;
        bool ignoreCase;
        long expected;
    };
    // In "\x81^x^" the lead byte at 1 takes the caret at 2 as its second byte and x stands at 3,
    // so the first caret that can match is at 4. The literals with \xB0 are split before the
    // letter because A and a are hex digits and would be read as part of the escape.
    const Case cases[] = {
        {"plain hit", "abcabc", "ca", 1, false, 3},
        {"second byte never starts a match", "\xB0\xA1", "\xA1", 1, false, -1},
        {"caret as a second byte", "\x81^x^", "^", 1, false, 4},
        {"region may start inside a character", "\xB0\xA1", "\xA1", 2, false, 2},
        {"folding applies to second bytes too",
         "\xB0"
         "A",
         "\xB0"
         "a",
         1, true, 1},
        {"no folding without ignore case",
         "\xB0"
         "A",
         "\xB0"
         "a",
         1, false, -1},
        {"only ASCII letters fold", "\xC1", "\xE1", 1, true, -1},
        {"lead byte at the very end", "ab\xB0", "\xB0", 1, false, 3},
        {"start below one counts as one", "abc", "a", -7, false, 1},
        {"start beyond the text", "abc", "a", 4, false, -1},
        {"pattern longer than the rest", "abc", "bcd", 1, false, -1},
        {"position counts from the whole text", "aXbX", "X", 3, false, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindText(c.text, c.pattern, c.start, c.ignoreCase), c.expected) << c.name;
        // The reference has to pass the same table, since the random test below takes its answers
        // as the measure.
        EXPECT_EQ(reference::Find(c.text, c.pattern, c.start, c.ignoreCase), c.expected) << c.name;
    }
}

// The fast search must agree with the character-by-character one on any input,
// including texts built to produce many hits on second bytes.
TEST(FindTextTest, AgreesWithTheStepByStepSearch) {
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(20261215);
    // Letters at both ends of the alphabet and the bytes just outside them, which must not
    // fold, among a caret, a quote and high bytes.
    const std::string_view alphabet = "^aAbzZ@[\\`{\x81\xA1\"";
    // With so few different bytes, short patterns hit often, and a text may well end on a lead
    // byte.
    auto pick = [&](int length) {
        std::string s;
        for (int i = 0; i < length; ++i) s.push_back(alphabet[random() % alphabet.size()]);
        return s;
    };
    for (int round = 0; round < 4000; ++round) {
        const std::string text = pick(static_cast<int>(random() % 40));
        // One to four bytes, so the pattern is never empty, while the text may be empty or shorter
        // than the pattern.
        const std::string pattern = pick(1 + static_cast<int>(random() % 4));
        // Gives -1 to 4. The cast comes before the subtraction, as the generator's type is
        // unsigned and 0 - 1 would wrap.
        const long start = static_cast<long>(random() % 6) - 1;
        const bool ignoreCase = random() % 2 == 0;
        // ASSERT ends the test at the first difference instead of reporting thousands.
        ASSERT_EQ(FindText(text, pattern, start, ignoreCase),
                  reference::Find(text, pattern, start, ignoreCase))
            << "text " << text << " pattern " << pattern << " start " << start;
    }

    // Byte by byte, the 21-byte pattern fits at nearly each of the 5000 carets, yet all of these
    // are second bytes, so no fit counts.
    std::string falseHits;
    for (int i = 0; i < 5000; ++i) falseHits += "\x81^";
    std::string pattern;
    for (int i = 0; i < 10; ++i) pattern += "^\x81";
    pattern += "^";
    // The first tail adds a lone caret at 10001 and then the pattern, so the one real hit is at
    // 10002. The second tail leaves nothing to find.
    for (const std::string& tail : {std::string("^") + pattern, std::string("x")}) {
        const std::string text = falseHits + tail;
        EXPECT_EQ(FindText(text, pattern, 1, false), reference::Find(text, pattern, 1, false));
    }
}

TEST(ReplaceAllTest, RemovesParagraphJoinsInOnePass) {
    EXPECT_EQ(std::string_view(ParagraphJoin), "</p><p>");  // the fuzzer writes it out too
    struct Case {
        const char* name;
        std::string text, expected;
    };
    // In "</p></p><p><p>" the inner join goes and the outer halves meet as a new "</p><p>", which
    // stays because the result is not searched again. After \x81 the "<" is a second byte, so no
    // join begins there.
    const Case cases[] = {
        {"joins around the notice", "</p><p>V4.3</p><p>", "V4.3"},
        {"a join made by the removal stays", "</p></p><p><p>", "</p><p>"},
        {"capital letters stay", "</P><P>V</p><p>", "</P><P>V"},
        {"a join starting on a second byte stays", "\x81</p><p>x", "\x81</p><p>x"},
        {"nothing to remove", "V4.3", "V4.3"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplaceAll(c.text, ParagraphJoin, "").bytes(), c.expected) << c.name;
    }
}

TEST(ExtractBetweenTest, CutsTheNoticeBetweenCaretRuns) {
    struct Case {
        const char* name;
        std::string text, expected;
    };
    // A marker is 147 carets. In a run of 150 the start marker takes the first 147 and the other 3
    // belong to the notice, hence "^^^X". A run of 293 is one short of two markers, while 294
    // holds both with nothing between. Were the caret after \x81 counted as part of the run, the
    // result would be "^V" instead of "V".
    const Case cases[] = {
        {"two markers", "ab" + Carets(147) + "V4.3" + Carets(147) + "cd", "V4.3"},
        {"no run of 147 carets", "ab" + Carets(146) + "V4.3" + Carets(146), ""},
        {"a single run of 147", "ab" + Carets(147) + "V4.3", ""},
        {"a single run of 293", "ab" + Carets(293) + "V4.3", ""},
        {"surplus carets of the first run", Carets(150) + "X" + Carets(147), "^^^X"},
        {"a longer second run", "ab" + Carets(147) + "V4.3" + Carets(200) + "cd", "V4.3"},
        {"294 carets hold both markers", "a" + Carets(294) + "b", ""},
        {"second byte 0x5E before the run", "\x81^" + Carets(147) + "V" + Carets(147), "V"},
        {"markers right after each other", "x" + Carets(147) + Carets(147) + "y", ""},
        {"a NUL ends the text", std::string("a\0", 2) + Carets(147) + "V" + Carets(147), ""},
    };
    for (const Case& c : cases) {
        // Made anew for each case, because ExtractBetween may rewrite the markers it is given.
        Text start = std::string(Carets(147));
        Text end = std::string(Carets(147));
        EXPECT_EQ(ExtractBetween(Text(c.text), start, end, 0, false).bytes(), c.expected) << c.name;
    }
}

TEST(ExtractBetweenTest, StartPositionAppliesToBothSearches) {
    struct Case {
        std::string text, start, end;
        std::int32_t position;
        // The opposite sense of FindText's ignoreCase.
        bool caseSensitive;
        std::string expected;
    };
    // In "xx<a>b>" from 3, the start marker is found at 3 and leaves "a>b>". Position 3 holds
    // there too, so the ">" in second place is passed over and the fourth ends the result: "a>b".
    // Positions below 1 act as 1, which gives "a".
    const Case cases[] = {
        {"xx<a>b>", "<", ">", 3, false, "a>b"},   {"xx<a>b>", "<", ">", 0, false, "a"},
        {"xx<a>b>", "<", ">", -4, false, "a"},    {"xx<a>b>", "<", ">", 8, false, ""},
        {"a>b<c", "<", ">", 1, false, ""},  // the end marker only before the start marker
        {"abc123y", "ABC", "Y", 1, false, "123"}, {"abc123y", "ABC", "Y", 1, true, ""},
    };
    for (const Case& c : cases) {
        Text start = c.start, end = c.end;
        EXPECT_EQ(ExtractBetween(c.text, start, end, c.position, c.caseSensitive).bytes(),
                  c.expected)
            << c.text << " from " << c.position;
    }
}

TEST(ExtractBetweenTest, QuotePlaceholderIsRewrittenInTheCallersMarkers) {
    // Starts from a std::string so that + joins text.
    Text start = std::string("a") + QuotePlaceholder + "b";
    Text end = std::string(QuotePlaceholder) + "x" + QuotePlaceholder;
    // The text holds real quotes, so the markers can match only once their placeholders have been
    // replaced; the checks below see that change in the caller's own variables.
    EXPECT_EQ(ExtractBetween("za\"bNOTE\"x\"z", start, end, 1, true).bytes(), "NOTE");
    EXPECT_EQ(start.bytes(), "a\"b");
    EXPECT_EQ(end.bytes(), "\"x\"");

    Text unchanged = "#\xD2\xFD";  // "#引" alone is no placeholder
    Text missing = "q";
    EXPECT_EQ(ExtractBetween("abc", unchanged, missing, 1, true).bytes(), "");
    EXPECT_EQ(unchanged.bytes(), "#\xD2\xFD");
}

TEST(RemoveAllSpacesTest, DropsAsciiAndIdeographicSpacesPerCharacter) {
    struct Case {
        const char* name;
        std::string text, expected;
    };
    // Characters are taken whole: B0 A1 A1 B0 is the pair B0 A1 and the pair A1 B0, so the A1 A1
    // across their border is no ideographic space. A lead byte at the end has no partner and is
    // left out of the result.
    const Case cases[] = {
        {"ASCII spaces anywhere", "  a b  c ", "abc"},
        {"ideographic space between characters", "\xD2\xF4\xA1\xA1\xC0\xD6", "\xD2\xF4\xC0\xD6"},
        {"a tab and a line break stay", "a\tb\n", "a\tb\n"},
        {"inner bytes 0xA1 0xA1 of two characters stay", "\xB0\xA1\xA1\xB0", "\xB0\xA1\xA1\xB0"},
        {"a lead byte at the end is dropped", "ab\xB0", "ab"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(RemoveAllSpaces(c.text).bytes(), c.expected) << c.name;
}

}  // namespace
}  // namespace musicbox
