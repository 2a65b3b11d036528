#include "phrases/phrase_display.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "phrases_test_support.h"

namespace mottario::phrases {
namespace {

using test::Phrase;
using test::PhraseRun;
using test::Repeat;
using Kind = testing::RecordingSpeaker::Kind;
using testing::RowText;
using Event = testing::RecordingSpeaker::Event;

// Text 14 and author 11 on background 1.
constexpr std::uint8_t kTextAttr = 0x1E;
constexpr std::uint8_t kAuthorAttr = 0x1B;
constexpr std::uint8_t kWarningAttr = 0x9B;
constexpr std::uint8_t kFillAttr = 0x07;
// Blinking, with other colours: none of it may leak into the phrase's attributes.
constexpr std::uint8_t kCallerAttr = 0xC5;
constexpr int kFilledRows = 24;

class Display : public ::testing::Test {
 protected:
  Display() {
    // Rows of dots show what the display clears and what it leaves alone.
    platform::Console& console = run.host.console;
    for (int row = 1; row <= kFilledRows; ++row) {
      console.MoveTo(1, row);
      console.Write(Repeat('.', 79));
    }
    console.MoveTo(1, 1);
    console.SetAttribute(kCallerAttr);
  }

  void Show(const Phrase& lines) {
    PhraseBuffer buffer;
    // Lines left from a longer phrase before must not show.
    for (int i = 0; i < 30; ++i)
      buffer.AddLine().text = "stale (Old)";
    buffer.Clear();
    for (const std::string& line : lines)
      buffer.AddLine().text = line;
    SplitTextAuthor(buffer);
    ShowPhrase(run.host.console, run.host.speaker, run.host.clock, run.host.keyboard, buffer,
               colours, testMode);
  }

  // The row as text with a letter per cell for its attribute: t text, a author, w warning,
  // . the dots left as they were, ? anything else.
  std::string Paint(int row) const {
    std::string paint;
    for (int column = 1; column <= platform::kColumns; ++column) {
      const platform::Cell cell = run.host.console.At(column, row);
      char mark = '?';
      if (cell.attr == kTextAttr)
        mark = 't';
      if (cell.attr == kAuthorAttr)
        mark = 'a';
      if (cell.attr == kWarningAttr)
        mark = 'w';
      if (cell.attr == kFillAttr && cell.ch == '.')
        mark = '.';
      paint += mark;
    }
    return paint;
  }

  // The expected paint of a row: each part's letter for its length, then fill to column 80.
  static std::string Expect(std::vector<std::pair<char, std::size_t>> parts, char fill) {
    std::string paint;
    for (auto [mark, n] : parts)
      paint += std::string(n, mark);
    paint.resize(static_cast<std::size_t>(platform::kColumns), fill);
    return paint;
  }
  // The paint of a prefilled row from column from + 1 on, as long as nothing touched it.
  static std::string Untouched(std::size_t from) { return std::string(79 - from, '.') + '?'; }

  void ExpectCursorAt(int column, int row) {
    EXPECT_EQ(run.host.console.Column(), column);
    EXPECT_EQ(run.host.console.Row(), row);
    EXPECT_EQ(run.host.console.Attribute(), kCallerAttr);
  }

  PhraseRun run;
  Colours colours{14, 11, 1};
  bool testMode = false;
};

struct SplitCase {
  const char* name;
  Phrase lines;
  std::size_t textPart;  // length of the last line's text part
  bool author;
};

class DisplaySplit : public Display, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(DisplaySplit, LastLineSplitsAtItsLastParenthesis) {
  const SplitCase& c = GetParam();
  Show(c.lines);
  const int rows = static_cast<int>(c.lines.size());
  for (int row = 1; row < rows; ++row) {
    const std::string& line = c.lines[static_cast<std::size_t>(row - 1)];
    EXPECT_EQ(RowText(run.host.console, row), line);
    EXPECT_EQ(Paint(row), Expect({{'t', line.size()}}, 't')) << row;
  }
  const std::string& last = c.lines.back();
  if (c.author) {
    EXPECT_EQ(RowText(run.host.console, rows), last);
    EXPECT_EQ(Paint(rows), Expect({{'t', c.textPart}, {'a', last.size() - c.textPart}}, 'a'));
  } else {
    // Outside test mode the rest of the row keeps what it had.
    EXPECT_EQ(RowText(run.host.console, rows), last + Repeat('.', 79 - last.size()));
    EXPECT_EQ(Paint(rows), std::string(last.size(), 't') + Untouched(last.size()));
  }
  EXPECT_EQ(RowText(run.host.console, rows + 1), Repeat('.', 79));
  ExpectCursorAt(1, rows + 1);
  EXPECT_TRUE(run.host.speaker.events.empty());
}

Phrase TwentyThreeLines() {
  Phrase lines;
  for (int i = 1; i < 23; ++i)
    lines.push_back("line (" + std::to_string(i));
  lines.push_back("last (A)");
  return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Phrases, DisplaySplit,
    ::testing::Values(SplitCase{"SayingAndAuthor", {"Chi va piano (Proverbio)"}, 13, true},
                      SplitCase{"TwoParentheses", {"a (b) c (D)"}, 8, true},
                      SplitCase{"TextAfterClosing", {"x (A)."}, 2, true},
                      SplitCase{"StartsWithParenthesis", {"(A) tutto"}, 0, true},
                      SplitCase{"ClosingWithoutOpening", {"x A)"}, 4, false},
                      SplitCase{"ParenthesisInEarlierLines", {"a (b", "c ( d", "e (F)"}, 2, true},
                      SplitCase{"TwentyThreeLines", TwentyThreeLines(), 5, true}),
    [](const auto& named) { return std::string(named.param.name); });

TEST_F(Display, Line80IsFollowedDirectlyByTheNextLine) {
  Show({Repeat('x', 80), "b (A)"});
  EXPECT_EQ(RowText(run.host.console, 1), Repeat('x', 80));
  EXPECT_EQ(Paint(1), Expect({}, 't'));
  EXPECT_EQ(RowText(run.host.console, 2), "b (A)");
  EXPECT_EQ(Paint(2), Expect({{'t', 2}, {'a', 3}}, 'a'));
  EXPECT_EQ(RowText(run.host.console, 3), Repeat('.', 79));
  ExpectCursorAt(1, 3);
}

TEST_F(Display, LineBytesAreWrittenAsText) {
  Show({"50% ^C12 ~ (A)"});
  EXPECT_EQ(RowText(run.host.console, 1), "50% ^C12 ~ (A)");
}

// Counts the bells a console rings.
class BellCounter : public platform::ConsoleBackend {
 public:
  void Bell() override { ++bells; }
  int bells = 0;
};

// A saying's bytes 7, 10 and 13, in its text and in its author, each take a cell and show
// their glyphs (7 is the bullet); no bell rings, no tone sounds, nothing moves the cursor.
TEST(DisplayGlyphs, ControlBytesOfASayingShowTheirGlyphsAndRingNothing) {
  BellCounter bells;
  platform::Console console(25, &bells);
  testing::RecordingSpeaker speaker;
  testing::RecordingClock clock(speaker);
  testing::ScriptedBytes keys;
  platform::Keyboard keyboard(keys);
  PhraseBuffer buffer;
  buffer.AddLine().text =
      "Din\x07"
      "don";
  buffer.AddLine().text =
      "a\x0D\x0A"
      "b (Campana\x07)";
  SplitTextAuthor(buffer);
  for (bool testMode : {false, true}) {
    console.ClearScreen();
    ShowPhrase(console, speaker, clock, keyboard, buffer, Colours{14, 11, 1}, testMode);
    EXPECT_EQ(RowText(console, 1),
              "Din\x07"
              "don");
    EXPECT_EQ(RowText(console, 2),
              "a\x0D\x0A"
              "b (Campana\x07)");
    EXPECT_EQ(console.At(4, 1).attr, kTextAttr);
    EXPECT_EQ(console.At(15, 2).attr, kAuthorAttr);
    EXPECT_EQ(console.At(4, 1).ch, U'\u2022');
    EXPECT_EQ(console.Column(), 1);
    EXPECT_EQ(console.Row(), 3);
  }
  EXPECT_EQ(bells.bells, 0);
  EXPECT_TRUE(speaker.events.empty());
}

TEST_F(Display, MissingAuthorInTestModeWarns) {
  testMode = true;
  run.host.keys.Add("ab\x1b[A", /*typedAhead=*/true);
  run.host.keys.Add("z");
  Show({"Primo", "senza autore"});
  EXPECT_EQ(Paint(1), Expect({{'t', 5}}, 't'));
  // The text line is not cleared behind its end, nor is the message's row.
  EXPECT_EQ(RowText(run.host.console, 2), "senza autore" + Repeat('.', 67));
  EXPECT_EQ(Paint(2), std::string(12, 't') + Untouched(12));
  const std::string message = "<MANCA IL NOME DELL'AUTORE>";
  EXPECT_EQ(RowText(run.host.console, 3), message + Repeat('.', 79 - message.size()));
  EXPECT_EQ(Paint(3), std::string(message.size(), 'w') + Untouched(message.size()));
  ExpectCursorAt(1, 4);
  EXPECT_EQ(run.host.speaker.events, (std::vector<Event>{{Kind::Start, 1000},
                                                         {Kind::Wait, 150},
                                                         {Kind::Start, 2000},
                                                         {Kind::Wait, 100},
                                                         {Kind::Stop, 0}}));
  // The keys typed ahead are gone, the extended one read as a pair; the answer is left.
  EXPECT_EQ(run.host.keys.Remaining(), 1u);
  EXPECT_EQ(run.host.keyboard.ReadKey(), 'z');
}

TEST_F(Display, AuthorInTestModeGivesNoWarning) {
  testMode = true;
  run.host.keys.Add("k", /*typedAhead=*/true);
  Show({"detto (A)"});
  EXPECT_TRUE(run.host.speaker.events.empty());
  EXPECT_EQ(run.host.keys.Remaining(), 1u);
  ExpectCursorAt(1, 2);
}

TEST_F(Display, EmptyPhraseWritesOnlyTheLineEnd) {
  Show({});
  EXPECT_EQ(Paint(1), Untouched(0));
  EXPECT_TRUE(run.host.speaker.events.empty());
  ExpectCursorAt(1, 2);
}

TEST_F(Display, EmptyPhraseInTestModeWarnsOfTheMissingAuthor) {
  testMode = true;
  Show({});
  EXPECT_EQ(Paint(1), Untouched(0));
  EXPECT_EQ(RowText(run.host.console, 2).substr(0, 27), "<MANCA IL NOME DELL'AUTORE>");
  EXPECT_EQ(Paint(2).substr(0, 27), std::string(27, 'w'));
  EXPECT_EQ(run.host.speaker.events.size(), 5u);
  ExpectCursorAt(1, 3);
}

TEST_F(Display, AtTheBottomTheScreenScrolls) {
  run.host.console.MoveTo(1, 25);
  Show({"uno", "due (A)"});
  EXPECT_EQ(RowText(run.host.console, 23), "uno");
  EXPECT_EQ(RowText(run.host.console, 24), "due (A)");
  ExpectCursorAt(1, 25);
}

// The colours of the switches given: each switch its own colour; without /CS the terminal's
// background and, for a colour not given, its foreground; with /CS the old colours for the
// others.
TEST(ColoursOfSwitches, EachSwitchSetsItsOwnColourAndTheOthersFollowTheBackground) {
  using Given = std::optional<std::int16_t>;
  constexpr std::int16_t own = platform::kTerminalColour;
  struct Case {
    Given text, author, background;
    Colours expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, {own, own, own}},
      {14, std::nullopt, std::nullopt, {14, own, own}},
      {std::nullopt, 10, std::nullopt, {own, 10, own}},
      {14, 10, std::nullopt, {14, 10, own}},
      {std::nullopt, std::nullopt, 1, {15, 7, 1}},
      {std::nullopt, std::nullopt, 0, {15, 7, 0}},
      {14, std::nullopt, 1, {14, 7, 1}},
      {std::nullopt, 10, 1, {15, 10, 1}},
      {14, 10, 1, {14, 10, 1}},
      {0, 0, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const Colours got = ColoursOfSwitches(c.text, c.author, c.background);
    EXPECT_EQ(got.text, c.expected.text);
    EXPECT_EQ(got.author, c.expected.author);
    EXPECT_EQ(got.background, c.expected.background);
  }
}

// In the terminal's own colours the text is bold and the author plain, no background is set
// and a cookie's colour keeps its own on the terminal's background; the warning of a missing
// author blinks in the author's colour, without the text's bold.
TEST(DisplayInTheTerminalsColours, TextBoldAuthorPlainNoBackground) {
  constexpr std::uint16_t kOwn = 7 | platform::kDefaultForeground | platform::kDefaultBackground;
  PhraseRun run;
  platform::Console& console = run.host.console;
  PhraseBuffer buffer;
  PhraseLine& line = buffer.AddLine();
  line.text = "Un verde sole (Autore)";
  line.runs.push_back({3, 8, {2, false, false}});
  SplitTextAuthor(buffer);
  ShowPhrase(console, run.host.speaker, run.host.clock, run.host.keyboard, buffer, Colours{},
             false);
  ASSERT_EQ(RowText(console, 1), "Un verde sole (Autore)");
  EXPECT_EQ(console.At(1, 1).attr, kOwn | platform::kBold);
  EXPECT_EQ(console.At(4, 1).attr, 2 | platform::kDefaultBackground);
  EXPECT_EQ(console.At(10, 1).attr, kOwn | platform::kBold);
  EXPECT_EQ(console.At(15, 1).attr, kOwn);
  EXPECT_EQ(console.At(22, 1).attr, kOwn);

  PhraseBuffer noAuthor;
  noAuthor.AddLine().text = "Senza autore";
  SplitTextAuthor(noAuthor);
  ShowPhrase(console, run.host.speaker, run.host.clock, run.host.keyboard, noAuthor, Colours{},
             true);
  EXPECT_EQ(RowText(console, 2), "Senza autore");
  EXPECT_EQ(console.At(1, 2).attr, kOwn | platform::kBold);
  EXPECT_EQ(RowText(console, 3), "<MANCA IL NOME DELL'AUTORE>");
  EXPECT_EQ(console.At(1, 3).attr, kOwn | 0x80);
}

// The program's own lines in a saying's colours: the text colour bold where it is the
// terminal's, the author colour never, whatever bold was in force before.
TEST(ApplyColours, TextBoldOnlyInTheTerminalsForeground) {
  constexpr std::uint16_t kOwn = 7 | platform::kDefaultForeground | platform::kDefaultBackground;
  struct Case {
    Colours colours;
    bool author;
    std::uint16_t expected;
  };
  const Case cases[] = {
      {Colours{}, false, kOwn | platform::kBold},
      {Colours{}, true, kOwn},
      {Colours{14, 11, 1}, false, 0x1E},
      {Colours{14, 11, 1}, true, 0x1B},
      {Colours{14, platform::kTerminalColour, platform::kTerminalColour}, false,
       14 | platform::kDefaultBackground},
      {Colours{14, platform::kTerminalColour, platform::kTerminalColour}, true,
       7 | platform::kDefaultForeground | platform::kDefaultBackground},
  };
  for (const Case& c : cases) {
    platform::Console console(25);
    console.SetAttribute(platform::kBold | 0x9C);
    ApplyColours(console, c.colours, c.author);
    EXPECT_EQ(console.Attribute(), c.expected) << c.colours.text << (c.author ? " author" : "");
  }
}

}  // namespace
}  // namespace mottario::phrases
