#include "platform/terminal_console.h"

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pipe_capture.h"

namespace mottario::platform {
namespace {

using testing::PipeCapture;

// Terminal output cut into control sequences ("ESC [ parameters final"), single control
// bytes and runs of text.
struct Token {
  enum class Kind { Sequence, Control, Text } kind;
  std::string parameters;  // of a sequence
  char final = 0;          // of a sequence; the byte of a control
  std::string text;

  bool IsSgr() const { return kind == Kind::Sequence && final == 'm'; }
  bool Is(std::string_view sequence) const {
    return kind == Kind::Sequence && parameters + final == sequence;
  }
};

std::vector<Token> Tokens(std::string_view out) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < out.size();) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c == 0x1B) {
      EXPECT_LT(i + 1, out.size());
      EXPECT_EQ(out[i + 1], '[') << "only control sequences expected";
      std::size_t end = i + 2;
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
      while (end < out.size() && static_cast<unsigned char>(out[end]) >= 0x20 && out[end] != 0x7F) {
        ++end;
      }
      tokens.push_back({Token::Kind::Text, {}, 0, std::string(out.substr(i, end - i))});
      i = end;
    }
  }
  return tokens;
}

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
  std::set<int> current;
  for (const Token& token : Tokens(out)) {
    if (token.IsSgr())
      current = SgrNumbers(token);
    if (token.kind == Token::Kind::Text)
      runs.emplace_back(token.text, current);
  }
  return runs;
}

class TerminalConsoleTest : public ::testing::Test {
 protected:
  std::string Finished() {
    console.Finish();
    return output.Available();
  }
  PipeCapture output;
  PipeCapture answers;
  TerminalConsole backend{output.WriteFd(), answers.ReadFd(), 25};
  Console console{25, &backend, /*rowKnown=*/true};
};

TEST_F(TerminalConsoleTest, AutoWrapIsOffWhileRunningAndGivenBackAtTheEnd) {
  console.Write("x");
  const std::string out = Finished();
  EXPECT_EQ(out.rfind("\x1b[?7l", 0), 0u) << "auto-wrap off before anything else";
  const std::string restore = "\x1b[0m\x1b[?7h";
  ASSERT_GE(out.size(), restore.size());
  EXPECT_EQ(out.substr(out.size() - restore.size()), restore) << "given back last";
  EXPECT_EQ(out.find(restore), out.size() - restore.size());
  EXPECT_EQ(Finished(), "");  // once only
}

TEST_F(TerminalConsoleTest, ColoursInDosOrderWithBlink) {
  const int foreground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  const int background[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  for (int colour = 0; colour < 16; ++colour) {
    for (int back = 0; back < 8; ++back) {
      for (int blink = 0; blink < 2; ++blink) {
        console.SetAttribute(static_cast<std::uint8_t>(colour | back << 4 | blink << 7));
        console.Write('x');
      }
    }
  }
  const auto runs = TextWithColours(Finished());
  ASSERT_EQ(runs.size(), 256u);
  for (int i = 0; i < 256; ++i) {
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
  int sgrCount = 0;
  for (const Token& token : Tokens(Finished()))
    sgrCount += token.IsSgr() ? 1 : 0;
  EXPECT_EQ(sgrCount, 3);  // 0x1E, 0x4F and the colours given back at the end
}

TEST_F(TerminalConsoleTest, CursorIsPlacedOnlyWhereOutputDoesNotFollowOn) {
  console.MoveTo(1, 1);
  console.Write("abc");
  console.MoveTo(10, 5);
  console.Write("d");
  console.LineBreak();
  console.Write("e");
  console.MoveTo(80, 7);
  console.Write("fg");
  std::vector<std::string> moves;
  std::string text;
  for (const Token& token : Tokens(Finished())) {
    if (token.kind == Token::Kind::Sequence && token.final == 'H') {
      moves.push_back(token.parameters);
    }
    if (token.kind == Token::Kind::Text)
      text += token.text;
  }
  EXPECT_EQ(moves, (std::vector<std::string>{"1;1", "5;10", "6;1", "7;80", "8;1"}));
  EXPECT_EQ(text, "abcdefg");
}

TEST_F(TerminalConsoleTest, FlushWritesEverythingAndPlacesTheCursor) {
  console.Write("ciao");
  EXPECT_EQ(output.Available(), "");
  console.MoveTo(30, 10);
  console.Flush();
  const std::vector<Token> tokens = Tokens(output.Available());
  ASSERT_FALSE(tokens.empty());
  EXPECT_TRUE(tokens.back().Is("10;30H"));
}

TEST_F(TerminalConsoleTest, ScrollFillsTheNewRowInTheCurrentAttribute) {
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
  console.ClearScreen();
  console.MoveTo(5, 3);
  console.SetAttribute(0x30);
  console.ClearToEndOfRow();
  console.Write(7);
  std::vector<std::string> seen;
  for (const Token& token : Tokens(Finished())) {
    if (token.IsSgr()) {
      const std::set<int> n = SgrNumbers(token);
      seen.push_back(n.count(42) ? "green" : n.count(46) ? "cyan" : "other");
    } else if (token.kind == Token::Kind::Sequence) {
      seen.push_back(token.parameters + token.final);
    } else if (token.kind == Token::Kind::Control) {
      seen.push_back(token.final == '\a' ? "bell" : "control");
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"?7l", "green", "2J", "H", "3;5H", "cyan", "K", "bell",
                                            "other", "?7h"}));
}

TEST_F(TerminalConsoleTest, BytesReachTheTerminalOnlyAsGlyphs) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b != 7 && b != 10 && b != 13)
      bytes += static_cast<char>(b);
  }
  console.Write(bytes);
  std::string text;
  for (const Token& token : Tokens(Finished())) {
    EXPECT_NE(token.kind, Token::Kind::Control) << int(token.final);
    if (token.kind == Token::Kind::Text)
      text += token.text;
  }
  EXPECT_NE(text.find("\u263A"), std::string::npos);  // 0x01
  EXPECT_NE(text.find("\u2190"), std::string::npos);  // 0x1B
  EXPECT_NE(text.find("\u2302"), std::string::npos);  // 0x7F
  EXPECT_NE(text.find("\u00E8"), std::string::npos);  // 0x8A
}

TEST_F(TerminalConsoleTest, CursorRowIsAskedOfTheTerminal) {
  answers.Put("k\x1b[12;5R");
  std::string stray;
  backend.SetStrayInput([&](std::string_view bytes) { stray += bytes; });
  Console asking(25, &backend, /*rowKnown=*/false);
  asking.Write("x");
  EXPECT_EQ(asking.Row(), 12);
  EXPECT_EQ(asking.At(1, 12).ch, 'x');
  EXPECT_EQ(stray, "k");
  const std::string out = Finished();
  const std::size_t query = out.find("\x1b[6n");
  ASSERT_NE(query, std::string::npos);
  EXPECT_NE(out.find("\x1b[12;1H", query), std::string::npos);
}

TEST_F(TerminalConsoleTest, WithoutAnAnswerTheCursorStandsOnTheBottomRow) {
  for (const char* reply : {"", "\x1b[zz", "12;5R"}) {
    PipeCapture silent;
    silent.Put(reply);
    TerminalConsole quiet(output.WriteFd(), silent.ReadFd(), 25);
    EXPECT_FALSE(quiet.QueryCursorRow().has_value()) << reply;
  }
  TerminalConsole deaf(output.WriteFd(), -1, 25);
  Console asking(25, &deaf, /*rowKnown=*/false);
  EXPECT_EQ(asking.Row(), 25);
}

TEST(TerminalRows, AreTwentyFiveWhereTheyCannotBeAsked) {
  PipeCapture pipe;
  EXPECT_EQ(TerminalRows(pipe.WriteFd()), 25);
}

}  // namespace
}  // namespace mottario::platform
