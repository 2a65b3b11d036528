/*
 * Checks CompilePattern, Pattern::Matches and FoldAccentedCapitals with two tables and a few
 * single tests. Rows that must compile go to PatternMatch, which compiles the expression and
 * compares one Matches answer; rows that must be refused go to PatternRefused, which wants no
 * pattern and the listed fault. The single tests take on zero bytes, the end of a view, moved
 * patterns and the folding of capitals. Patterns are compiled afresh within each test, so no state
 * passes from one case to another.
 */
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pattern.h"

namespace mottario::platform {
namespace {

using namespace std::string_view_literals;

// The views point at string literals, which outlive the tests; a row built from a temporary string
// would leave them dangling.
struct MatchCase {
  const char* name;
  std::string_view expression;
  // When set, accented letters match across case too: CITTÀ finds "città", while "citta" still
  // does not.
  bool ignoreCase;
  // A line break in it is an ordinary character: "piano.va" spans one, and ^ and $ hold only at
  // the ends of the whole text.
  std::string_view text;
  bool matches;
};

// What the extended syntax means over a saying: its lines joined by line breaks, in UTF-8.
const MatchCase kMatchCases[] = {
    {"Literal", "vino", false, "In vino veritas", true},
    {"LiteralAbsent", "acqua", false, "In vino veritas", false},
    {"Alternation", "acqua|vino", false, "In vino veritas", true},
    {"AlternationNeither", "acqua|birra", false, "In vino veritas", false},
    {"GroupRepeated", "^(ah)+!$", false, "ahahah!", true},
    {"GroupBrokenRepeat", "^(ah)+!$", false, "ahaah!", false},
    {"Counted", "^o{3}$", false, "ooo", true},
    {"CountedTooMany", "^o{3}$", false, "oooo", false},
    {"OptionalAndPlus", "colou?r+s", false, "colorrs", true},
    {"BracketClass", "[[:digit:]]{4}", false, "Nel 1492 ...", true},
    {"NegatedBracket", "^[^x]*$", false, "senza ics", true},
    {"BackReference", "(ba)\\1", false, "babau", true},
    {"AnchorAtSayingStart", "^Chi", false, "Chi va piano\nva sano", true},
    {"AnchorNotAtLineStart", "^va", false, "Chi va piano\nva sano", false},
    {"DollarAtSayingEnd", "sano$", false, "Chi va piano\nva sano", true},
    {"DollarNotAtLineEnd", "piano$", false, "Chi va piano\nva sano", false},
    {"DotTakesALineBreak", "piano.va", false, "Chi va piano\nva sano", true},
    {"CaseKept", "CHI", false, "Chi va piano", false},
    {"CaseIgnored", "CHI", true, "Chi va piano", true},
    {"CaseIgnoredInBrackets", "[A-C]hi", true, "chi", true},
    {"AccentLiteral", "citt\xC3\xA0", false, "la citt\xC3\xA0 eterna", true},
    {"AccentOtherCaseKept", "CITT\xC3\x80", false, "la citt\xC3\xA0 eterna", false},
    {"AccentOtherCaseIgnored", "CITT\xC3\x80", true, "la citt\xC3\xA0 eterna", true},
    {"AccentSmallPatternCapitalText", "perch\xC3\xA9", true, "PERCH\xC3\x89?", true},
    {"GreekIgnored", "\xCE\xA3", true, "\xCF\x83", true},
    {"AccentIsNotItsBaseLetter", "citta", true, "la citt\xC3\xA0 eterna", false},
    {"EmptyTextEmptyPattern", "^$", false, "", true},
    {"EmptyTextLiteral", "a", false, "", false},
};

class PatternMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(PatternMatch, MatchesAsTheSyntaxSays) {
  const MatchCase& c = GetParam();
  PatternCompilation compiled = CompilePattern(c.expression, c.ignoreCase);
  // Stops the case here on failure, because the lines below dereference the optional.
  ASSERT_TRUE(compiled.pattern.has_value()) << static_cast<int>(compiled.fault);
  EXPECT_EQ(compiled.fault, PatternFault::None);
  // A match may lie anywhere in the text, so a row about the whole text needs both anchors: "o{3}"
  // alone would be found in "oooo", "^o{3}$" is not.
  EXPECT_EQ(compiled.pattern->Matches(c.text), c.matches);
}

// The row's name becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Syntax, PatternMatch, ::testing::ValuesIn(kMatchCases),
                         [](const auto& p) { return std::string(p.param.name); });

struct FaultCase {
  const char* name;
  std::string_view expression;
  PatternFault fault;
};

// The NUL row needs its sv suffix: a plain literal would convert to a view ending before the zero,
// leaving the valid expression "a".
const FaultCase kFaultCases[] = {
    {"UnclosedBracket", "[abc", PatternFault::UnclosedBracket},
    {"UnclosedParenthesis", "(abc", PatternFault::UnclosedParenthesis},
    {"BadBraceContent", "a{2,1}", PatternFault::BadBraceContent},
    {"BadRange", "[z-a]", PatternFault::BadRange},
    {"UnknownClass", "[[:vocale:]]", PatternFault::UnknownClass},
    {"TrailingBackslash", "abc\\", PatternFault::TrailingBackslash},
    {"NothingToRepeat", "*abc", PatternFault::NothingToRepeat},
    {"BadBackReference", "(a)\\2", PatternFault::BadBackReference},
    {"NulCharacter", "a\0b"sv, PatternFault::NulCharacter},
};

class PatternRefused : public ::testing::TestWithParam<FaultCase> {};

TEST_P(PatternRefused, GivesTheFault) {
  const FaultCase& c = GetParam();
  // Ignoring case must not alter which fault is reported.
  for (const bool ignoreCase : {false, true}) {
    const PatternCompilation compiled = CompilePattern(c.expression, ignoreCase);
    EXPECT_FALSE(compiled.pattern.has_value());
    EXPECT_EQ(compiled.fault, c.fault);
  }
}

INSTANTIATE_TEST_SUITE_P(Syntax, PatternRefused, ::testing::ValuesIn(kFaultCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Every byte of the text counts, a byte 0 too, and nothing beyond the view is looked at.
TEST(PatternText, BytesZeroAndTheEndAreRespected) {
  const PatternCompilation after = CompilePattern("b$", false);
  ASSERT_TRUE(after.pattern.has_value());
  EXPECT_TRUE(after.pattern->Matches("a\0b"sv));
  // Here the zero itself has to be consumed, by [^x].
  const PatternCompilation across = CompilePattern("a[^x]b", false);
  ASSERT_TRUE(across.pattern.has_value());
  EXPECT_TRUE(across.pattern->Matches("a\0b"sv));
  const PatternCompilation zeroes = CompilePattern("^a[^b]*$", false);
  ASSERT_TRUE(zeroes.pattern.has_value());
  EXPECT_TRUE(zeroes.pattern->Matches("a\0\0\0"sv));

  // The view ends before "end": a match would need the bytes behind it.
  const std::string whole = "the end";
  const PatternCompilation end = CompilePattern("end", false);
  ASSERT_TRUE(end.pattern.has_value());
  EXPECT_FALSE(end.pattern->Matches(std::string_view(whole).substr(0, 5)));
  EXPECT_TRUE(end.pattern->Matches(whole));
  // The first 4 bytes are "the ", so $ must hold at the view's length although "end" follows in
  // memory.
  const PatternCompilation dollar = CompilePattern("the $", false);
  ASSERT_TRUE(dollar.pattern.has_value());
  EXPECT_TRUE(dollar.pattern->Matches(std::string_view(whole).substr(0, 4)));
}

// A pattern handed on keeps matching; the one it left matches nothing.
TEST(PatternText, MovedPatternKeepsItsExpression) {
  PatternCompilation compiled = CompilePattern("VINO", true);
  ASSERT_TRUE(compiled.pattern.has_value());
  Pattern moved = std::move(*compiled.pattern);
  EXPECT_TRUE(moved.Matches("in vino"));
  // Moving the pattern out does not empty the optional, so it may still be dereferenced.
  EXPECT_FALSE(compiled.pattern->Matches("in vino"));  // NOLINT(bugprone-use-after-move)
  std::vector<Pattern> kept;
  kept.push_back(std::move(moved));
  EXPECT_TRUE(kept.front().Matches("IN VINO"));
}

// À is C3 80 and à is C3 A0, 0x20 apart. The multiplication sign, C3 97, lies among the capitals,
// and the same step would turn it into the division sign.
TEST(FoldAccentedCapitals, OnlyTheCapitalsOfTheirSequencesChange) {
  // À É Þ, the multiplication sign kept, Σ Π Ω, ASCII kept, a lone lead byte kept.
  EXPECT_EQ(FoldAccentedCapitals("\xC3\x80\xC3\x89\xC3\x9E\xC3\x97"),
            "\xC3\xA0\xC3\xA9\xC3\xBE\xC3\x97");
  // Σ, CE A3, becomes CF 83, so the lead byte changes too; Α, CE 91, keeps its lead and becomes CE
  // B1.
  EXPECT_EQ(FoldAccentedCapitals("\xCE\xA3\xCE\xA0\xCE\xA9\xCE\x91"),
            "\xCF\x83\xCF\x80\xCF\x89\xCE\xB1");
  EXPECT_EQ(FoldAccentedCapitals("ABC \xC3"), "ABC \xC3");
  // Small letters and the continuation byte alone stay as they are.
  EXPECT_EQ(FoldAccentedCapitals("\xC3\xA0\x89\xCF\x83"), "\xC3\xA0\x89\xCF\x83");
}

}  // namespace
}  // namespace mottario::platform
