/*
 * Feeds scripted bytes to a Keyboard and checks the DOS-style keys and edited lines that come out,
 * with no real terminal. Bytes come from ScriptedBytes, or from TerminalBytes, where a gap in the
 * script plays a read that times out. The decoding table runs through KeysOf, and the line tests
 * share a fixture whose byte source, keyboard and console keep their state between the reads of
 * one test. A byte source is built before its keyboard, which draws from it on demand.
 */
#include "platform/keyboard.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform_testing/fake_host.h"

namespace mottario::platform {
namespace {

using testing::RowText;
using testing::ScriptedBytes;

// Every key a script yields until its end (the end itself not included).
std::string KeysOf(std::string script) {
  ScriptedBytes bytes(std::move(script));
  Keyboard keyboard(bytes);
  std::string keys;
  // Both halves are needed. For "\x1b[A" the first ReadKey uses up all three bytes and returns 0,
  // so only KeyWaiting tells that 72 is still to come; scripted answers not yet read count only in
  // Remaining. A script must not finish with a sequence that yields no key, or the last ReadKey
  // would run into the end and add an Escape; hence the letter after the unknown sequences in the
  // table.
  while (bytes.Remaining() > 0 || keyboard.KeyWaiting()) {
    keys += static_cast<char>(keyboard.ReadKey());
  }
  return keys;
}

std::string Extended(std::uint8_t code) {
  // The brace list keeps the NUL as a character; a C string would end at it. Extended(72) is two
  // characters long, 0 and 'H'.
  return std::string{'\0', static_cast<char>(code)};
}

// Script and keys are std::string, not const char*, because both may hold NUL bytes. The name
// becomes part of the test's name, so it must be unique and made of letters and digits.
struct DecodeCase {
  const char* name;
  std::string script;
  std::string keys;
};

class KeyDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(KeyDecoding, YieldsTheKeys) {
  EXPECT_EQ(KeysOf(GetParam().script), GetParam().keys);
}

// A complete but unknown sequence vanishes, while one cut short comes back byte by byte:
// "\x1b[99~" gives nothing, "\x1b[1;" gives four keys. A modifier after the semicolon is dropped,
// so Ctrl+Up yields the same 72 as Up.
const DecodeCase kDecodeCases[] = {
    {"Up", "\x1b[A", Extended(72)},
    {"Down", "\x1b[B", Extended(80)},
    {"Right", "\x1b[C", Extended(77)},
    {"Left", "\x1b[D", Extended(75)},
    {"UpSs3", "\x1bOA", Extended(72)},
    {"LeftSs3", "\x1bOD", Extended(75)},
    {"HomeCsi", "\x1b[H", Extended(71)},
    {"HomeSs3", "\x1bOH", Extended(71)},
    {"HomeOne", "\x1b[1~", Extended(71)},
    {"HomeSeven", "\x1b[7~", Extended(71)},
    {"EndCsi", "\x1b[F", Extended(79)},
    {"EndSs3", "\x1bOF", Extended(79)},
    {"EndFour", "\x1b[4~", Extended(79)},
    {"EndEight", "\x1b[8~", Extended(79)},
    {"PageUp", "\x1b[5~", Extended(73)},
    {"PageDown", "\x1b[6~", Extended(81)},
    {"Insert", "\x1b[2~", Extended(82)},
    {"Delete", "\x1b[3~", Extended(83)},
    {"F1Ss3", "\x1bOP", Extended(59)},
    {"F2Ss3", "\x1bOQ", Extended(60)},
    {"F3Ss3", "\x1bOR", Extended(61)},
    {"F4Ss3", "\x1bOS", Extended(62)},
    {"F1Csi", "\x1b[11~", Extended(59)},
    {"F4Csi", "\x1b[14~", Extended(62)},
    {"F5", "\x1b[15~", Extended(63)},
    {"F6", "\x1b[17~", Extended(64)},
    {"F7", "\x1b[18~", Extended(65)},
    {"F8", "\x1b[19~", Extended(66)},
    {"F9", "\x1b[20~", Extended(67)},
    {"F10", "\x1b[21~", Extended(68)},
    {"F1LinuxConsole", "\x1b[[A", Extended(59)},
    {"F5LinuxConsole", "\x1b[[E", Extended(63)},
    {"CtrlUp", "\x1b[1;5A", Extended(72)},
    {"ShiftF5", "\x1b[15;2~", Extended(63)},
    {"CtrlF1Csi", "\x1b[1;5P", Extended(59)},
    {"LateCursorAnswerIsNoKey", "a\x1b[24;1Rb", "ab"},
    {"UnknownCsiYieldsNothing", "a\x1b[99~b\x1b[5;5zc", "abc"},
    {"UnknownSs3YieldsNothing", "a\x1bOxb", "ab"},
    {"EscapeThenLetter", "\x1bx", "\x1bx"},
    {"EscapeThenEscapeThenKey", "\x1b\x1b[A", "\x1b" + Extended(72)},
    {"LoneEscapeAtEnd", "q\x1b", "q\x1b"},
    {"CutCsiGivesItsBytesBack", "\x1b[1;", "\x1b[1;"},
    {"CsiBrokenByControlByte", "\x1b[2\r", "\x1b[2\r"},
    {"Ss3AtEnd", "\x1bO", "\x1bO"},
    {"NulIsCtrlAt", std::string("\0z", 2), Extended(3) + "z"},
    {"PlainBytes", "S5\r\x7f\xff", "S5\r\x7f\xff"},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyDecoding, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Keyboard, EndOfInputReadsAsEscapeOnEveryRead) {
  ScriptedBytes bytes("k");
  Keyboard keyboard(bytes);
  EXPECT_EQ(keyboard.ReadKey(), 'k');
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(keyboard.ReadKey(), kEscape);
  // The Escape that stands for the end is not a key that waits, so a caller that polls first sees
  // none.
  EXPECT_FALSE(keyboard.KeyWaiting());
}

TEST(Keyboard, KeyWaitingSeesDecodedKeysAndTypedAhead) {
  ScriptedBytes bytes;
  bytes.Add("\x1b[A");
  bytes.Add("t", /*typedAhead=*/true);
  Keyboard keyboard(bytes);
  EXPECT_FALSE(keyboard.KeyWaiting());  // answers of a script are not typed ahead
  EXPECT_EQ(keyboard.ReadKey(), 0);
  EXPECT_TRUE(keyboard.KeyWaiting());  // the scan code is pending
  EXPECT_EQ(keyboard.ReadKey(), scan::kUp);
  // With the scan code taken, the answer rests on the source again: 't' was added as typed ahead,
  // so it counts.
  EXPECT_TRUE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.ReadKey(), 't');
  EXPECT_FALSE(keyboard.KeyWaiting());
}

// A terminal: a missing entry is a read that times out; a wait without limit skips it.
class TerminalBytes : public ByteSource {
 public:
  explicit TerminalBytes(std::vector<std::optional<std::uint8_t>> script)
      : script_(std::move(script)) {}
  std::optional<std::uint8_t> ReadByte(int timeoutMs) override {
    timeouts.push_back(timeoutMs);
    while (next_ < script_.size()) {
      const std::optional<std::uint8_t> b = script_[next_++];
      // A limited read uses up the gap and reports it at once, without sleeping; an unlimited one
      // goes on to the next byte. With {27, gap, '['}, ReadByte(-1) gives 27, ReadByte(50) gives
      // nothing and the next ReadByte(-1) gives '['.
      if (b || timeoutMs >= 0)
        return b;
    }
    return std::nullopt;
  }
  // A gap at the front hides the bytes behind it until a ReadByte passes it.
  bool ByteWaiting() override { return next_ < script_.size() && script_[next_].has_value(); }
  bool Interactive() const override { return true; }
  // The limit of each ReadByte in call order, so a test can tell a wait for a key from a wait
  // within a sequence.
  std::vector<int> timeouts;

 private:
  std::vector<std::optional<std::uint8_t>> script_;
  std::size_t next_ = 0;
};

TEST(Keyboard, LoneEscapeOnTerminalIsToldByAShortWait) {
  TerminalBytes bytes({27, std::nullopt, '[', 'A', 27, '[', 'B'});
  Keyboard keyboard(bytes);
  EXPECT_EQ(keyboard.ReadKey(), kEscape);
  // One unlimited read for the Escape, then one short one. Were the second unlimited too, it would
  // skip the gap and join "[A" to the Escape as the Up key.
  ASSERT_EQ(bytes.timeouts.size(), 2u);
  EXPECT_EQ(bytes.timeouts[0], -1);
  EXPECT_GT(bytes.timeouts[1], 0);
  EXPECT_LE(bytes.timeouts[1], 100);
  // What follows after the pause is typed on its own: "[" and "A".
  EXPECT_EQ(keyboard.ReadKey(), '[');
  EXPECT_EQ(keyboard.ReadKey(), 'A');
  EXPECT_EQ(keyboard.ReadKey(), 0);
  EXPECT_EQ(keyboard.ReadKey(), scan::kDown);
}

TEST(Keyboard, SequenceCutByAPauseOnTerminalGivesItsBytesBack) {
  TerminalBytes bytes({27, '[', '1', std::nullopt, 'x'});
  Keyboard keyboard(bytes);
  std::string keys;
  for (int i = 0; i < 4; ++i)
    keys += static_cast<char>(keyboard.ReadKey());
  // The byte after the pause is neither swallowed nor joined to the cut sequence.
  EXPECT_EQ(keys, "\x1b[1x");
}

class ReadLineTest : public ::testing::Test {
 protected:
  // Appends to what earlier calls left unread, then reads one line.
  LineEnd Read(std::string script) {
    keys.Add(script);
    return keyboard.ReadLine(console, line);
  }
  ScriptedBytes keys;
  // Declared after keys, since members are built in that order and the keyboard takes its source
  // at construction.
  Keyboard keyboard{keys};
  Console console{25};
  String255 line;
};

TEST_F(ReadLineTest, EchoesAndEndsWithALineBreak) {
  console.MoveTo(10, 3);
  EXPECT_EQ(Read("42\rrest"), LineEnd::kEnter);
  EXPECT_EQ(line, "42");
  EXPECT_EQ(RowText(console, 3), "         42");
  EXPECT_EQ(console.Column(), 1);
  EXPECT_EQ(console.Row(), 4);
  EXPECT_EQ(keyboard.ReadKey(), 'r');  // the rest stays for the next read
}

TEST_F(ReadLineTest, BackspaceTakesBackFromLineAndScreen) {
  // The literal is split because "\x7f7" would be read as one hex escape. The line goes 12, 1, 13,
  // 1, empty; the third \x7f finds nothing to take, and 7 remains.
  EXPECT_EQ(Read("12\b3\x7f\x7f\x7f"
                 "7\n"),
            LineEnd::kEnter);
  EXPECT_EQ(line, "7");
  EXPECT_EQ(RowText(console, 1), "7");
}

TEST_F(ReadLineTest, BackspaceOverTheRowStartReachesTheRowAbove) {
  console.MoveTo(79, 1);
  // The letters land in columns 79 and 80 and in column 1 of row 2, so the second backspace must
  // cross back to row 1 for 'd' to end up in column 79.
  EXPECT_EQ(Read("abc\b\b\bd\r"), LineEnd::kEnter);
  EXPECT_EQ(line, "d");
  EXPECT_EQ(RowText(console, 1), std::string(78, ' ') + "d");
  EXPECT_EQ(RowText(console, 2), "");
}

// A character in the row's last column leaves the cursor on it: a backspace takes that one.
TEST_F(ReadLineTest, BackspaceAfterTheRowsLastColumnTakesItsCharacter) {
  console.MoveTo(79, 1);
  EXPECT_EQ(Read("ab\bc\r"), LineEnd::kEnter);
  EXPECT_EQ(line, "ac");
  EXPECT_EQ(RowText(console, 1), std::string(78, ' ') + "ac");
  EXPECT_EQ(RowText(console, 2), "");
}

TEST_F(ReadLineTest, CursorKeysAndControlsAreNoPartOfTheLine) {
  // The scan codes must go along with their leading 0: 75 and 71, left in, would show up as the
  // letters K and G.
  EXPECT_EQ(Read("1\x1b[D\t\x1bOH"
                 "2\r"),
            LineEnd::kEnter);
  EXPECT_EQ(line, "12");
  EXPECT_EQ(RowText(console, 1), "12");
}

// Escape gives the entry up: the line comes back empty, the echo stays and the cursor stays
// behind it; the keys after the Escape are left for the next read.
TEST_F(ReadLineTest, EscapeGivesTheEntryUp) {
  console.MoveTo(5, 2);
  // Split so that the 3 is not taken into the hex escape.
  EXPECT_EQ(Read("12\x1b"
                 "3\r"),
            LineEnd::kCancelled);
  EXPECT_TRUE(line.Empty());
  EXPECT_EQ(RowText(console, 2), "    12");
  EXPECT_EQ(console.Column(), 7);
  EXPECT_EQ(console.Row(), 2);
  EXPECT_EQ(keyboard.ReadLine(console, line), LineEnd::kEnter);
  EXPECT_EQ(line, "3");
}

TEST_F(ReadLineTest, EndOfInputEndsTheEntryEmpty) {
  EXPECT_EQ(Read("123"), LineEnd::kEndOfInput);
  EXPECT_TRUE(line.Empty());
  EXPECT_EQ(keyboard.ReadLine(console, line), LineEnd::kEndOfInput);
  // The source holds a byte again, but an Escape read from it would give kCancelled.
  EXPECT_EQ(Read("\x1b"), LineEnd::kEndOfInput) << "nothing is read after the end";
}

TEST_F(ReadLineTest, LineHoldsAtMostItsCapacity) {
  // The 45 digits beyond the capacity are dropped, and the Enter after them still ends the line.
  EXPECT_EQ(Read(std::string(300, '9') + "\r"), LineEnd::kEnter);
  EXPECT_EQ(line.Size(), String255::kCapacity);
  EXPECT_EQ(line, std::string(255, '9'));
}

// A key read whole: an ordinary key alone, a cursor or function key as 0 and its scan code.
TEST(ReadKeyPair, OrdinaryAndExtendedKeys) {
  // The explicit length of 8 keeps the final NUL, which reads as 0 and 3. The last expected key is
  // not in the script: it is the end of input.
  ScriptedBytes bytes(std::string("a\x1b[A\x1bOP\0", 8));
  Keyboard keyboard(bytes);
  const struct {
    std::uint8_t ch, extended;
  } expected[] = {{'a', 0}, {0, scan::kUp}, {0, scan::kF1}, {0, 3}, {kEscape, 0}};
  for (const auto& e : expected) {
    const Key key = keyboard.ReadKeyPair();
    EXPECT_EQ(key.ch, e.ch);
    EXPECT_EQ(key.extended, e.extended);
  }
}

}  // namespace
}  // namespace mottario::platform
