/*
 * Checks how text with markup codes becomes cells on a screen model, and how strings become
 * integers. The table tests feed one markup string to a fresh console and compare the whole
 * screen, the cursor, the attribute and the bell count with what the case expects. A backend that
 * notes positions outside the screen is attached there and in the random-text test, so a stray
 * write is caught as well as a wrong final screen. The literal tests pass text through
 * MarkupLiteral first and expect it to appear as characters instead of acting as codes.
 */
#include "console/markup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/console.h"

namespace mottario::console {
namespace {

using platform::Cell;
using platform::Console;

// Counts bells and checks every position the model reports against the screen's bounds.
class CheckingBackend : public platform::ConsoleBackend {
 public:
  // The row count must match the height given to the Console, since it is the lower bound used by
  // the check.
  explicit CheckingBackend(int rows) : rows_(rows) {}
  void CellWritten(int column, int row, Cell /*cell*/) override { Check(column, row); }
  void CursorMoved(int column, int row) override { Check(column, row); }
  // Only the position where the clearing starts is checked, not the cells to its right.
  void RowCleared(int column, int row, std::uint16_t /*attr*/) override { Check(column, row); }
  void Bell() override { ++bells; }

  int bells = 0;
  // Never reset, so one stray position keeps it above zero for the backend's whole life.
  int outside = 0;

 private:
  // Positions count from 1, so column 0 or row 0 is already outside.
  void Check(int column, int row) {
    if (column < 1 || column > platform::kColumns || row < 1 || row > rows_)
      ++outside;
  }
  int rows_;
};

// ---------------------------------------------------------------------------------------------
// Text-to-integer conversion

struct IntegerCase {
  const char* text;
  // Empty when the text must be rejected, which keeps a failed conversion apart from a valid 0.
  std::optional<std::int32_t> value;
};

TEST(TextToInteger, AcceptsAndRejects) {
  // Blanks may lead but not trail, and a tab is no blank. One sign may follow them, then an
  // optional $ for hexadecimal: "-$10" is -16, while "$-1" has its sign in the wrong place. The
  // limits are those of a signed 32-bit value, and hexadecimal does not wrap: "$7FFFFFFF" is the
  // largest accepted and "$80000000" is rejected instead of turning negative.
  const IntegerCase cases[] = {
      {"0", 0},
      {"7", 7},
      {"007", 7},
      {"   7", 7},
      {" 3", 3},
      {"+3", 3},
      {"-1", -1},
      {"$F", 15},
      {"$f", 15},
      {"$1a", 26},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$7FFFFFFF", 2147483647},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"$G", std::nullopt},
      {"$-1", std::nullopt},
      {"+-1", std::nullopt},
      {"7 ", std::nullopt},
      {"1a", std::nullopt},
      {"1 2", std::nullopt},
      {"\t5", std::nullopt},
      {"F", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"$80000000", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const IntegerCase& c : cases) {
    EXPECT_EQ(TextToInteger(c.text), c.value) << "text \"" << c.text << "\"";
  }
}

// ---------------------------------------------------------------------------------------------
// The markup writer against the screen model

// Cells written from (column, row) onwards, left to right, all in one attribute.
struct CellRun {
  // Column and row count from 1. The text holds code page 437 bytes, which the test turns into
  // code points before comparing.
  int column;
  int row;
  std::string text;
  std::uint8_t attr;
};

struct MarkupCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits or underscores.
  const char* name;
  std::string markup;
  std::vector<CellRun> cells;  // every other cell stays blank in `fill`
  int column;                  // cursor afterwards
  int row;
  // The background is in the high four bits and the text colour in the low four: ^C14 and then
  // ^S03 give 0x3E. The fields from here on have defaults, so a case names them only up to the
  // last one that differs.
  std::uint8_t attr = 0x07;  // attribute afterwards
  // Differs from 0x07 only where a case clears the screen under another attribute, as "^S01%c"
  // does with 0x17.
  std::uint8_t fill = 0x07;
  int bells = 0;
};

std::vector<MarkupCase> MarkupCases() {
  // With 253 characters before it, "^C12" has room for just "^C" within the limit of 255, and that
  // rest is written as text: three rows of 80, then 13 letters and the two characters.
  const std::string a253(253, 'a');
  // A code is a caret, a letter and two parameter characters, and a caret with fewer than three
  // characters after it is plain text. That is why "^^a" shows both carets but "^^abc" only one. A
  // known code with a bad parameter writes "?", while an unknown letter vanishes with its
  // parameter. The repeat count includes the character already on screen: "ab^D04c" adds three
  // more b's to make four. Rows 26 to 43 are valid parameters but ignored on this 25-row screen,
  // whereas row 44 gives "?".
  return {
      {"EmptyTextWritesNothing", "", {}, 1, 1},
      {"PlainText", "abc", {{1, 1, "abc", 7}}, 4, 1},
      {"CaretLastIsText", "x^", {{1, 1, "x^", 7}}, 3, 1},
      {"CaretAndOneCharAtEndIsText", "ab^C", {{1, 1, "ab^C", 7}}, 5, 1},
      {"CaretAndTwoCharsAtEndIsText", "x^C1", {{1, 1, "x^C1", 7}}, 5, 1},
      {"ShortCaretPairWritesBothCarets", "^^a", {{1, 1, "^^a", 7}}, 4, 1},
      {"CaretPairWritesOneCaret", "^^abc", {{1, 1, "^abc", 7}}, 5, 1},
      {"SampleMarkOfTheHelpScreen",
       "^C15^S01 ^^ ^C02^S00x",
       {{1, 1, " ^ ", 0x1F}, {4, 1, "x", 0x02}},
       5,
       1,
       0x02},
      {"PercentLastIsText", "ab%", {{1, 1, "ab%", 7}}, 4, 1},
      {"UpperCaseNWritesNothing", "a%Nb", {{1, 1, "ab", 7}}, 3, 1},
      {"UnknownControlWritesNothing", "a%xb%1c", {{1, 1, "abc", 7}}, 4, 1},
      {"DoublePercent", "5%%", {{1, 1, "5%", 7}}, 3, 1},
      {"LineBreak", "ab%ncd", {{1, 1, "ab", 7}, {1, 2, "cd", 7}}, 3, 2},
      {"LineFeedKeepsColumn", "ab%Lcd", {{1, 1, "ab", 7}, {3, 2, "cd", 7}}, 5, 2},
      {"CarriageReturn", "abc%lX", {{1, 1, "Xbc", 7}}, 2, 1},
      {"Bell", "a%bb", {{1, 1, "ab", 7}}, 3, 1, 0x07, 0x07, 1},
      {"ClearScreenInCurrentAttribute", "abc^S01%cd", {{1, 1, "d", 0x17}}, 2, 1, 0x17, 0x17},
      {"ClearToEndOfRow",
       "abcdef%nxyz^X03^S02%o",
       {{1, 1, "abcdef", 7}, {1, 2, "xy", 7}, {3, 2, std::string(78, ' '), 0x27}},
       3,
       2,
       0x27},
      {"TextColour", "^C12x^C 3y^C+4z", {{1, 1, "x", 12}, {2, 1, "y", 3}, {3, 1, "z", 4}}, 4, 1, 4},
      {"TextColourInHex", "^C$Fx^C$ay", {{1, 1, "x", 15}, {2, 1, "y", 10}}, 3, 1, 10},
      {"BackgroundKeepsTextColour",
       "^C14^S03x^S00y",
       {{1, 1, "x", 0x3E}, {2, 1, "y", 0x0E}},
       3,
       1,
       0x0E},
      {"TextColour16", "^C16x", {{1, 1, "?x", 7}}, 3, 1},
      {"NegativeColour", "^C-1x", {{1, 1, "?x", 7}}, 3, 1},
      {"ColourWithLetter", "^C1ax", {{1, 1, "?x", 7}}, 3, 1},
      {"ColourDigitThenBlank", "^C1 x", {{1, 1, "?x", 7}}, 3, 1},
      {"ColourOfBlanks", "^C  x", {{1, 1, "?x", 7}}, 3, 1},
      {"Background8", "^S08x", {{1, 1, "?x", 7}}, 3, 1},
      {"QuestionMarkInCurrentAttribute", "^C12^C99", {{1, 1, "?", 12}}, 2, 1, 12},
      {"Column", "abc^X10d", {{1, 1, "abc", 7}, {10, 1, "d", 7}}, 11, 1},
      {"ColumnKeepsRow", "%n%nab^X05c", {{1, 3, "ab", 7}, {5, 3, "c", 7}}, 6, 3},
      {"Column80ThenWrap", "^X80ab", {{80, 1, "a", 7}, {1, 2, "b", 7}}, 2, 2},
      {"Column0", "^X00x", {{1, 1, "?x", 7}}, 3, 1},
      {"Column81", "^X81x", {{1, 1, "?x", 7}}, 3, 1},
      {"RowKeepsColumn", "abc^Y05d", {{1, 1, "abc", 7}, {4, 5, "d", 7}}, 5, 5},
      {"Row0", "^Y00x", {{1, 1, "?x", 7}}, 3, 1},
      {"Row44", "^Y44x", {{1, 1, "?x", 7}}, 3, 1},
      {"RowBelowTheScreenIsIgnored", "ab^Y30c^Y43d", {{1, 1, "abcd", 7}}, 5, 1},
      {"Repeat", "ab^D04c", {{1, 1, "abbbbc", 7}}, 7, 1},
      {"RepeatAtStartWritesBlanks", "^D04x", {{1, 1, "   x", 7}}, 5, 1},
      {"RepeatOfAParameterCharacter", "^C12^D03", {{1, 1, "22", 12}}, 3, 1, 12},
      {"RepeatOfACaret", "x^^^D03", {{1, 1, "x^^^", 7}}, 5, 1},
      {"Repeat0", "a^D00", {{1, 1, "a?", 7}}, 3, 1},
      {"Repeat1", "a^D01", {{1, 1, "a?", 7}}, 3, 1},
      {"Repeat99",
       "-^D99",
       {{1, 1, std::string(80, '-'), 7}, {1, 2, std::string(19, '-'), 7}},
       20,
       2},
      {"LowerCaseLetterVanishes", "a^c12b", {{1, 1, "ab", 7}}, 3, 1},
      {"DigitLetterVanishes", "a^912b", {{1, 1, "ab", 7}}, 3, 1},
      {"PercentAsLetterVanishes", "^%nab", {{1, 1, "b", 7}}, 2, 1},
      {"TextCutTo255",
       std::string(300, 'a'),
       {{1, 1, std::string(80, 'a'), 7},
        {1, 2, std::string(80, 'a'), 7},
        {1, 3, std::string(80, 'a'), 7},
        {1, 4, std::string(15, 'a'), 7}},
       16,
       4},
      {"CodeCutByTheLimitIsText",
       a253 + "^C12",
       {{1, 1, std::string(80, 'a'), 7},
        {1, 2, std::string(80, 'a'), 7},
        {1, 3, std::string(80, 'a'), 7},
        {1, 4, std::string(13, 'a') + "^C", 7}},
       16,
       4},
  };
}

class MarkupTest : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(MarkupTest, Screen) {
  const MarkupCase& c = GetParam();
  // Declared before the console that is given its address, so it is destroyed after it.
  CheckingBackend backend(25);
  Console console(25, &backend);
  WriteMarkup(console, c.markup);

  // Starts as a blank screen, so a cell the case does not list must still be blank and in the fill
  // attribute; extra output fails too.
  std::vector<Cell> expected(std::size_t{25} * platform::kColumns, Cell{' ', c.fill});
  for (const CellRun& run : c.cells) {
    for (std::size_t i = 0; i < run.text.size(); ++i) {
      // Cells are stored row by row: column 5 of row 3 is (3 - 1) * 80 + 5 - 1 = 164. Nothing
      // checks the bound, so a case's cells must fit in the 25 rows.
      const auto index =
          static_cast<std::size_t>((run.row - 1) * platform::kColumns + run.column - 1) + i;
      expected[index] =
          Cell{platform::Cp437CodePoint(static_cast<std::uint8_t>(run.text[i])), run.attr};
    }
  }
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= platform::kColumns; ++column) {
      const Cell want =
          expected[static_cast<std::size_t>((row - 1) * platform::kColumns + column - 1)];
      const Cell got = console.At(column, row);
      // A mismatch does not stop the loop, so one failing case reports each wrong cell.
      EXPECT_EQ(got, want) << "cell " << column << "," << row << ": got U+" << std::hex
                           << std::uint32_t{got.ch} << " attr " << int(got.attr) << ", want U+"
                           << std::uint32_t{want.ch} << " attr " << int(want.attr);
    }
  }
  EXPECT_EQ(console.Column(), c.column);
  EXPECT_EQ(console.Row(), c.row);
  EXPECT_EQ(console.Attribute(), c.attr);
  EXPECT_EQ(backend.bells, c.bells);
  EXPECT_EQ(backend.outside, 0);
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, MarkupTest, ::testing::ValuesIn(MarkupCases()),
                         [](const ::testing::TestParamInfo<MarkupCase>& test) {
                           return std::string(test.param.name);
                         });

TEST(WriteMarkup, LeavesTheCallersTextAlone) {
  Console console(25);
  // Holds a colour, a repeat and a line break, so a writer that expanded or cut its input in place
  // would change it.
  const std::string text = "^C12ab^D03%n";
  const std::string before = text;
  WriteMarkup(console, text);
  EXPECT_EQ(text, before);
}

// Random bytes of random lengths, rich in markup characters, on screens of several heights:
// the writer never stops and never puts the cursor or a cell outside the screen.
TEST(WriteMarkup, AnyBytesStayOnTheScreen) {
  // The fixed seed gives the same generator sequence in each run, so a failure can be repeated
  // with the same standard library.
  std::mt19937 gen(20240601);
  const std::string alphabet = "^%CSXYDnLlbco0123456789$+- aF?\x07\x0A\x0D";
  for (int rows : {1, 10, 25, 43, 50}) {
    CheckingBackend backend(rows);
    // One console serves the 400 rounds of a height, so each text starts from the cursor and
    // attribute the last one left.
    Console console(rows, &backend);
    for (int round = 0; round < 400; ++round) {
      // Lengths reach well past the 255 characters the writer keeps, and 0 gives an empty text.
      const int length = std::uniform_int_distribution<int>(0, 600)(gen);
      const bool markupRich = round % 2 == 0;
      std::string text;
      for (int i = 0; i < length; ++i) {
        if (markupRich) {
          text += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(gen)];
        } else {
          // Odd rounds draw from all byte values, zero included, so the text may hold embedded
          // null characters.
          text += static_cast<char>(std::uniform_int_distribution<int>(0, 255)(gen));
        }
      }
      WriteMarkup(console, text);
      ASSERT_GE(console.Column(), 1);
      ASSERT_LE(console.Column(), platform::kColumns);
      ASSERT_GE(console.Row(), 1);
      ASSERT_LE(console.Row(), rows);
      ASSERT_EQ(backend.outside, 0) << "rows " << rows << ", round " << round;
    }
  }
}

// Every code and control of the markup, made literal, is written as the characters it is made
// of, in the attribute in force (followed, as in every message, by more text).
TEST(MarkupLiteral, WritesTheTextAsItIs) {
  for (const std::string text : {"^C10ab%nc%L^^d%.mot", "^", "%", "100%", "a^^b", "plain"}) {
    Console screen(5);
    // The text after the literal matters: a doubled caret with fewer than two characters behind it
    // would show both carets.
    WriteMarkup(screen, MarkupLiteral(text) + "\" ok");
    std::string row;
    for (int column = 1; column <= static_cast<int>(text.size()); ++column) {
      row += static_cast<char>(screen.At(column, 1).ch);
      EXPECT_EQ(screen.At(column, 1).attr, platform::kStartAttribute) << text;
    }
    EXPECT_EQ(row, text);
    // The suffix is four characters long, so the cursor ends five columns past the length: for "^"
    // that is column 6. A literal that left extra characters on the screen would move it further.
    EXPECT_EQ(screen.Column(), static_cast<int>(text.size()) + 5) << text;
  }
}

// The screen's rows in UTF-8, rows 1 to the last one with text.
std::vector<std::string> Utf8Rows(const Console& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= screen.LastNonBlankRow(); ++row)
    rows.push_back(platform::CellsText(screen.RowText(row)));
  return rows;
}

// A literal is written as the characters of its UTF-8 text, whatever bytes it holds, among
// code page 437 markup that keeps its codes and glyphs.
TEST(MarkupLiteral, WritesUtf8TextAsItsOwnCharacters) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;  // in UTF-8
  };
  // The string with control bytes is split before its last letter because a hexadecimal escape
  // takes in as many digits as follow: "\x05b" would be the single byte 0x5B.
  const Case cases[] = {
      {"accented Latin", "citt\u00E0/perch\u00E9.txt", "citt\u00E0/perch\u00E9.txt"},
      {"Cyrillic and Chinese", "\u041B\u0435\u043D\u0438\u043D/\u6587\u4EF6",
       "\u041B\u0435\u043D\u0438\u043D/\u6587\u4EF6"},
      {"a byte of no UTF-8 sequence and controls",
       "a\x85\x1b\x07\x0E\x05"
       "b",
       "a\u00E0\u2190\u2022\u266B\u2663b"},
      {"codes inside", "^C10%n^^", "^C10%n^^"},
  };
  for (const Case& c : cases) {
    Console screen(25);
    // Differs from the 10 set by the markup, so the attribute check below shows that the code
    // before the literal took effect.
    screen.SetTextColour(11);
    // The bytes around the literal are code page 437, where 0x85 is à and 0x8A is è. They show
    // that the literal does not change how its neighbours are read.
    WriteMarkup(screen, "^C10\x85" + MarkupLiteral(c.text) + "^C12\x8A");
    std::string shown;
    for (const std::string& row : Utf8Rows(screen))
      shown += row;
    EXPECT_EQ(shown, "\u00E0" + c.shown + "\u00E8") << c.name;
    // Column 1 holds the à written before the literal, so column 2 is the literal's first
    // character.
    EXPECT_EQ(screen.At(2, 1).attr, 10) << c.name;
  }
  // Past the 255 characters of markup a literal is cut, and nothing else is lost.
  Console screen(25);
  WriteMarkup(screen, MarkupLiteral(std::string(300, 'n')) + "dopo");
  // The rows add up to 253 letters, two fewer than the 255 that plain text fills, and "dopo" falls
  // beyond the cut.
  EXPECT_EQ(Utf8Rows(screen),
            (std::vector<std::string>{std::string(80, 'n'), std::string(80, 'n'),
                                      std::string(80, 'n'), std::string(13, 'n')}));
}

}  // namespace
}  // namespace mottario::console
