// The screen model's Unicode cells: UTF-8 text written cluster by cluster, wide clusters in two
// columns, marks kept with their character, controls shown as glyphs, and the wrap that a
// row's last column leaves pending.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/unicode.h"
#include "platform_testing/fake_host.h"

namespace mottario::platform {
namespace {

using testing::RowUtf8;
using testing::ScreenUtf8Rows;

// Counts the bells a console rings and every move of its cursor.
class Watcher : public ConsoleBackend {
 public:
  void Bell() override { ++bells; }
  int bells = 0;
};

// No row is wider than the screen, and every wide cluster's two halves are together.
void ExpectWellFormedRows(const Console& console, const std::string& context) {
  for (int row = 1; row <= console.Rows(); ++row) {
    int columns = 0;
    const std::span<const Cell> cells = console.RowCells(row);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      columns += cells[i].width;
      if (cells[i].width == 2) {
        ASSERT_LT(i + 1, cells.size()) << context << ": a wide cluster in the last column";
        EXPECT_EQ(cells[i + 1].width, 0) << context << ", row " << row << " column " << i + 2;
      }
      if (cells[i].width == 0) {
        ASSERT_GT(i, 0u) << context << ": a continuation cell in column 1";
        EXPECT_EQ(cells[i - 1].width, 2) << context << ", row " << row << " column " << i + 1;
      }
    }
    EXPECT_LE(columns, console.Columns()) << context << ", row " << row;
  }
}

struct TextCase {
  const char* name;
  int columns;
  std::string text;
  std::vector<std::string> rows;  // in UTF-8, rows 1 to the last one with text
  int column, row;                // the cursor afterwards
};

std::string Repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += piece;
  return out;
}

const TextCase kTextCases[] = {
    {"Cyrillic", 80, "Не всё коту масленица.", {"Не всё коту масленица."}, 23, 1},
    {"Greek", 80, "Γνῶθι σεαυτόν", {"Γνῶθι σεαυτόν"}, 14, 1},
    {"accented Latin", 80, "Perché è già così", {"Perché è già così"}, 18, 1},
    {"a combining mark joins its letter", 80, "cafe\u0301!", {"cafe\u0301!"}, 6, 1},
    {"an emoji takes two columns", 80, "a\U0001F600b", {"a\U0001F600b"}, 5, 1},
    {"a flag is one cluster of two columns",
     80,
     "\U0001F1EE\U0001F1F9.",
     {"\U0001F1EE\U0001F1F9."},
     4,
     1},
    {"Chinese at 80 columns: forty characters a row",
     80,
     Repeated("中", 41),
     {Repeated("中", 40), "中"},
     3,
     2},
    {"Chinese at 50 columns: twenty-five characters a row",
     50,
     Repeated("文", 51),
     {Repeated("文", 25), Repeated("文", 25), "文"},
     3,
     3},
    {"a wide character that does not fit in the last column goes on in the next row",
     80,
     std::string(79, 'x') + "中z",
     {std::string(79, 'x'), "中z"},
     4,
     2},
    {"controls and stray bytes are glyphs",
     80,
     "a\x1b[1m\a\t\r\n\x7f\xc2\x85\xff\xe4"
     "b",
     {"a\u2190[1m\u2022\u25CB\u266A\u25D9\u2302\u00E0\u00A0\u03A3b"},
     15,
     1},
    {"a full row and one more character",
     80,
     std::string(81, 'r'),
     {std::string(80, 'r'), "r"},
     2,
     2},
};

TEST(ConsoleText, ClustersTakeTheirColumnsAndEveryCharacterIsKept) {
  for (const TextCase& c : kTextCases) {
    Watcher watcher;
    Console console(25, c.columns, &watcher);
    console.WriteText(c.text);
    EXPECT_EQ(ScreenUtf8Rows(console), c.rows) << c.name;
    EXPECT_EQ(console.Column(), c.column) << c.name;
    EXPECT_EQ(console.Row(), c.row) << c.name;
    EXPECT_EQ(watcher.bells, 0) << c.name;
    ExpectWellFormedRows(console, c.name);
    // Written one cluster at a time, the text makes the same screen.
    Console again(25, c.columns, nullptr);
    for (std::size_t at = 0; at < c.text.size();) {
      const std::size_t end = GraphemeEnd(c.text, at);
      again.WriteText(std::string_view(c.text).substr(at, end - at));
      at = end;
    }
    for (int row = 1; row <= 3; ++row)
      EXPECT_EQ(RowUtf8(again, row), RowUtf8(console, row)) << c.name << ", row " << row;
  }
}

TEST(ConsoleText, CellsHoldTheClusterWidthAndAttribute) {
  Console console(25);
  console.SetAttribute(0x1E);
  console.WriteText("e\u0301\u0323中");
  const Cell accented = console.At(1, 1);
  EXPECT_EQ(accented.ch, U'e');
  EXPECT_EQ(accented.Marks(), "\u0301\u0323");
  EXPECT_EQ(accented.width, 1);
  EXPECT_EQ(accented.attr, 0x1E);
  EXPECT_EQ(console.At(2, 1).ch, U'中');
  EXPECT_EQ(console.At(2, 1).width, 2);
  EXPECT_EQ(console.At(3, 1), (Cell{0, 0x1E, 0}));
  EXPECT_EQ(console.ColumnsLeft(), 77);
}

// A cluster of more marks than a cell holds keeps those that fit, whole, and never ends in a
// joiner that would join nothing.
TEST(ConsoleText, ALongClusterKeepsTheWholeCharactersThatFit) {
  Console console(25);
  console.WriteText("a" + Repeated("\u0301", 10) + "b");
  EXPECT_EQ(console.At(1, 1).Marks(), Repeated("\u0301", 4));
  EXPECT_EQ(console.At(2, 1).ch, U'b');
  // Man, joiner, woman, joiner, girl: the second joiner does not fit.
  console.WriteText("\U0001F468\u200D\U0001F469\u200D\U0001F467!");
  const Cell family = console.At(3, 1);
  EXPECT_EQ(family.ch, U'\U0001F468');
  EXPECT_EQ(family.Marks(), "\u200D\U0001F469");
  EXPECT_EQ(family.width, 2);
  EXPECT_EQ(console.At(5, 1).ch, U'!');
}

// Writing over half of a wide cluster blanks its other half: no half stays on the screen.
TEST(ConsoleText, OverwritingHalfAWideClusterBlanksTheOtherHalf) {
  struct Case {
    const char* name;
    int column;
    std::string text;
    std::string row;
  };
  const Case cases[] = {
      {"over the second half", 2, "x", " x文"},
      {"over the first half", 3, "y", "中y"},
      {"a wide one across two others", 2, "字", " 字"},
  };
  for (const Case& c : cases) {
    Console console(25);
    console.WriteText("中文");
    console.MoveTo(c.column, 1);
    console.WriteText(c.text);
    EXPECT_EQ(RowUtf8(console, 1), c.row) << c.name;
    ExpectWellFormedRows(console, c.name);
  }
  Console console(25);
  console.WriteText("中文");
  console.MoveTo(2, 1);
  console.ClearToEndOfRow();
  EXPECT_EQ(console.LastNonBlankRow(), 0) << "a clear from a second half";
  ExpectWellFormedRows(console, "a clear from a second half");
}

struct WrapCase {
  const char* name;
  void (*after)(Console&);  // what follows a full row 1
  std::vector<std::string> rows;
  int column, row;
  bool continues;  // whether row 1 continues in row 2
};

const WrapCase kWrapCases[] = {
    {"a line break ends the row without an empty row",
     [](Console& c) {
       c.LineBreak();
       c.Write("b");
     },
     {std::string(80, 'a'), "b"},
     2,
     2,
     false},
    {"a carriage return goes back to the row's start",
     [](Console& c) { c.Write(13); },
     {std::string(80, 'a')},
     1,
     1,
     false},
    {"a line feed goes down a row",
     [](Console& c) { c.Write(10); },
     {std::string(80, 'a')},
     80,
     2,
     false},
    {"the next character goes on in the next row",
     [](Console& c) { c.Write("b"); },
     {std::string(80, 'a'), "b"},
     2,
     2,
     true},
    {"a clear to the end of the row clears nothing",
     [](Console& c) { c.ClearToEndOfRow(); },
     {std::string(80, 'a')},
     80,
     1,
     false},
    {"a move ends the wrap",
     [](Console& c) {
       c.MoveTo(80, 1);
       c.Write("z");
     },
     {std::string(79, 'a') + "z"},
     80,
     1,
     false},
};

TEST(ConsoleWrap, AFullRowLeavesTheWrapPendingUntilTheNextCharacter) {
  for (const WrapCase& c : kWrapCases) {
    for (bool text : {false, true}) {
      Console console(25);
      text ? console.WriteText(std::string(80, 'a')) : console.Write(std::string(80, 'a'));
      EXPECT_TRUE(console.WrapPending()) << c.name;
      EXPECT_EQ(console.ColumnsLeft(), 0) << c.name;
      EXPECT_EQ(console.Column(), 80) << c.name;
      c.after(console);
      EXPECT_EQ(ScreenUtf8Rows(console), c.rows) << c.name;
      EXPECT_EQ(console.Column(), c.column) << c.name;
      EXPECT_EQ(console.Row(), c.row) << c.name;
      EXPECT_EQ(console.RowContinues(1), c.continues) << c.name;
    }
  }
}

// On the bottom row the screen scrolls only when the next character comes, once.
TEST(ConsoleWrap, AFullBottomRowScrollsOnceForTheNextLine) {
  Console console(3);
  console.Write("uno\r\ndue\r\n");
  console.Write(std::string(80, 't'));
  EXPECT_EQ(RowUtf8(console, 1), "uno");
  console.LineBreak();
  console.Write("quattro");
  EXPECT_EQ(ScreenUtf8Rows(console),
            (std::vector<std::string>{"due", std::string(80, 't'), "quattro"}));
}

// A row that continues is a line with the next one: its cells to where its text ends, blanks
// and all; a wide character that went on leaves its blank column out.
TEST(ConsoleWrap, RowLinesOfContinuingRowsKeepTheirBlanks) {
  Console console(25, 10, nullptr);
  console.WriteText("una parola bella");
  EXPECT_TRUE(console.RowContinues(1));
  EXPECT_EQ(CellsText(console.RowLine(1)), "una parola");
  EXPECT_EQ(CellsText(console.RowLine(2)), " bella");
  console.LineBreak();
  console.WriteText("123456789中");
  EXPECT_TRUE(console.RowContinues(3));
  EXPECT_EQ(CellsText(console.RowLine(3)), "123456789");
  EXPECT_EQ(CellsText(console.RowLine(4)), "中");
  EXPECT_FALSE(console.RowContinues(4));
  console.MoveTo(1, 3);
  console.ClearToEndOfRow();
  EXPECT_FALSE(console.RowContinues(3)) << "a cleared row no longer reaches its end";
}

TEST(ConsoleAttributes, ColoursReplaceTheTerminalsOwnAndKeepTheStyles) {
  Console console(25);
  EXPECT_EQ(console.Attribute(), 7);
  console.SetAttribute(kBold | kUnderline | kDefaultForeground | kDefaultBackground | 0x87);
  console.SetTextColour(12);
  EXPECT_EQ(console.Attribute(), kBold | kUnderline | kDefaultBackground | 0x0C);
  console.SetBackground(2);
  EXPECT_EQ(console.Attribute(), kBold | kUnderline | 0x2C);
  console.WriteText("x");
  EXPECT_EQ(console.At(1, 1).attr, kBold | kUnderline | 0x2C);
}

// The terminal's own colour in place of a colour number: its foreground or background bit
// set, the colour bits at 7 and 0, the styles and the other colour kept.
TEST(ConsoleAttributes, TheTerminalsOwnColourTakesThePlaceOfANumber) {
  Console console(25);
  console.SetAttribute(kBold | 0x9C);
  console.SetTextColour(kTerminalColour);
  EXPECT_EQ(console.Attribute(), kBold | kDefaultForeground | 0x17);
  console.SetBackground(kTerminalColour);
  EXPECT_EQ(console.Attribute(), kBold | kDefaultForeground | kDefaultBackground | 0x07);
  console.SetTextColour(14);
  EXPECT_EQ(console.Attribute(), kBold | kDefaultBackground | 0x0E);
  EXPECT_EQ(kTerminalColours, kDefaultForeground | kDefaultBackground | 0x07);
}

TEST(OutputForms, OnlyALocaleNamingAnotherCharacterSetGetsAscii) {
  const std::pair<std::string_view, OutputForm> cases[] = {
      {"", OutputForm::kUtf8},
      {"C", OutputForm::kUtf8},
      {"POSIX", OutputForm::kUtf8},
      {"it_IT", OutputForm::kUtf8},
      {"it_IT.UTF-8", OutputForm::kUtf8},
      {"C.utf8", OutputForm::kUtf8},
      {"ru_RU.utf-8@euro", OutputForm::kUtf8},
      {"en_US.", OutputForm::kUtf8},
      {"it_IT.ISO-8859-1", OutputForm::kAscii},
      {"it_IT.iso885915@euro", OutputForm::kAscii},
      {"ru_RU.KOI8-R", OutputForm::kAscii},
      {"zh_CN.GB18030", OutputForm::kAscii},
      {"x.UTF-8-but-longer-than-any-name-of-a-character-set", OutputForm::kAscii},
  };
  for (const auto& [locale, form] : cases)
    EXPECT_EQ(OutputFormOfLocale(locale), form) << locale;
}

// Each cell as an output that takes ASCII only receives it: letters without their accents
// (a vowel's grave or acute as '), the plain forms of the other characters, box lines by their
// look, "?" for the rest; never a byte outside ASCII.
TEST(OutputForms, CellsInAsciiTakeTheirPlainForms) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Perch\u00E9 \u00E8 gi\u00E0", "Perche' e' gia'"},
      {"\u00C8 cos\u00EC", "E' cosi'"},
      {"cafe\u0301 na\u00EFve \u00F1", "cafe' naive n"},
      {"\u201Cvirgolette\u201D \u2013 \u2026", "\"virgolette\" - ..."},
      {"\u2554\u2550\u2557\u2551\u2588", "+-+|#"},
      {"\uFB01ne \u00BD", "fine 1/2"},
      {"\u041B\u0435\u043D\u0438\u043D \u4E2D\U0001F600", "????? ??"},
      {"\u263A\u2190", "??"},
  };
  for (const auto& [text, ascii] : cases) {
    Console console(25);
    console.WriteText(text);
    std::string out;
    for (const Cell& cell : console.RowText(1))
      AppendCellOutput(out, cell, OutputForm::kAscii);
    EXPECT_EQ(out, ascii) << text;
  }
}

}  // namespace
}  // namespace mottario::platform
