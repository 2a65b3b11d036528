#include <gtest/gtest.h>

#include <string>

#include "console/markup.h"
#include "platform_testing/fake_host.h"

namespace mottario::console {
namespace {

using platform::Cell;

// Runs FatalError and hands back the exit code it ended with.
int ExitCodeOf(testing::FakeHost& fake, std::string_view message) {
  try {
    FatalError(fake.services, message);
  } catch (const testing::ExitCalled& exit) {
    return exit.code;
  }
  ADD_FAILURE() << "FatalError returned";
  return -1;
}

void ExpectCells(const platform::Console& console, int column, int row, std::string_view text,
                 std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int col = column + static_cast<int>(i);
    EXPECT_EQ(console.At(col, row), (Cell{static_cast<std::uint8_t>(text[i]), attr}))
        << "column " << col << ", row " << row;
  }
}

TEST(FatalError, PrefixInColour13MessageInColour12ExitCode2) {
  testing::FakeHost fake;
  EXPECT_EQ(ExitCodeOf(fake, "Memoria insufficiente%n"), 2);
  ExpectCells(fake.console, 1, 1, "ERRORE: ", 13);
  ExpectCells(fake.console, 9, 1, "Memoria insufficiente", 12);
  EXPECT_EQ(fake.console.Column(), 1);
  EXPECT_EQ(fake.console.Row(), 2);
  EXPECT_EQ(fake.console.Attribute(), 12);
  EXPECT_TRUE(fake.speaker.events.empty());
}

// The writer alone returns (nothing ends the process) and writes what FatalError writes.
TEST(FatalError, TheMessageWriterReturnsAndWritesTheSameCells) {
  testing::FakeHost written;
  testing::FakeHost ended;
  EXPECT_NO_THROW(WriteFatalMessage(written.console, "File \"^C11A^C12\" Non Trovato%n"));
  EXPECT_EQ(ExitCodeOf(ended, "File \"^C11A^C12\" Non Trovato%n"), 2);
  EXPECT_EQ(testing::ScreenRows(written.console),
            std::vector<std::string>{"ERRORE: File \"A\" Non Trovato"});
  ExpectCells(written.console, 1, 1, "ERRORE: ", 13);
  ExpectCells(written.console, 15, 1, "A", 11);
  for (int column = 1; column <= 32; ++column)
    EXPECT_EQ(written.console.At(column, 1), ended.console.At(column, 1)) << column;
  EXPECT_EQ(written.console.Row(), ended.console.Row());
}

TEST(FatalError, EmptyMessageLeavesTheCursorOnTheLine) {
  testing::FakeHost fake;
  EXPECT_EQ(ExitCodeOf(fake, ""), 2);
  EXPECT_EQ(testing::ScreenRows(fake.console), std::vector<std::string>{"ERRORE:"});
  ExpectCells(fake.console, 1, 1, "ERRORE: ", 13);
  EXPECT_EQ(fake.console.Column(), 9);
  EXPECT_EQ(fake.console.Row(), 1);
}

TEST(FatalError, MessageMarkupIsInterpretedAndTheJoinIsCutTo255) {
  testing::FakeHost fake;
  // 16 characters of prefix and 237 of message leave room for only "^C" of the last code.
  std::string message = "^C11A^C12";  // appended, not added: GCC 12 misreports the sum
  message.append(228, 'b');
  message += "^C14c";
  EXPECT_EQ(ExitCodeOf(fake, message), 2);
  ExpectCells(fake.console, 9, 1, "A", 11);
  ExpectCells(fake.console, 10, 1, std::string(71, 'b'), 12);
  // 8 + 1 + 228 characters, then "^C" of the cut code as text.
  const int written = 8 + 1 + 228;
  ExpectCells(fake.console, written % 80 + 1, written / 80 + 1, "^C", 12);
  EXPECT_EQ(fake.console.At(written % 80 + 3, written / 80 + 1).ch, ' ');
}

}  // namespace
}  // namespace mottario::console
