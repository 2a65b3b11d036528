#include "platform/terminal_console.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pipe_capture.h"
#include "platform/plain_console.h"
#include "platform/terminal_restore.h"
#include "platform/unicode.h"

namespace mottario::platform {
namespace {

using testing::PipeCapture;

// Terminal output cut into control sequences ("ESC [ parameters final"), single control
// bytes and runs of text.
struct Token {
  // Decides which of the other members mean something; the rest stay empty or zero.
  enum class Kind { Sequence, Control, Text } kind;
  std::string parameters;  // of a sequence
  char final = 0;          // of a sequence; the byte of a control
  std::string text;

  bool IsSgr() const { return kind == Kind::Sequence && final == 'm'; }
  // Compares the parameters and the final byte joined together, so "ESC [ 30 G" is matched by
  // "30G".
  bool Is(std::string_view sequence) const {
    return kind == Kind::Sequence && parameters + final == sequence;
  }
};

// Takes one token per turn of the loop, choosing by the first byte. "ESC [10Gd" gives a sequence
// with parameters "10" and final 'G', then the text "d". Bytes that do not fit fail the running
// test from in here, so callers need no error result.
std::vector<Token> Tokens(std::string_view out) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < out.size();) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c == 0x1B) {
      EXPECT_LT(i + 1, out.size());
      EXPECT_EQ(out[i + 1], '[') << "only control sequences expected";
      std::size_t end = i + 2;
      // A sequence ends at its first byte from 0x40 to 0x7E; digits, ';' and '?' lie below that
      // range and so count as parameters.
      while (end < out.size() && (out[end] < 0x40 || out[end] > 0x7E))
        ++end;
      if (end >= out.size()) {
        ADD_FAILURE() << "sequence cut short";
        break;
      }
      tokens.push_back(
          {Token::Kind::Sequence, std::string(out.substr(i + 2, end - i - 2)), out[end], {}});
      i = end + 1;
    } else if (c < 0x20 || c == 0x7F) {
      tokens.push_back({Token::Kind::Control, {}, static_cast<char>(c), {}});
      ++i;
    } else {
      std::size_t end = i;
      // The cast matters for UTF-8: where char is signed, a byte such as 0xE2 would compare as
      // less than 0x20, the run would be empty and the outer loop would never advance.
      while (end < out.size() && static_cast<unsigned char>(out[end]) >= 0x20 && out[end] != 0x7F) {
        ++end;
      }
      tokens.push_back({Token::Kind::Text, {}, 0, std::string(out.substr(i, end - i))});
      i = end;
    }
  }
  return tokens;
}

// Splits "0;33;44" into {0, 33, 44}. Order and repeats are lost, and a sequence without parameters
// gives an empty set, which is not equal to {0}.
std::set<int> SgrNumbers(const Token& sgr) {
  std::set<int> numbers;
  std::stringstream in(sgr.parameters);
  for (std::string part; std::getline(in, part, ';');)
    numbers.insert(std::stoi(part));
  return numbers;
}

// The SGR sequence in force at each run of text.
std::vector<std::pair<std::string, std::set<int>>> TextWithColours(std::string_view out) {
  std::vector<std::pair<std::string, std::set<int>>> runs;
  // Each SGR sequence replaces this set instead of adding to it, so a check on a run sees just
  // what the latest sequence named. Text before the first one gets an empty set.
  std::set<int> current;
  for (const Token& token : Tokens(out)) {
    if (token.IsSgr())
      current = SgrNumbers(token);
    if (token.kind == Token::Kind::Text)
      runs.emplace_back(token.text, current);
  }
  return runs;
}

// What a terminal console of 80 columns writes before anything else: with auto-wrap on, a blank
// in each column and a carriage return, which start a row of its own after text on the
// cursor's row and leave the cursor where it is at the start of a row.
const std::string kFreshRow = "\x1b[?7h" + std::string(80, ' ') + "\r";

class TerminalConsoleTest : public ::testing::Test {
 protected:
  // The output so far, without the start of a row of its own (checked where the output begins).
  std::string Available() {
    std::string out = output.Available();
    if (!started_ && !out.empty()) {
      started_ = true;
      EXPECT_EQ(out.substr(0, kFreshRow.size()), kFreshRow) << "the output starts elsewhere";
      out.erase(0, std::min(out.size(), kFreshRow.size()));
    }
    return out;
  }
  std::string Finished() {
    console.Finish();
    return Available();
  }
  bool started_ = false;
  PipeCapture output;
  TerminalConsole backend{output.WriteFd(), {25, kColumns}};
  Console console{25, &backend};
};

TEST_F(TerminalConsoleTest, AutoWrapIsOffWhileRunningAndGivenBackAtTheEnd) {
  console.Write("x");
  const std::string out = Finished();
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(out.rfind("\x1b[?7l", 0), 0u) << "auto-wrap off before anything else";
  const std::string restore = "\x1b[0m\x1b[?7h";
  ASSERT_GE(out.size(), restore.size());
  EXPECT_EQ(out.substr(out.size() - restore.size()), restore) << "given back last";
  // The first match is also the one at the end, so the restore sequence occurs just once.
  EXPECT_EQ(out.find(restore), out.size() - restore.size());
  EXPECT_EQ(Finished(), "");  // once only
}

// The start of a row of its own takes a blank for each of the terminal's columns, a wider
// terminal's too, where the model keeps 80; nothing else comes before auto-wrap goes off.
TEST(TerminalConsoleStart, BlanksFillTheTerminalsWholeRowBeforeAnythingElse) {
  const TerminalSize sizes[] = {{25, 80}, {25, 40}, {50, 132}, {24, 1}};
  for (const TerminalSize& size : sizes) {
    SCOPED_TRACE(std::to_string(size.columns) + " columns");
    PipeCapture output;
    TerminalConsole backend{output.WriteFd(), size};
    Console screen{size.rows, ScreenColumns(size), &backend};
    EXPECT_EQ(screen.Columns(), std::min(size.columns, kColumns));
    screen.Write("x");
    screen.Finish();
    const std::string start =
        "\x1b[?7h" + std::string(static_cast<std::size_t>(size.columns), ' ') + "\r\x1b[?7l";
    EXPECT_EQ(output.Available().substr(0, start.size()), start);
  }
}

TEST_F(TerminalConsoleTest, ColoursInDosOrderWithBlink) {
  // DOS counts blue as 1 and red as 4, while SGR counts red as 1 and blue as 4; green is 2 in
  // both. So DOS colour 1 is 34 and colour 4 is 31. The bright colours 8 to 15 lie 60 higher: 9 is
  // 94.
  const int foreground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  const int background[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  for (int colour = 0; colour < 16; ++colour) {
    for (int back = 0; back < 8; ++back) {
      for (int blink = 0; blink < 2; ++blink) {
        // Bits 0 to 3 hold the text colour, bits 4 to 6 the background and bit 7 blink: colour 14
        // on 1 with blink is 0x9E.
        console.SetAttribute(static_cast<std::uint8_t>(colour | back << 4 | blink << 7));
        console.Write('x');
      }
    }
  }
  const auto runs = TextWithColours(Finished());
  // Each character differs in attribute from the one before, so an SGR sequence parts them and
  // each becomes a run of its own.
  ASSERT_EQ(runs.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    // Undoes the nesting of the loops above, blink changing fastest: run 227 is colour 14,
    // background 1 and blink 1, which is attribute 0x9E.
    const int colour = i / 16, back = (i / 2) % 8, blink = i % 2;
    const int attr = colour | back << 4 | blink << 7;
    const auto& [text, sgr] = runs[static_cast<std::size_t>(i)];
    EXPECT_EQ(text, "x");
    EXPECT_TRUE(sgr.count(foreground[colour])) << "attribute " << attr;
    EXPECT_TRUE(sgr.count(background[back])) << "attribute " << attr;
    EXPECT_EQ(sgr.count(5), static_cast<std::size_t>(blink)) << "attribute " << attr;
  }
}

TEST_F(TerminalConsoleTest, ColoursAlreadyInForceAreNotSentAgain) {
  console.SetAttribute(0x1E);
  console.Write("ab");
  console.SetAttribute(0x1E);
  console.ClearToEndOfRow();
  console.Write("c");
  console.SetAttribute(0x07);
  console.SetAttribute(0x1E);  // changed and back before anything was written
  console.Write("d");
  console.SetAttribute(0x4F);
  console.Write("e");
  console.Flush();
  int sgrCount = 0;
  for (const Token& token : Tokens(Available()))
    sgrCount += token.IsSgr() ? 1 : 0;
  EXPECT_EQ(sgrCount, 2);  // 0x1E and 0x4F
}

// Everything but colours, in order: text, control bytes and the other sequences.
std::vector<std::string> Uncoloured(std::string_view out) {
  // Only line feed and carriage return get names of their own; another control byte, such as the
  // bell, shows as "control".
  std::vector<std::string> seen;
  for (const Token& token : Tokens(out)) {
    if (token.kind == Token::Kind::Text) {
      seen.push_back(token.text);
    } else if (token.kind == Token::Kind::Control) {
      seen.push_back(token.final == '\n' ? "LF" : token.final == '\r' ? "CR" : "control");
    } else if (!token.IsSgr()) {
      seen.push_back(token.parameters + token.final);
    }
  }
  return seen;
}

// The terminal is never asked where its cursor is: the model's row 1 is the cursor's row, and
// every placement is relative to where the terminal's cursor stands. Down is by line feeds (a
// terminal at its bottom row scrolls), then the column; up by cursor-up.
TEST_F(TerminalConsoleTest, CursorIsPlacedByRelativeMovesOnlyWhereOutputDoesNotFollowOn) {
  console.Write("abc");
  console.MoveTo(10, 5);
  console.Write("d");
  console.LineBreak();
  console.Write("e");
  console.MoveTo(80, 7);
  console.Write("fg");
  console.MoveTo(3, 2);
  console.Write("h");
  console.Flush();
  EXPECT_EQ(
      Uncoloured(Available()),
      (std::vector<std::string>{"?7l", "CR", "abc", "LF", "LF", "LF", "LF", "10G", "d",  "LF", "CR",
                                "e",   "LF", "80G", "f",  "LF", "CR", "g",  "6A",  "3G", "h"}));
}

TEST_F(TerminalConsoleTest, LineFeedsAreSentInTheTerminalsOwnColours) {
  console.SetAttribute(0x4E);
  console.Write("riga");
  console.LineBreak();
  console.Write("x");
  console.Flush();
  std::set<int> colours;
  for (const Token& token : Tokens(Available())) {
    if (token.IsSgr())
      colours = SgrNumbers(token);
    if (token.kind == Token::Kind::Control && token.final == '\n') {
      EXPECT_EQ(colours, std::set<int>{0}) << "a row scrolled in would take the colours";
    }
  }
}

TEST_F(TerminalConsoleTest, FlushWritesEverythingAndPlacesTheCursor) {
  console.Write("ciao");
  EXPECT_EQ(Available(), "");
  console.MoveTo(30, 10);
  console.Flush();
  const std::vector<Token> tokens = Tokens(Available());
  ASSERT_FALSE(tokens.empty());
  EXPECT_TRUE(tokens.back().Is("30G"));
}

TEST_F(TerminalConsoleTest, ScrollFillsTheNewRowInTheCurrentAttribute) {
  // Row 25 is the console's last, so the line break below has to scroll.
  console.MoveTo(1, 25);
  console.Write("ultima");
  console.SetAttribute(0x17);
  console.LineBreak();
  const std::vector<Token> tokens = Tokens(Finished());
  std::set<int> colours;
  bool lineFeed = false, erased = false;
  for (const Token& token : tokens) {
    if (token.IsSgr())
      colours = SgrNumbers(token);
    if (token.kind == Token::Kind::Control && token.final == '\n')
      lineFeed = true;
    // The line feed goes out in the terminal's own colours, so the attribute must be sent again
    // before the new row is erased. 0x17 is colour 7 on background 1, hence 37 and 44.
    if (lineFeed && token.Is("2K")) {
      erased = true;
      EXPECT_TRUE(colours.count(37) && colours.count(44));
    }
  }
  EXPECT_TRUE(lineFeed);
  EXPECT_TRUE(erased);
}

TEST_F(TerminalConsoleTest, ClearsAndBell) {
  console.SetAttribute(0x20);
  // The clear is sent at once in green and homes the cursor, so the later move to row 3 needs two
  // line feeds and "5G".
  console.ClearScreen();
  console.MoveTo(5, 3);
  console.SetAttribute(0x30);
  console.ClearToEndOfRow();
  console.Write(7);
  std::vector<std::string> seen;
  for (const Token& token : Tokens(Finished())) {
    if (token.IsSgr()) {
      const std::set<int> n = SgrNumbers(token);
      // Backgrounds 2 and 3 are SGR 42 and 46; the plain reset falls under "other".
      seen.push_back(n.count(42) ? "green" : n.count(46) ? "cyan" : "other");
    } else if (token.kind == Token::Kind::Sequence) {
      seen.push_back(token.parameters + token.final);
    } else if (token.kind == Token::Kind::Control) {
      seen.push_back(token.final == '\a' ? "bell" : "control");
    }
  }
  // Line feeds to row 3 in the terminal's own colours; the end brings the cursor to column 1.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"?7l", "green", "2J", "H", "other", "control", "control",
                                      "5G", "cyan", "K", "bell", "control", "other", "?7h"}));
}

TEST_F(TerminalConsoleTest, BytesReachTheTerminalOnlyAsGlyphs) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    // These three are acted on by Write as bell, line feed and carriage return, so they are left
    // out. The other 253 bytes need more than three rows of 80, which is why line feeds and
    // carriage returns still appear.
    if (b != 7 && b != 10 && b != 13)
      bytes += static_cast<char>(b);
  }
  console.Write(bytes);
  std::string text;
  for (const Token& token : Tokens(Finished())) {
    // Line feeds and carriage returns place the cursor; no other control byte is sent.
    if (token.kind == Token::Kind::Control) {
      EXPECT_TRUE(token.final == '\n' || token.final == '\r') << int(token.final);
    }
    if (token.kind == Token::Kind::Text)
      text += token.text;
  }
  // The expected characters are those of code page 437. Each is looked for by itself, so it does
  // not matter where the rows break. A raw 0x1B would also fail inside Tokens, which expects '['
  // after it.
  EXPECT_NE(text.find("\u263A"), std::string::npos);  // 0x01
  EXPECT_NE(text.find("\u2190"), std::string::npos);  // 0x1B
  EXPECT_NE(text.find("\u2302"), std::string::npos);  // 0x7F
  EXPECT_NE(text.find("\u00E8"), std::string::npos);  // 0x8A
}

// The text tokens and cursor moves of an output, in order: "text", or "@" and the sequence.
std::vector<std::string> TextAndMoves(std::string_view out) {
  std::vector<std::string> parts;
  for (const Token& token : Tokens(out)) {
    if (token.kind == Token::Kind::Text)
      parts.push_back(token.text);
    else if (token.kind == Token::Kind::Sequence && token.final == 'G')
      parts.push_back("@" + token.parameters + "G");
  }
  return parts;
}

// A wide character goes out once for its two cells and a mark right after its character;
// after every character outside ASCII the next cell is placed, whatever width the terminal
// gave it.
TEST_F(TerminalConsoleTest, UnicodeCellsGoOutInUtf8WithTheColumnPlacedAfterEach) {
  console.WriteText("a中e\u0301x\U0001F600.");
  const std::vector<std::string> parts = TextAndMoves(Finished());
  EXPECT_EQ(parts,
            (std::vector<std::string>{"a中", "@4G", "e\u0301", "@5G", "x\U0001F600", "@8G", "."}));
}

// A mark with no character before it in its cluster is drawn on a blank of its own, so that
// it does not join the cell before.
TEST_F(TerminalConsoleTest, AMarkAloneIsDrawnOnABlank) {
  console.WriteText("a");
  console.WriteText("\u0301");
  const std::vector<std::string> parts = TextAndMoves(Finished());
  EXPECT_EQ(parts, (std::vector<std::string>{"a \u0301"}));
}

TEST_F(TerminalConsoleTest, TextFromOutsideSendsNoControl) {
  std::string text;
  for (int b = 0; b < 256; ++b)
    text += static_cast<char>(b);
  for (char32_t c = 0x80; c < 0xA0; ++c)
    AppendUtf8(text, c);
  text += "\x1b]0;titolo\x07\x1b[2J";
  console.WriteText(text);
  for (const Token& token : Tokens(Finished())) {
    if (token.kind == Token::Kind::Control) {
      EXPECT_TRUE(token.final == '\n' || token.final == '\r') << int(token.final);
    }
    if (token.kind == Token::Kind::Sequence) {
      EXPECT_NE(token.final, 'J') << "a clear of the screen from the text";
    }
    if (token.kind == Token::Kind::Text) {
      EXPECT_EQ(token.text.find("\u0085"), std::string::npos) << "C1 control sent";
      EXPECT_EQ(token.text.find("\u009B"), std::string::npos) << "C1 control sent";
    }
  }
}

// The styles and the terminal's own colours take their places among the DOS colours; today's
// attributes keep their exact sequences.
TEST_F(TerminalConsoleTest, StylesAndTheTerminalsOwnColoursInTheSequence) {
  struct Case {
    std::uint16_t attr;
    std::string_view sequence;
  };
  const Case cases[] = {
      {0x1E, "\x1b[0;93;44m"},
      {0x9C, "\x1b[0;91;44;5m"},
      {kBold | 0x07, "\x1b[0;1;37;40m"},
      {kUnderline | 0x4A, "\x1b[0;4;92;41m"},
      {kDefaultForeground | 0x10, "\x1b[0;39;44m"},
      {kDefaultForeground | kDefaultBackground | 0x07, "\x1b[0;39;49m"},
      {kBold | kUnderline | kDefaultBackground | 0x8F, "\x1b[0;1;4;97;49;5m"},
  };
  for (const Case& c : cases) {
    console.SetAttribute(c.attr);
    console.Write('x');
  }
  const std::string out = Finished();
  std::size_t at = 0;
  for (const Case& c : cases) {
    const std::size_t found = out.find(std::string(c.sequence) + "x", at);
    EXPECT_NE(found, std::string::npos) << "attribute " << c.attr;
    at = found == std::string::npos ? at : found;
  }
}

// The output of the same drawing with and without colour.
std::string DrawnOutput(bool colour) {
  PipeCapture output;
  TerminalConsole backend{output.WriteFd(), {25, kColumns}, colour};
  Console screen{25, &backend};
  screen.SetAttribute(0x9E);
  screen.Write("lampeggia");
  screen.ClearToEndOfRow();
  screen.SetTextColour(3);
  screen.MoveTo(1, 25);
  screen.Write("fondo");
  screen.SetBackground(4);
  screen.LineBreak();  // scrolls
  screen.ClearScreen();
  screen.Write(7);
  screen.Finish();
  return output.Available();
}

TEST_F(TerminalConsoleTest, GlyphWritesShowBellLineFeedAndCarriageReturnAsGlyphs) {
  // Write would ring and move the cursor for these bytes. Here each must take one cell, which
  // leaves the cursor at column 4 of row 1.
  console.WriteGlyphs("\x07\x0a\x0d");
  EXPECT_EQ(console.Column(), 4);
  EXPECT_EQ(console.Row(), 1);
  const std::string out = Finished();
  std::string shown;
  for (const auto& [text, sgr] : TextWithColours(out))
    shown += text;
  EXPECT_EQ(shown, "\u2022\u25D9\u266A");
  EXPECT_EQ(out.find('\a'), std::string::npos) << "the bell rang";
}

// Stopped, the display gets its own colours and auto-wrap; continued, auto-wrap is off again,
// and the console sends its colours and places its column again before the next character.
TEST_F(TerminalConsoleTest, AfterAStopColoursAndColumnAreSentAgain) {
  console.SetAttribute(0x1E);
  console.Write("ab");
  console.Flush();
  Available();
  terminal::SuspendTerminal();
  EXPECT_EQ(Available(), terminal::kDisplayRestore);
  terminal::ResumeTerminal();
  EXPECT_EQ(Available(), terminal::kDisplayResume);
  console.Write("c");
  console.Flush();
  const std::vector<Token> tokens = Tokens(Available());
  const auto text = std::find_if(tokens.begin(), tokens.end(),
                                 [](const Token& t) { return t.kind == Token::Kind::Text; });
  ASSERT_NE(text, tokens.end());
  EXPECT_EQ(text->text, "c");
  const auto sgr = std::find_if(tokens.begin(), text, [](const Token& t) { return t.IsSgr(); });
  ASSERT_NE(sgr, text) << "colours not sent again";
  EXPECT_TRUE(SgrNumbers(*sgr).count(93) && SgrNumbers(*sgr).count(44));
  EXPECT_NE(std::find_if(tokens.begin(), text, [](const Token& t) { return t.Is("3G"); }), text)
      << "column not placed again";
}

TEST(TerminalConsoleColour, WithoutColourTheSameOutputHasNoColourOrBlink) {
  const std::string coloured = DrawnOutput(true);
  const std::string uncoloured = DrawnOutput(false);
  // Text, moves, clears and bell must match one for one; only SGR sequences may differ.
  EXPECT_EQ(Uncoloured(uncoloured), Uncoloured(coloured));
  int colours = 0;
  for (const Token& token : Tokens(coloured))
    colours += token.IsSgr() && SgrNumbers(token) != std::set<int>{0} ? 1 : 0;
  // Without this the comparison would prove nothing if the coloured run had sent no colours
  // either.
  EXPECT_GT(colours, 0);
  for (const Token& token : Tokens(uncoloured)) {
    if (token.IsSgr()) {
      EXPECT_EQ(SgrNumbers(token), std::set<int>{0}) << "SGR " << token.parameters;
    }
  }
}

// Follows the terminal's cursor through the output: line feeds keep the column and scroll at
// the bottom row, carriage return, cursor up, column, home.
struct FollowedCursor {
  // Scrolls counts the line feeds sent on the bottom row, where the row number itself cannot grow.
  int column = 1, row = 1, scrolls = 0;
};

// Works from the output alone, so it checks the backend's idea of the cursor independently.
// Sequences that do not move the cursor, such as clears and colours, fall through all the
// branches.
FollowedCursor Follow(std::string_view out, int startRow, int rows) {
  FollowedCursor at{1, startRow, 0};
  for (const Token& token : Tokens(out)) {
    // A missing parameter means 1. For "?7l" the result is 0, but no branch uses it then.
    const int n = token.parameters.empty() ? 1 : std::atoi(token.parameters.c_str());
    if (token.kind == Token::Kind::Text) {
      // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and do not
      // advance the column.
      for (char c : token.text)
        at.column += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    } else if (token.kind == Token::Kind::Control && token.final == '\n') {
      at.row < rows ? ++at.row : ++at.scrolls;
    } else if (token.kind == Token::Kind::Control && token.final == '\r') {
      at.column = 1;
    } else if (token.Is(std::to_string(n) + "A") || token.Is("A")) {
      // Cursor-up stops at the top row.
      at.row = std::max(1, at.row - n);
    } else if (token.final == 'G') {
      at.column = n;
    } else if (token.Is("H")) {
      // Home moves the cursor but undoes no scrolling, so the count is carried over.
      at = {1, 1, at.scrolls};
    }
  }
  return at;
}

// One drawing and where the cursor must be after Finish. The drawing is a plain function pointer,
// so its lambda can capture nothing.
struct EndCase {
  const char* name;
  void (*draw)(Console&);
  int startRow;  // the terminal's row of the model's row 1
  FollowedCursor after;
};

// At the end the cursor stands at the start of a row of its own, below the last text.
TEST(TerminalConsoleEnd, LeavesTheCursorOnARowOfItsOwnBelowTheText) {
  const EndCase cases[] = {
      {"after text on its row", [](Console& c) { c.Write("ERRORE: niente"); }, 3, {1, 4, 0}},
      {"at the start of the row below",
       [](Console& c) {
         c.Write("riga");
         c.LineBreak();
       },
       3,
       {1, 4, 0}},
      {"moved up above the text",
       [](Console& c) {
         c.Write("uno\r\ndue\r\ntre");
         c.MoveTo(1, 1);
       },
       1,
       {1, 4, 0}},
      {"in a blank row, not at column 1",
       [](Console& c) {
         c.Write("uno\r\n");
         c.MoveTo(41, 2);
       },
       1,
       {1, 2, 0}},
      {"text on the bottom row: one row scrolls in",
       [](Console& c) {
         c.ClearScreen();
         c.MoveTo(1, 25);
         c.Write("fondo");
       },
       7,
       {1, 25, 1}},
      {"started low: the terminal scrolls where the model does not",
       [](Console& c) { c.Write("a\r\nb\r\nc"); },
       24,
       {1, 25, 2}},
  };
  for (const EndCase& c : cases) {
    PipeCapture output;
    TerminalConsole backend{output.WriteFd(), {25, kColumns}};
    Console console{25, &backend};
    c.draw(console);
    console.Finish();
    const std::string out = output.Available();
    const FollowedCursor at = Follow(out, c.startRow, 25);
    EXPECT_EQ(at.column, c.after.column) << c.name;
    EXPECT_EQ(at.row, c.after.row) << c.name;
    EXPECT_EQ(at.scrolls, c.after.scrolls) << c.name;
  }
}

// The form chosen by the program holds for the cells written after it.
TEST(TerminalConsoleForm, ChosenFormHoldsForWhatFollows) {
  PipeCapture output;
  TerminalConsole backend{output.WriteFd(), {25, kColumns}, false, OutputForm::kAscii};
  Console console{25, &backend};
  console.WriteText("\u00E8 ");
  console.ChooseOutputForm(OutputForm::kUtf8);
  console.WriteText("\u00E8");
  console.Finish();
  const std::string out = output.Available();
  EXPECT_NE(out.find("e'"), std::string::npos) << out;
  EXPECT_NE(out.find("\u00E8"), std::string::npos) << out;
  EXPECT_EQ(out.find("\u00E8"), out.rfind("\u00E8")) << out;
}

TEST(TerminalSize, IsAskedOfTheSystemWithDefaultsWhereItCannotBe) {
  // A pipe has no window size to report, so the defaults must come back.
  PipeCapture pipe;
  const TerminalSize size = AskTerminalSize(pipe.WriteFd());
  EXPECT_EQ(size.rows, 25);
  EXPECT_EQ(size.columns, 80);
}

TEST(TerminalNames, OnlyKnownTerminalsPlaceTheirCursor) {
  // A known name may carry a suffix after '-', but a bare prefix is not enough: "st-256color"
  // passes and "stupid" does not. "-xterm" shows that a known name further along does not count
  // either.
  const std::pair<const char*, bool> names[] = {
      {"xterm", true},         {"xterm-256color", true}, {"screen.xterm-256color", true},
      {"tmux-256color", true}, {"rxvt-unicode", true},   {"linux", true},
      {"vt100", true},         {"st-256color", true},    {"foot", true},
      {"alacritty", true},     {"dumb", false},          {"", false},
      {"emacs", false},        {"vt52", false},          {"xtermish", false},
      {"stupid", false},       {"unknown", false},       {"-xterm", false},
  };
  for (const auto& [name, moves] : names)
    EXPECT_EQ(TerminalMovesCursor(name), moves) << '"' << name << '"';
}

// Code page 437 text, the program's own and that of old collections, reaches a terminal and a
// pipe as the same bytes it always did: glyphs in UTF-8, the column placed after each glyph
// outside ASCII, colours in DOS order, a line that runs past the last column going on below.
TEST(CodePage437Bytes, TextGivesTheBytesItAlwaysGave) {
  PipeCapture terminal;
  {
    TerminalConsole backend{terminal.WriteFd(), {25, kColumns}};
    Console console{25, &backend};
    console.SetAttribute(0x1E);
    console.Write("Citt\x85 \x01\x1b ok");
    console.ClearToEndOfRow();
    console.SetAttribute(0x9C);
    console.LineBreak();
    console.WriteGlyphs("\x07\xc4\xc4 \xb3x");
    console.MoveTo(70, 3);
    console.SetTextColour(10);
    console.Write("fine e oltre");
    console.SetBackground(2);
    console.Write("\xdb\xdb");
    console.Finish();
  }
  EXPECT_EQ(
      terminal.Available(),
      kFreshRow +
          "\x1b[?7l\r\x1b[0;93;44mCitt\u00E0\x1b[6G \u263A\x1b[8G\u2190\x1b[9G ok\x1b[K\x1b[0m\n"
          "\r\x1b[0;91;44;5m\u2022\x1b[2G\u2500\x1b[3G\u2500\x1b[4G \u2502\x1b[6Gx\x1b[0m\n"
          "\x1b[70G\x1b[0;92;44mfine e oltr\x1b[0m\n"
          "\r\x1b[0;92;44me\x1b[0;92;42m\u2588\x1b[3G\u2588\x1b[0m\n"
          "\r\x1b[0m\x1b[?7h");
  PipeCapture plain;
  {
    PlainConsole backend{plain.WriteFd()};
    Console console{25, &backend};
    console.Write("Citt\x85 \x01\x1b ok\r\n");
    console.WriteGlyphs(std::string("\x07\xc4\xc4 \xb3x\xff\x00y", 10));
    console.Finish();
  }
  EXPECT_EQ(plain.Available(),
            "Citt\u00E0 \u263A\u2190 ok\n"
            "\u2022\u2500\u2500 \u2502x\u00A0 y\n");
}

}  // namespace
}  // namespace mottario::platform
