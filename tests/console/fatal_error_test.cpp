#include <gtest/gtest.h>

#include <string>

#include "console/markup.h"
#include "platform_testing/fake_host.h"

namespace mottario::console {
namespace {

using platform::Cell;

// Writes the error message; the writer ends nothing, the end (exit code 2) is its caller's.
void Write(testing::FakeHost& fake, std::string_view message) {
  try {
    WriteFatalMessage(fake.console, fake.messages, message);
  } catch (const testing::ExitCalled& exit) {
    ADD_FAILURE() << "the message writer ended the program with " << exit.code;
  }
}

void ExpectCells(const platform::Console& console, int column, int row, std::string_view text,
                 std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int col = column + static_cast<int>(i);
    EXPECT_EQ(console.At(col, row), (Cell{static_cast<std::uint8_t>(text[i]), attr}))
        << "column " << col << ", row " << row;
  }
}

TEST(FatalMessage, PrefixInColour13MessageInColour12) {
  testing::FakeHost fake;
  Write(fake, "Memoria insufficiente%n");
  ExpectCells(fake.console, 1, 1, "ERRORE: ", 13);
  ExpectCells(fake.console, 9, 1, "Memoria insufficiente", 12);
  EXPECT_EQ(fake.console.Column(), 1);
  EXPECT_EQ(fake.console.Row(), 2);
  EXPECT_EQ(fake.console.Attribute(), 12);
  EXPECT_TRUE(fake.speaker.events.empty());
}

// A name in its own colour inside the message, as the messages about files show it.
TEST(FatalMessage, AColourCodeInsideTheMessage) {
  testing::FakeHost fake;
  Write(fake, "File \"^C11A^C12\" Non Trovato%n");
  EXPECT_EQ(testing::ScreenRows(fake.console),
            std::vector<std::string>{"ERRORE: File \"A\" Non Trovato"});
  ExpectCells(fake.console, 1, 1, "ERRORE: ", 13);
  ExpectCells(fake.console, 9, 1, "File \"", 12);
  ExpectCells(fake.console, 15, 1, "A", 11);
  ExpectCells(fake.console, 16, 1, "\" Non Trovato", 12);
  EXPECT_EQ(fake.console.Row(), 2);
}

TEST(FatalMessage, EmptyMessageLeavesTheCursorOnTheLine) {
  testing::FakeHost fake;
  Write(fake, "");
  EXPECT_EQ(testing::ScreenRows(fake.console), std::vector<std::string>{"ERRORE:"});
  ExpectCells(fake.console, 1, 1, "ERRORE: ", 13);
  EXPECT_EQ(fake.console.Column(), 9);
  EXPECT_EQ(fake.console.Row(), 1);
}

TEST(FatalMessage, MessageMarkupIsInterpretedAndTheJoinIsCutTo255) {
  testing::FakeHost fake;
  // 16 characters of prefix and 237 of message leave room for only "^C" of the last code.
  std::string message = "^C11A^C12";  // appended, not added: GCC 12 misreports the sum
  message.append(228, 'b');
  message += "^C14c";
  Write(fake, message);
  ExpectCells(fake.console, 9, 1, "A", 11);
  ExpectCells(fake.console, 10, 1, std::string(71, 'b'), 12);
  // 8 + 1 + 228 characters, then "^C" of the cut code as text.
  const int written = 8 + 1 + 228;
  ExpectCells(fake.console, written % 80 + 1, written / 80 + 1, "^C", 12);
  EXPECT_EQ(fake.console.At(written % 80 + 3, written / 80 + 1).ch, ' ');
}

}  // namespace
}  // namespace mottario::console
