#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform_testing/fake_host.h"

namespace mottario::platform {
namespace {

using testing::RowText;
using namespace std::string_view_literals;

constexpr std::uint8_t kBlueOnRed = 0x41;

void ExpectRowCells(const Console& console, int row, const Cell& expected) {
  for (int column = 1; column <= kColumns; ++column) {
    EXPECT_EQ(console.At(column, row), expected) << "column " << column << " row " << row;
  }
}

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
    const int column = 76 + i > kColumns ? 76 + i - kColumns : 76 + i;
    const int row = 76 + i > kColumns ? 3 : 2;
    EXPECT_EQ(console.At(column, row), (Cell{expected[i], kBlueOnRed})) << "byte " << i;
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
  console.Write(10);
  EXPECT_EQ(RowText(console, 1), "due");
  EXPECT_EQ(RowText(console, 2), "tre");
  ExpectRowCells(console, 3, Cell{' ', kBlueOnRed});
  EXPECT_EQ(console.Column(), 4);
  EXPECT_EQ(console.Row(), 3);

  // Writing the last cell of the bottom row scrolls as well.
  console.MoveTo(80, 3);
  console.Write('z');
  EXPECT_EQ(console.At(80, 2), (Cell{'z', kBlueOnRed}));
  EXPECT_EQ(RowText(console, 1), "tre");
  EXPECT_EQ(console.Column(), 1);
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
  EXPECT_EQ(console.At(2, 2), (Cell{'b', kStartAttribute}));
  for (int column = 3; column <= kColumns; ++column) {
    EXPECT_EQ(console.At(column, 2), (Cell{' ', 0x20}));
  }
  EXPECT_EQ(console.Column(), 3);
  EXPECT_EQ(console.Row(), 2);
}

TEST(ConsoleModel, MovesOutsideTheScreenAreIgnored) {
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
  console.ClearToEndOfRow();
  for (int column = 2; column <= 50; ++column)
    EXPECT_EQ(console.At(column, 2), (Cell{' ', kBlueOnRed})) << column;

  console.MoveTo(51, 3);
  EXPECT_EQ(console.Column(), 2) << "column 51 is outside the screen";
  console.MoveTo(50, 3);
  console.Write('z');  // the last cell of the bottom row scrolls
  EXPECT_EQ(console.At(50, 2).ch, 'z');
  EXPECT_EQ(console.At(1, 1).ch, 'c');
  EXPECT_EQ(console.Column(), 1);
  EXPECT_EQ(console.Row(), 3);

  // The width is kept between 1 and 80.
  EXPECT_EQ(Console(25, 200, nullptr).Columns(), kColumns);
  EXPECT_EQ(Console(25, 0, nullptr).Columns(), 1);
}

}  // namespace
}  // namespace mottario::platform
