/*
 * Checks which texts a compiled pattern matches, which expressions are refused and with what
 * fault, and when a match gives up without an answer. Tables of cases feed parameterized tests: an
 * expression goes through CompilePattern, the test looks at the optional pattern and the fault,
 * and only a pattern that exists is asked to Match. Match has three outcomes here, so a search
 * stopped by its bounds is kept apart from a plain failure to match. Two further tests cover byte
 * 0, the end of a view, and moving a pattern. The tables are constants and each test compiles its
 * own pattern, so no case depends on another.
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

// Takes a string part because a character such as "л" is two bytes in UTF-8, which the fill
// constructor of std::string cannot repeat: Repeat("л", 79) gives 158 bytes. With times 0 the
// result is empty.
std::string Repeat(std::string_view part, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i)
    text += part;
  return text;
}

struct MatchCase {
  // Becomes the last part of the test's name, so it must be letters, digits or underscores and
  // unique within its table. The same name may stand in both tables, since each is instantiated
  // under its own prefix.
  const char* name;
  // A view of a string literal, which lives as long as the program, so the copies of a case that
  // the test framework keeps stay valid.
  std::string_view expression;
  bool ignoreCase;
  std::string_view text;
  // Whether the expression is found anywhere in the text: "vino" matches "In vino veritas" without
  // standing at its start. A case about the whole text needs both ^ and $, as "^o{3}$" does to
  // refuse "oooo".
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
    {"EmptyPatternMatchesAll", "", false, "qualsiasi", true},
    {"DollarNotBeforeAFinalLineBreak", "sano$", false, "va sano\n", false},
    {"LoneBraceIsLiteral", "a{", false, "a{b", true},
    {"BackslashInBracketEscapes", "[\\]]", false, "x]", true},
    {"InvalidTextBytesMatchNothing", "^a.b$", false,
     "a\xFF"
     "b",
     false},
    {"InvalidTextBytesAround", "vino", false, "\xFFvino\xC3", true},
};

// Characters of any script: a character is one "." and one bracket expression, classes hold
// the letters of every script, and case is ignored by Unicode's case folding.
const MatchCase kScriptCases[] = {
    {"CyrillicLiteral", "Ленин", false, "Сказал Ленин однажды", true},
    {"CyrillicCaseKept", "ленин", false, "ЛЕНИН", false},
    {"CyrillicCaseIgnored", "ленин", true, "ЛЕНИН", true},
    {"CyrillicCapitalsIgnored", "ЛЕНИН", true, "сказал ленин", true},
    {"CyrillicMixedCaseIgnored", "ЛеНиН", true, "Ленин", true},
    {"CyrillicDotIsOneLetter", "^Л.нин$", false, "Ленин", true},
    {"CyrillicBracket", "Л[еи]нин", false, "Ленин", true},
    {"CyrillicCountedLetters", "^[[:alpha:]]{5}$", false, "Ленин", true},
    {"CyrillicWordClass", "^\\w+$", false, "Ленин", true},
    {"CyrillicUpperClass", "^[[:upper:]]", false, "Ленин", true},
    {"CyrillicUpperClassSmall", "^[[:upper:]]", false, "ленин", false},
    {"GreekLiteral", "σοφία", false, "ἡ σοφία", true},
    {"GreekCaseKept", "ΣΟΦΙΑ", false, "σοφια", false},
    {"GreekCaseIgnored", "ΣΟΦΙΑ", true, "σοφια", true},
    {"GreekFinalSigma", "ΛΟΓΟΣ", true, "λογος", true},
    {"GreekCapitalSigmaLetterByLetter", "Σ", true, "σ", true},
    {"ChineseLiteral", "春眠", false, "春眠不觉晓", true},
    {"ChineseDotIsOneCharacter", "^春.不", false, "春眠不觉晓", true},
    {"ChineseDotTwiceTooMany", "^春..不", false, "春眠不觉晓", false},
    {"ChineseBracket", "[觉晓]{2}$", false, "春眠不觉晓", true},
    {"ChineseCaseIgnoredKeepsIt", "处处", true, "处处闻啼鸟", true},
    {"ChineseAbsent", "夜来", false, "春眠不觉晓", false},
    {"LatinAccentLiteral", "citt\xC3\xA0", false, "la citt\xC3\xA0 eterna", true},
    {"LatinAccentCaseKept", "CITT\xC3\x80", false, "la citt\xC3\xA0 eterna", false},
    {"LatinAccentCaseIgnored", "CITT\xC3\x80", true, "la citt\xC3\xA0 eterna", true},
    {"LatinCapitalAccentIgnored", "\xC3\x89", true, "caff\xC3\xA9", true},
    {"LatinSmallAccentIgnored", "perch\xC3\xA9", true, "PERCH\xC3\x89?", true},
    {"LatinAccentIsNoBaseLetter", "citta", true, "la citt\xC3\xA0", false},
    {"LatinAccentDotOneLetter", "^citt.$", false, "citt\xC3\xA0", true},
    {"LatinBeyondLatin1Ignored",
     "\xC5\x81\xC3\xB3"
     "d\xC5\xBA",
     true,
     "\xC5\x82\xC3\x93"
     "D\xC5\xB9",
     true},
    {"CapitalSharpS",
     "STRA\xE1\xBA\x9E"
     "E",
     true,
     "stra\xC3\x9F"
     "e",
     true},
};

class PatternMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(PatternMatch, MatchesAsTheSyntaxSays) {
  const MatchCase& c = GetParam();
  PatternCompilation compiled = CompilePattern(c.expression, c.ignoreCase);
  // Stops the case here if nothing was compiled, since the lines below dereference the optional.
  // The fault is shown as its number.
  ASSERT_TRUE(compiled.pattern.has_value()) << static_cast<int>(compiled.fault);
  EXPECT_EQ(compiled.fault, PatternFault::None);
  // A case that expects no match needs NoMatch exactly; a search that ran into its limit fails the
  // test instead of passing for one.
  EXPECT_EQ(compiled.pattern->Match(c.text), c.matches ? MatchResult::Match : MatchResult::NoMatch);
}

INSTANTIATE_TEST_SUITE_P(Syntax, PatternMatch, ::testing::ValuesIn(kMatchCases),
                         [](const auto& p) { return std::string(p.param.name); });
INSTANTIATE_TEST_SUITE_P(Scripts, PatternMatch, ::testing::ValuesIn(kScriptCases),
                         [](const auto& p) { return std::string(p.param.name); });

struct FaultCase {
  const char* name;
  // A view, so that an expression can hold a byte 0: "a\0b"sv has length 3, while the same literal
  // without the suffix would be cut to "a".
  std::string_view expression;
  // Several expressions may share one fault: "(abc" and "abc)" both give UnclosedParenthesis, and
  // "a{2,1}" and "a{99999}" both give BadBraceContent.
  PatternFault fault;
};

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
    {"UnmatchedClosingParenthesis", "abc)", PatternFault::UnclosedParenthesis},
    {"BadCollation", "[[.a.]]", PatternFault::BadCollation},
    {"UnknownEscape", "\\y", PatternFault::UnknownEscape},
    {"CountTooLarge", "a{99999}", PatternFault::BadBraceContent},
    {"InvalidUtf8", "vin\xFF", PatternFault::InvalidUtf8},
    {"CutUtf8", "citt\xC3", PatternFault::InvalidUtf8},
    {"Surrogate", "\xED\xA0\x80", PatternFault::InvalidUtf8},
    {"UnclosedGroupOfOtherSyntax", "(?<nome", PatternFault::Other},
};

class PatternRefused : public ::testing::TestWithParam<FaultCase> {};

TEST_P(PatternRefused, GivesTheFault) {
  const FaultCase& c = GetParam();
  // The fault belongs to the expression, so it must come out the same whether or not case is
  // ignored.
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
  const auto matches = [](std::string_view expression, std::string_view text) {
    const PatternCompilation compiled = CompilePattern(expression, false);
    // An EXPECT rather than an ASSERT, because an ASSERT returns without a value and this lambda
    // returns a bool. The next line therefore tests the optional again before using it.
    EXPECT_TRUE(compiled.pattern.has_value()) << expression;
    return compiled.pattern && compiled.pattern->Match(text) == MatchResult::Match;
  };
  // The b lies behind the byte 0, so this holds only if the search goes by the view's length of 3
  // and does not stop at the zero.
  EXPECT_TRUE(matches("b$", "a\0b"sv));
  EXPECT_TRUE(matches("a[^x]b", "a\0b"sv));
  EXPECT_TRUE(matches("^a[^b]*$", "a\0\0\0"sv));

  // The view ends before "end": a match would need the bytes behind it.
  const std::string whole = "the end";
  // The view holds "the e", although "nd" follows it in memory.
  EXPECT_FALSE(matches("end", std::string_view(whole).substr(0, 5)));
  EXPECT_TRUE(matches("end", whole));
  // The view is "the " with its blank, and $ must hold at the end of the view, not at the end of
  // the string behind it.
  EXPECT_TRUE(matches("the $", std::string_view(whole).substr(0, 4)));
  // A character cut by the end of the view is no character.
  const std::string accent = "citt\xC3\xA0";
  // Five of the six bytes leave "citt" and a lone \xC3, so the dot has no whole character to take.
  EXPECT_FALSE(matches("citt.$", std::string_view(accent).substr(0, 5)));
}

// A pattern handed on keeps matching; the one it left matches nothing.
TEST(PatternText, MovedPatternKeepsItsExpression) {
  PatternCompilation compiled = CompilePattern("VINO", true);
  ASSERT_TRUE(compiled.pattern.has_value());
  // Moving out of *compiled.pattern leaves the optional engaged, so the call through it below
  // still reaches a Pattern object, the one moved from.
  Pattern moved = std::move(*compiled.pattern);
  EXPECT_EQ(moved.Match("in vino"), MatchResult::Match);
  // NOLINTNEXTLINE(bugprone-use-after-move)
  EXPECT_EQ(compiled.pattern->Match("in vino"), MatchResult::NoMatch);
  std::vector<Pattern> kept;
  kept.push_back(std::move(moved));
  // After a second move, into the vector, both the expression and the choice to ignore case must
  // still be there: "VINO" matched small letters above and matches capitals here.
  EXPECT_EQ(kept.front().Match("IN VINO"), MatchResult::Match);
}

struct BoundCase {
  const char* name;
  std::string_view expression;
  // Owns its bytes, unlike the views beside it, because the texts are put together at run time and
  // a view of such a temporary would dangle.
  std::string text;
  std::string_view matching;  // a text it matches at once
};

// Expressions whose backtracking grows exponentially, or whose memory grows with the text,
// on texts where they can almost match: the bounds stop them with no answer.
const BoundCase kBoundCases[] = {
    {"NestedStarsAndReference", "(a*)*\\1x", std::string(79, 'a') + "bx", "aax"},
    {"AlternativesOverlapping", "(a|aa)*c", std::string(200, 'a') + "bc", "aac"},
    {"NestedPlusses", "^(a+)+$", std::string(100, 'a') + "!", "aaa"},
    {"CyrillicNestedStars", "(л*)*\\1я", Repeat("л", 79) + "ия", "ллля"},
    {"GroupOverALongText", "^(?:.|\\n)*$", Repeat("abc ", 2'000'000), "abc"},
};

class PatternBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(PatternBounds, StopWithoutAnAnswer) {
  const PatternCompilation compiled = CompilePattern(GetParam().expression, false);
  ASSERT_TRUE(compiled.pattern.has_value());
  // The limit must end the whole call, not just one starting place. For "(a|aa)*c" on 200 a's and
  // "bc", the final c alone would match with no repeats, but the tries from the first a use up the
  // bound before the search gets there.
  EXPECT_EQ(compiled.pattern->Match(GetParam().text), MatchResult::LimitExceeded);
  // The pattern is as good as before for the next text.
  EXPECT_EQ(compiled.pattern->Match(GetParam().matching), MatchResult::Match);
}

INSTANTIATE_TEST_SUITE_P(Expressions, PatternBounds, ::testing::ValuesIn(kBoundCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace mottario::platform
