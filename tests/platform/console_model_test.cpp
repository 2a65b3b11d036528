/*
 * Drives a Console through writes, moves and clears, then checks what it reports: cells, cursor,
 * attribute and where text ends. The first tests trace small fixed cases by hand. The middle ones
 * compare the model's own answer for the end of text with a scan of the cells, first for named
 * cases and then after each step of a repeatable random sequence. The last sends the same text to
 * a plain and a terminal back end, as one run and byte by byte, and compares the bytes that come
 * out of a pipe.
 */
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pipe_capture.h"
#include "platform/console.h"
#include "platform/plain_console.h"
#include "platform/terminal_console.h"
#include "platform_testing/fake_host.h"

namespace mottario::platform {
namespace {

using testing::RowText;
using namespace std::string_view_literals;

// The background is in the high four bits and the text colour in the low four, so
// SetTextColour(14) turns 0x41 into 0x4E.
constexpr std::uint8_t kBlueOnRed = 0x41;

// Goes through all kColumns columns, so it suits only full-width consoles: on a narrower one, At
// gives a default Cell beyond the last column and the comparison would fail there.
void ExpectRowCells(const Console& console, int row, const Cell& expected) {
  for (int column = 1; column <= kColumns; ++column) {
    EXPECT_EQ(console.At(column, row), expected) << "column " << column << " row " << row;
  }
}

// From column 79 of row 4, 'a' and 'b' fill columns 79 and 80 and 'c' goes to column 1 of row 5,
// which leaves the cursor in column 2. A cell takes its attribute when it is written: 'a' keeps
// 0x41 although the text colour changes right after it.
TEST(ConsoleModel, CharactersTakeTheAttributeInForceAndWrapAfterColumn80) {
  Console console(25);
  console.MoveTo(79, 4);
  console.SetAttribute(kBlueOnRed);
  console.Write('a');
  console.SetTextColour(14);
  console.Write("bc");
  EXPECT_EQ(console.At(79, 4), (Cell{'a', kBlueOnRed}));
  EXPECT_EQ(console.At(80, 4), (Cell{'b', 0x4E}));
  EXPECT_EQ(console.At(1, 5), (Cell{'c', 0x4E}));
  EXPECT_EQ(console.Column(), 2);
  EXPECT_EQ(console.Row(), 5);
}

struct ControlCase {
  const char* name;
  std::uint8_t byte;
  int column, row;  // the cursor afterwards, from column 10 of row 3
};

// A new console for each case makes each byte act from column 10 of row 3. The last non-blank row
// is 0 on a screen without text, which shows that no glyph was written.
TEST(ConsoleModel, ControlBytesMoveTheCursorAndWriteNoCell) {
  const ControlCase cases[] = {
      {"bell", 7, 10, 3},
      {"line feed keeps the column", 10, 10, 4},
      {"carriage return", 13, 1, 3},
  };
  for (const ControlCase& c : cases) {
    Console console(25);
    console.MoveTo(10, 3);
    console.Write(c.byte);
    EXPECT_EQ(console.Column(), c.column) << c.name;
    EXPECT_EQ(console.Row(), c.row) << c.name;
    EXPECT_EQ(console.LastNonBlankRow(), 0) << c.name;
  }
}

// Counts the bells a console rings.
class BellCounter : public ConsoleBackend {
 public:
  void Bell() override { ++bells; }
  int bells = 0;
};

// Text from outside writes every byte as a glyph: the control bytes take a cell like any
// other, ring nothing, and wrap at the last column.
TEST(ConsoleModel, GlyphWritesShowControlBytesInCellsAndRingNothing) {
  BellCounter counter;
  Console console(25, &counter);
  console.MoveTo(76, 2);
  console.SetAttribute(kBlueOnRed);
  console.WriteGlyphs("a\x07\x0a\x0d\x1b"sv);
  console.WriteGlyph(7);
  const std::uint8_t expected[] = {'a', 7, 10, 13, 0x1b, 7};
  for (int i = 0; i < 6; ++i) {
    // Bytes 0 to 4 fill columns 76 to 80 of row 2. Byte 5 would be in column 81, so it is expected
    // in column 1 of row 3. The cells hold code points and not the bytes written, hence the
    // conversion through Cp437CodePoint.
    const int column = 76 + i > kColumns ? 76 + i - kColumns : 76 + i;
    const int row = 76 + i > kColumns ? 3 : 2;
    EXPECT_EQ(console.At(column, row), (Cell{Cp437CodePoint(expected[i]), kBlueOnRed}))
        << "byte " << i;
  }
  EXPECT_EQ(console.Column(), 2);
  EXPECT_EQ(console.Row(), 3);
  EXPECT_EQ(counter.bells, 0);
  // Write keeps its control rules for messages and markup.
  console.Write(7);
  EXPECT_EQ(counter.bells, 1);
  EXPECT_EQ(console.Column(), 2);
}

TEST(ConsoleModel, LineFeedOnTheBottomRowScrollsWithTheNewRowInTheCurrentAttribute) {
  Console console(3);
  console.Write("uno\r\ndue\r\ntre");
  console.SetAttribute(kBlueOnRed);
  // The cursor stands after "tre", in column 4 of row 3. The line feed scrolls and leaves the
  // column alone, so it is still 4 afterwards; the row that comes in takes the attribute set just
  // before, not the one the text was written with.
  console.Write(10);
  EXPECT_EQ(RowText(console, 1), "due");
  EXPECT_EQ(RowText(console, 2), "tre");
  ExpectRowCells(console, 3, Cell{' ', kBlueOnRed});
  EXPECT_EQ(console.Column(), 4);
  EXPECT_EQ(console.Row(), 3);

  // Writing the last cell of the bottom row leaves a wrap pending: the next character scrolls.
  console.MoveTo(80, 3);
  console.Write('z');
  EXPECT_EQ(console.At(80, 3), (Cell{'z', kBlueOnRed}));
  // "due" still in row 1 shows that filling the last cell has not scrolled yet. Only the 'y' does:
  // it lifts 'z' to row 2 and lands in column 1 of row 3.
  EXPECT_EQ(RowText(console, 1), "due");
  EXPECT_EQ(console.Column(), 80);
  EXPECT_TRUE(console.WrapPending());
  console.Write('y');
  EXPECT_EQ(console.At(80, 2), (Cell{'z', kBlueOnRed}));
  EXPECT_EQ(console.At(1, 3), (Cell{'y', kBlueOnRed}));
  EXPECT_EQ(RowText(console, 1), "tre");
  EXPECT_EQ(console.Column(), 2);
  EXPECT_EQ(console.Row(), 3);
}

TEST(ConsoleModel, ClearScreenBlanksEveryCellAndHomesTheCursor) {
  Console console(25);
  console.Write("qualcosa\r\naltro");
  console.SetAttribute(0x1F);
  console.ClearScreen();
  for (int row = 1; row <= 25; ++row)
    ExpectRowCells(console, row, Cell{' ', 0x1F});
  EXPECT_EQ(console.Column(), 1);
  EXPECT_EQ(console.Row(), 1);
}

TEST(ConsoleModel, ClearToEndOfRowBlanksFromTheCursorWhichStays) {
  Console console(25);
  console.MoveTo(1, 2);
  console.Write("abcdef");
  console.MoveTo(3, 2);
  console.SetAttribute(0x20);
  console.ClearToEndOfRow();
  EXPECT_EQ(RowText(console, 2), "ab");
  // The cell left of the cursor keeps the attribute it was written with: the clear colours only
  // the cells it blanks, from column 3 on.
  EXPECT_EQ(console.At(2, 2), (Cell{'b', kStartAttribute}));
  for (int column = 3; column <= kColumns; ++column) {
    EXPECT_EQ(console.At(column, 2), (Cell{' ', 0x20}));
  }
  EXPECT_EQ(console.Column(), 3);
  EXPECT_EQ(console.Row(), 2);
}

TEST(ConsoleModel, MovesOutsideTheScreenAreIgnored) {
  // Together the pairs break each bound, column 1 to 80 and row 1 to 25. A move with one bad
  // coordinate is dropped whole, not brought to the nearest edge: {0, 5} leaves column 10 as it
  // was.
  const std::pair<int, int> outside[] = {{0, 5}, {81, 5}, {10, 0}, {10, 26}, {-1, -1}, {200, 3}};
  Console console(25);
  console.MoveTo(10, 5);
  for (const auto& [column, row] : outside) {
    console.MoveTo(column, row);
    EXPECT_EQ(console.Column(), 10) << column << "," << row;
    EXPECT_EQ(console.Row(), 5) << column << "," << row;
  }
  console.MoveTo(80, 25);
  EXPECT_EQ(console.Column(), 80);
  EXPECT_EQ(console.Row(), 25);
}

TEST(ConsoleModel, SettingColoursKeepsTheOtherBits) {
  Console console(25);
  console.SetAttribute(0xF4);  // blinking red on light grey
  console.SetTextColour(9);
  EXPECT_EQ(console.Attribute(), 0x79);  // blink cleared, background kept
  console.SetAttribute(0x8C);
  // Unlike SetTextColour, this keeps the blink bit: in 0x8C only bits 4 to 6 change, from 0 to 3,
  // which gives 0xBC.
  console.SetBackground(3);
  EXPECT_EQ(console.Attribute(), 0xBC);
}

// A narrower terminal's model: the rules of the 80-column screen at its own last column.
TEST(ConsoleModel, NarrowScreenBreaksLinesAtItsLastColumn) {
  Console console(3, 50, nullptr);
  EXPECT_EQ(console.Columns(), 50);
  EXPECT_EQ(console.RowCells(1).size(), 50u);
  console.MoveTo(49, 1);
  console.Write("abc");
  EXPECT_EQ(console.At(49, 1).ch, 'a');
  EXPECT_EQ(console.At(50, 1).ch, 'b');
  EXPECT_EQ(console.At(1, 2).ch, 'c');
  EXPECT_EQ(console.At(51, 1), Cell{}) << "no cell beyond the last column";

  console.SetAttribute(kBlueOnRed);
  // After "abc" the cursor is in column 2 of row 2, so the clear spares the 'c' in column 1, which
  // is found again in row 1 once the screen has scrolled.
  console.ClearToEndOfRow();
  for (int column = 2; column <= 50; ++column)
    EXPECT_EQ(console.At(column, 2), (Cell{' ', kBlueOnRed})) << column;

  console.MoveTo(51, 3);
  EXPECT_EQ(console.Column(), 2) << "column 51 is outside the screen";
  console.MoveTo(50, 3);
  console.Write("zy");  // past the last cell of the bottom row: it scrolls
  EXPECT_EQ(console.At(50, 2).ch, 'z');
  EXPECT_EQ(console.At(1, 3).ch, 'y');
  EXPECT_EQ(console.At(1, 1).ch, 'c');
  EXPECT_EQ(console.Column(), 2);
  EXPECT_EQ(console.Row(), 3);

  // The width is kept between 1 and 80.
  EXPECT_EQ(Console(25, 200, nullptr).Columns(), kColumns);
  EXPECT_EQ(Console(25, 0, nullptr).Columns(), 1);
}

// The last non-blank row as the cells show it, each cell looked at.
int LastTextRowOfCells(const Console& console) {
  // Searches from the bottom up, so the first cell found that is not blank gives the answer. An
  // empty screen gives 0, the same value LastNonBlankRow uses.
  for (int row = console.Rows(); row >= 1; --row) {
    for (int column = 1; column <= console.Columns(); ++column) {
      if (!IsBlank(console.At(column, row)))
        return row;
    }
  }
  return 0;
}

// What the model says of where text ends agrees with its cells, row by row.
void ExpectTextEndsAgreeWithCells(const Console& console, const std::string& context) {
  EXPECT_EQ(console.LastNonBlankRow(), LastTextRowOfCells(console)) << context;
  for (int row = 1; row <= console.Rows(); ++row) {
    EXPECT_EQ(CellsText(console.RowText(row)), testing::RowUtf8(console, row))
        << context << ", row " << row;
  }
}

// Each run starts on an empty screen of 25 rows. Blank rows below the text are left out of the
// expected list, so an empty list means a screen with no text.
struct TextEndCase {
  const char* name;
  void (*run)(Console&);
  std::vector<std::string> rows;  // rows 1 to the last one with text
};

const TextEndCase kTextEndCases[] = {
    {"a row cleared from its start after being written",
     [](Console& c) {
       c.MoveTo(1, 3);
       c.Write("abc");
       c.MoveTo(1, 3);
       c.ClearToEndOfRow();
     },
     {}},
    {"a row cleared from the middle",
     [](Console& c) {
       c.Write("primo\r\nabcdef");
       c.MoveTo(4, 2);
       c.ClearToEndOfRow();
     },
     {"primo", "abc"}},
    {"a cleared row written again beyond the clear",
     [](Console& c) {
       c.Write("abcdef");
       c.MoveTo(2, 1);
       c.ClearToEndOfRow();
       // The clear has brought the end of the text back to column 1. The 'x' in column 10 moves it
       // out again, and the eight cleared cells between them now count as blanks inside the text.
       c.MoveTo(10, 1);
       c.Write("x");
     },
     {"a        x"}},
    {"text written over by blanks and NUL",
     [](Console& c) {
       c.Write("abc");
       c.MoveTo(2, 1);
       // The length is given because the string holds a NUL, which would otherwise end it. Blank
       // and NUL both count as blank cells, so the text ends at the 'a'.
       c.WriteGlyphs(std::string(" \0", 2));
     },
     {"a"}},
    {"the cursor moved down over blank rows",
     [](Console& c) {
       c.Write("su");
       c.MoveTo(5, 4);
       c.Write("giu");
     },
     {"su", "", "", "    giu"}},
    {"the cursor left below the text",
     [](Console& c) {
       c.Write("testo");
       c.MoveTo(1, 20);
       c.LineBreak();
     },
     {"testo"}},
    {"rows keep their text as they scroll up",
     [](Console& c) {
       c.Write("via");
       c.MoveTo(1, 24);
       c.Write(std::string(70, 'a'));
       c.MoveTo(1, 25);
       c.Write("z");
       // The only scroll here: "via" leaves from row 1, the row of 70 letters goes from 24 to 23
       // and the 'z' from 25 to 24, so 22 empty rows come first.
       c.Write(10);
     },
     {"",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      std::string(70, 'a'),
      "z"}},
    {"the only text scrolls off the top",
     [](Console& c) {
       c.Write("via");
       c.MoveTo(1, 25);
       c.Write(10);
     },
     {}},
    {"a run wrapping at the last column of the bottom row scrolls",
     [](Console& c) {
       c.MoveTo(78, 25);
       // "abc" fills columns 78 to 80 of the bottom row; the 'd' scrolls it up to row 24, and "de"
       // begins the new row 25.
       c.WriteGlyphs("abcde");
     },
     {"",  "", "", "", "", "", "", "", "", "", "", "",
      "",  "", "", "", "", "", "", "", "", "", "", std::string(77, ' ') + "abc",
      "de"}},
    {"a run ending in blanks", [](Console& c) { c.WriteGlyphs("ab   "); }, {"ab"}},
    {"a clear of the screen",
     [](Console& c) {
       c.Write("uno\r\ndue");
       c.ClearScreen();
     },
     {}},
};

TEST(ConsoleModel, TextEndsFollowWritesClearsAndScrolls) {
  for (const TextEndCase& c : kTextEndCases) {
    Console console(25);
    c.run(console);
    EXPECT_EQ(testing::ScreenRows(console), c.rows) << c.name;
    ExpectTextEndsAgreeWithCells(console, c.name);
  }
}

// Random writes, clears, moves and scrolls on screens of several sizes: after each one the
// rows' text and the last row with text are those the cells show.
TEST(ConsoleModel, TextEndsAgreeWithTheCellsAfterEveryOperation) {
  // The seed is fixed, so a failing step comes back at the same number in the next run. Adding or
  // removing a call to pick changes every draw after it.
  std::mt19937 rng(17);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // The small sizes bring out the edges: with one row each wrap scrolls, and with one column a
  // wide cluster has no room for its two halves.
  const std::pair<int, int> sizes[] = {{25, 80}, {3, 80}, {1, 80}, {4, 7}, {2, 1}};
  for (const auto& [rows, columns] : sizes) {
    Console console(rows, columns, nullptr);
    for (int step = 0; step < 1500; ++step) {
      switch (pick(10)) {
        case 0:
        case 1: {
          // Up to one character short of two full rows, so a run may wrap more than once. Three
          // characters in four are 'a', 'b' or a blank; the fourth may also be NUL, carriage
          // return or line feed.
          std::string text(static_cast<std::size_t>(pick(2 * columns)), ' ');
          for (char& ch : text)
            ch = "ab \0\r\n"[pick(pick(4) == 0 ? 6 : 3)];
          console.Write(text);
          break;
        }
        case 2:
          console.WriteGlyphs(
              std::string(static_cast<std::size_t>(pick(columns + 5)), "x "[pick(2)]));
          break;
        case 3:
          console.MoveTo(1 + pick(columns), 1 + pick(rows));
          break;
        case 4:
          console.ClearToEndOfRow();
          break;
        case 5:
          console.LineBreak();
          break;
        case 6:
          console.Write(10);
          break;
        case 7:
          pick(2) == 0 ? console.Write(static_cast<std::uint8_t>("a \0"[pick(3)]))
                       : console.WriteGlyph(static_cast<std::uint8_t>("a \0"[pick(3)]));
          break;
        case 8: {
          // UTF-8 text of wide and narrow clusters, marks, blanks and a control.
          static constexpr std::string_view kPieces[] = {"a", " ", "中", "e\u0301", "\x1b", "😀"};
          std::string text;
          for (int i = pick(columns + 3); i > 0; --i)
            text += kPieces[static_cast<std::size_t>(pick(6))];
          console.WriteText(text);
          break;
        }
        default:
          // Only one in twenty of these draws clears, about one step in 200, so that text has time
          // to build up between clears. The other draws do nothing.
          if (pick(20) == 0)
            console.ClearScreen();
          break;
      }
      ExpectTextEndsAgreeWithCells(console, std::to_string(rows) + "x" + std::to_string(columns) +
                                                ", step " + std::to_string(step));
      // Stops at the first step that disagrees, since the steps after it would mostly report the
      // same damage again.
      if (::testing::Test::HasFailure())
        return;
    }
  }
}

// The two ways of writing a text, as one run and byte by byte, reach each back end as the
// same output.
struct RunCase {
  const char* name;
  int rows;
  int column, row;  // where the text starts
  std::string text;
  bool glyphs;  // WriteGlyphs, else Write
};

// Starting places are chosen for the edges. The 202 bytes from row 2 of 4 fill rows 2 and 3 and
// put 42 in the bottom row, without a scroll. The last text, of 7 bytes with a NUL inside, has its
// blanks and NUL in columns 78 to 80 and "cd" in the next row.
const RunCase kRunCases[] = {
    {"plain words", 25, 1, 1, "Chi va piano va sano. (Proverbio)", true},
    {"glyphs of two and three bytes", 25, 3, 2, "citt\x85 \x01\x1b\xc4\xff e\x8a", true},
    {"a run across the last column", 25, 70, 3, "dodici lettere e oltre", true},
    {"a run across the last column of the bottom row", 3, 75, 3, "fino in fondo e oltre", true},
    {"a run of several rows", 4, 1, 2, std::string(200, 'w') + "\x85\x85", true},
    {"controls between runs", 3, 1, 1, "uno\r\ndue\a\r\ntre\r\nquattro\ncinque\rsei", false},
    {"blanks and NUL at the end of a row", 25, 76, 1, std::string("ab \0 cd", 7), true},
};

// The case's text written at its place, as one run or byte by byte.
void WriteRun(Console& console, const RunCase& c, bool oneByOne) {
  console.MoveTo(c.column, c.row);
  console.SetAttribute(0x1E);
  if (!oneByOne) {
    c.glyphs ? console.WriteGlyphs(c.text) : console.Write(c.text);
    return;
  }
  // The cast matters for bytes such as 0x85: where char is signed they are negative, and the
  // console takes values from 0 to 255.
  for (char b : c.text)
    c.glyphs ? console.WriteGlyph(static_cast<std::uint8_t>(b))
             : console.Write(static_cast<std::uint8_t>(b));
}

// The pipe is declared first and the console last, so they are destroyed the other way round and
// neither the back end nor its descriptor goes before its user. The output is read after Finish,
// so what Finish sends is compared too.
std::string PlainOutput(const RunCase& c, bool oneByOne) {
  testing::PipeCapture output;
  PlainConsole backend(output.WriteFd());
  Console console(c.rows, &backend);
  WriteRun(console, c, oneByOne);
  console.Finish();
  return output.Available();
}

std::string TerminalOutput(const RunCase& c, bool oneByOne) {
  testing::PipeCapture output;
  TerminalConsole backend(output.WriteFd(), {c.rows, kColumns});
  Console console(c.rows, &backend);
  WriteRun(console, c, oneByOne);
  // The flush sends the run by itself. The coloured "!" written afterwards shows whether both ways
  // left the back end with the same cursor and attribute, which the run's own bytes might not
  // tell.
  console.Flush();
  console.SetTextColour(2);
  console.Write("!");
  console.Finish();
  return output.Available();
}

TEST(ConsoleModel, ARunOfTextReachesTheBackEndsAsItsBytesOneByOne) {
  for (const RunCase& c : kRunCases) {
    const std::string plain = PlainOutput(c, false);
    // Two empty outputs would compare equal, so the plain one must first hold something.
    EXPECT_FALSE(plain.empty()) << c.name;
    EXPECT_EQ(plain, PlainOutput(c, true)) << c.name;
    EXPECT_EQ(TerminalOutput(c, false), TerminalOutput(c, true)) << c.name;
  }
}

}  // namespace
}  // namespace mottario::platform
