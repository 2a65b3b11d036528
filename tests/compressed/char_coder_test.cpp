#include "compressed/char_coder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compressed/bit_file.h"
#include "compressed/coder_helpers.h"
#include "compressed/memory_files.h"
#include "compressed/test_bytes.h"
#include "platform_testing/fake_host.h"

namespace mottario::compressed {
namespace {

using testing::FromHex;
using testing::Hex;
using testing::PackChars;
using testing::ReadAllLines;
using Lines = std::vector<std::string>;

std::string Repeat(char c, std::size_t n) {
  return std::string(n, c);
}

struct CodingCase {
  const char* name;
  std::uint8_t method;
  std::string chars;  // what the writer codes, carriage returns included
  const char* file;   // the whole file in hexadecimal; empty: not pinned
  Lines lines;        // what the line reader delivers
};

const std::vector<CodingCase> kCodingCases = {
    // The last field ends the text: the b that holds it is dropped.
    {"SmallLettersMethod0", 0, "ab", "03 00 00 00 D0 79 00", {"a"}},
    // Reached with a switch, the a is delivered; the next read notices the end.
    {"SmallLetterMethod1", 1, "a", "03 00 00 00 11 0C", {"a"}},
    {"EscapedByteMethod0", 0, "\x85", "03 00 00 00 00 14 02", {""}},
    {"EscapedByteMethod1", 1, "\x85", "03 00 00 00 01 0A 01", {""}},
    {"GroupSwitchesMethod1", 1, "aA0a", "09 00 00 00 11 8C 30 C2 08 03", {"aA0a"}},
    {"EmptyTextMethod0", 0, "", "01 00 00 00 00", {}},
    {"EmptyTextMethod1", 1, "", "01 00 00 00 01", {}},
    {"LastLineWithoutCrMethod0", 0, "abc\rxyz", "", {"abc", "xy"}},
    {"LastLineWithoutCrMethod1", 1, "abc\rxyz", "", {"abc", "xy"}},
    {"LastLineWithCrMethod0", 0, "abc\rxyz\r", "", {"abc", "xyz"}},
    {"LastLineWithCrMethod1", 1, "abc\rxyz\r", "", {"abc", "xyz"}},
    {"SwitchedLastCharacterKept", 1, "ab\rbA", "", {"ab", "bA"}},
    {"LongLineCutMethod0", 0, Repeat('x', 300) + "\rnext\r", "", {Repeat('x', 255), "next"}},
    {"LongLineCutMethod1", 1, Repeat('7', 300) + "\rnext\r", "", {Repeat('7', 255), "next"}},
    {"LineFeedIsACharacter", 0, "a\r\nb\r", "", {"a", "\nb"}},
    {"EmptyLineAndSpacesMethod1", 1, "\r , \r", "", {"", " , "}},
};

void PrintTo(const CodingCase& c, std::ostream* os) {
  *os << c.name;
}

class CharCoderTest : public ::testing::TestWithParam<CodingCase> {
 protected:
  void SetUp() override { InitCoder(host.files, host.heap); }
  void TearDown() override {
    CloseCoder();
    EXPECT_EQ(host.heap.Used(), 0u);
  }
  std::string File(std::string_view name) const { return dir.File(name); }

  testing::TempDir dir;
  testing::FakeHost host;
};

TEST_P(CharCoderTest, WritesExactBytesAndReadsBackItsLines) {
  const CodingCase& c = GetParam();
  ASSERT_TRUE(PackChars(File("T.CMP"), c.chars, c.method));
  if (*c.file != '\0') {
    EXPECT_EQ(Hex(dir.Read("T.CMP")), c.file);
  }
  EXPECT_EQ(ReadAllLines(File("T.CMP")), c.lines);
  EXPECT_EQ(MethodRead(), c.method);
  EXPECT_FALSE(ErrorFlag());
  EXPECT_TRUE(EndFlag());
  String255 line("leftover");
  ReadCodedLine(line);
  EXPECT_TRUE(line.Empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, CharCoderTest, ::testing::ValuesIn(kCodingCases),
                         [](const auto& info) { return std::string(info.param.name); });

class CoderFixture : public ::testing::Test {
 protected:
  void SetUp() override { InitCoder(host.files, host.heap); }
  void TearDown() override { CloseCoder(); }
  std::string File(std::string_view name) const { return dir.File(name); }

  // Reads the file through a host whose heap has the given budget, then binds the coder back.
  Lines ReadWithBudget(const std::string& name, std::size_t budget) {
    auto small = std::make_unique<testing::FakeHost>(budget);
    InitCoder(small->files, small->heap);
    Lines lines = ReadAllLines(name);
    CloseCoder();
    EXPECT_EQ(small->heap.Used(), 0u);
    InitCoder(host.files, host.heap);
    return lines;
  }

  testing::TempDir dir;
  testing::FakeHost host;
};

TEST_F(CoderFixture, EmptyTextEndsAtTheOpen) {
  ASSERT_TRUE(PackChars(File("E.CMP"), "", 1));
  OpenCoder(File("E.CMP"));
  EXPECT_TRUE(EndFlag());
  EXPECT_FALSE(ErrorFlag());
  EXPECT_EQ(MethodRead(), 1);
  String255 line("x");
  ReadCodedLine(line);
  EXPECT_TRUE(line.Empty());
}

TEST_F(CoderFixture, SwitchedLastCharacterLeavesEndFlagForTheNextCall) {
  ASSERT_TRUE(PackChars(File("S.CMP"), "ab\rbA", 1));
  OpenCoder(File("S.CMP"));
  SelectMethod(MethodRead());
  String255 line;
  ReadCodedLine(line);
  EXPECT_EQ(line, "ab");
  EXPECT_FALSE(EndFlag());
  ReadCodedLine(line);
  EXPECT_EQ(line, "bA");
  EXPECT_TRUE(EndFlag());
  ReadCodedLine(line);
  EXPECT_TRUE(line.Empty());
}

TEST_F(CoderFixture, DecodersAcceptCodesTheEncodersNeverWrite) {
  // Method 1 after the method field: next group, index 16 (group 1: 'k'); previous group,
  // index 16 (group 0: 'K'); previous group, index 16 (group 2: '0'); next group, index 1
  // (group 0: byte 1); next, index 2 (group 1: byte 2); next, index 0 (group 2: byte 0); then
  // a carriage return.
  CreateBitFile(File("U.CMP"), 64000);
  WriteBits(1, 4);
  for (auto [code, index] : {std::pair{1, 16}, {2, 16}, {2, 16}, {1, 1}, {1, 2}, {1, 0}}) {
    WriteBits(code, 5);
    WriteBits(index, 5);
  }
  WriteBits(3, 5);
  CloseBitFile();
  EXPECT_EQ(ReadAllLines(File("U.CMP")), Lines({std::string("kK0\x01\x02", 5) + '\0'}));
}

TEST_F(CoderFixture, MethodFieldsTwoToFifteenDecodeAsMethodZero) {
  ASSERT_TRUE(PackChars(File("M.CMP"), "Chi va piano\r", 0));
  std::string bytes = dir.Read("M.CMP");
  for (std::uint8_t method = 2; method <= 15; ++method) {
    SCOPED_TRACE(int{method});
    bytes[4] = static_cast<char>((bytes[4] & 0xF0) | method);
    dir.Write("M.CMP", bytes);
    InitCoder(host.files, host.heap);
    EXPECT_EQ(ReadAllLines(File("M.CMP")), Lines({"Chi va piano"}));
    EXPECT_EQ(MethodRead(), method);
    EXPECT_EQ(SelectedMethod(), method);
    CloseCoder();
  }
}

TEST_F(CoderFixture, UnknownMethodKeepsThePairSelectedBefore) {
  ASSERT_TRUE(PackChars(File("M.CMP"), "Chi va piano\r", 1));
  std::string bytes = dir.Read("M.CMP");
  bytes[4] = static_cast<char>((bytes[4] & 0xF0) | 7);
  dir.Write("M.CMP", bytes);
  SelectMethod(1);
  EXPECT_EQ(ReadAllLines(File("M.CMP")), Lines({"Chi va piano"}));
  EXPECT_EQ(MethodRead(), 7);
}

TEST_F(CoderFixture, ShortOrMissingFileIsAnErrorAndKeepsMethodRead) {
  ASSERT_TRUE(PackChars(File("ONE.CMP"), "x\r", 1));
  OpenCoder(File("ONE.CMP"));
  ASSERT_EQ(MethodRead(), 1);
  dir.Write("SHORT.CMP", FromHex("02 00 00"));
  for (const char* name : {"SHORT.CMP", "MISSING.CMP"}) {
    SCOPED_TRACE(name);
    OpenCoder(File(name));
    EXPECT_TRUE(CoderOpen());
    EXPECT_TRUE(ErrorFlag());
    EXPECT_FALSE(EndFlag());
    EXPECT_EQ(MethodRead(), 1);
    String255 line("x");
    ReadCodedLine(line);
    EXPECT_TRUE(line.Empty());
    EXPECT_EQ(host.heap.Used(), 0u);
    EXPECT_FALSE(host.files.ErrorPending());
  }
  CloseCoder();
  EXPECT_FALSE(CoderOpen());
  EXPECT_FALSE(ErrorFlag());
}

TEST_F(CoderFixture, ReopeningStartsAfreshAndReusesTheFreedBuffer) {
  ASSERT_TRUE(PackChars(File("R.CMP"), "aA0a\rsecond\r", 1));
  // Exactly one buffer fits: the second open must count the first buffer as free.
  auto tight = std::make_unique<testing::FakeHost>(kCoderBufferSize);
  InitCoder(tight->files, tight->heap);
  OpenCoder(File("R.CMP"));
  SelectMethod(MethodRead());
  String255 line;
  ReadCodedLine(line);
  EXPECT_EQ(line, "aA0a");
  EXPECT_EQ(ReadAllLines(File("R.CMP")), Lines({"aA0a", "second"}));
  CloseCoder();
  EXPECT_EQ(tight->heap.Used(), 0u);
  InitCoder(host.files, host.heap);
}

TEST_F(CoderFixture, BufferSizeFollowsTheLargestFreeBlock) {
  std::string text;
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    text += static_cast<char>("Aa0 ,.\x85\x8Az!"[random() % 11]);
    if (i % 97 == 0)
      text += '\r';
  }
  text += '\r';
  for (std::uint8_t method : {0, 1}) {
    SCOPED_TRACE(int{method});
    ASSERT_TRUE(PackChars(File("B.CMP"), text, method));
    const Lines whole = ReadWithBudget(File("B.CMP"), 1u << 20);
    ASSERT_GT(whole.size(), 20u);
    // Budgets of 2, 3 and 100 bytes give buffers of 1, 2 and 66 bytes.
    for (std::size_t budget : {2, 3, 100, 64000}) {
      SCOPED_TRACE(budget);
      EXPECT_EQ(ReadWithBudget(File("B.CMP"), budget), whole);
    }
  }
}

TEST_F(CoderFixture, NoMemoryForTheBufferIsAnError) {
  ASSERT_TRUE(PackChars(File("N.CMP"), "x\r", 0));
  for (std::size_t budget : {0, 1}) {
    testing::FakeHost none(budget);
    InitCoder(none.files, none.heap);
    OpenCoder(File("N.CMP"));
    EXPECT_TRUE(ErrorFlag());
    EXPECT_FALSE(EndFlag());
    CloseCoder();
    EXPECT_FALSE(ErrorFlag());
  }
  InitCoder(host.files, host.heap);
}

// Files in memory, to make single reads, writes, seeks and closes fail.
class CoderFaults : public ::testing::Test {
 protected:
  void SetUp() override { InitCoder(files, heap); }
  void TearDown() override { CloseCoder(); }
  testing::MemoryFiles files;
  platform::Heap heap{1u << 20};
};

TEST_F(CoderFaults, FailedRefillEndsTheLineBeforeTheCharacterBeingDecoded) {
  ASSERT_TRUE(PackChars("F.CMP", "abcdefgh\rijkl\r", 0));
  // With a budget of 6 the buffer holds 4 bytes: the open reads the header (read 1) and the
  // first 4 stream bytes (read 2); read 3 is the refill as the last of them is taken ahead,
  // while the fourth character (bits 22 to 27) is read: that character is lost with it.
  platform::Heap small(6);
  InitCoder(files, small);
  files.failReadNumber = files.reads + 3;
  OpenCoder("F.CMP");
  SelectMethod(MethodRead());
  String255 line;
  ReadCodedLine(line);
  EXPECT_TRUE(ErrorFlag());
  EXPECT_EQ(line, "abc");
  ReadCodedLine(line);
  EXPECT_TRUE(line.Empty());
  EXPECT_FALSE(files.ErrorPending());
  CloseCoder();
  EXPECT_EQ(small.Used(), 0u);
  EXPECT_EQ(files.openHandles, 0);
  InitCoder(files, heap);
}

TEST_F(CoderFaults, FailedWriteWhileEncodingSetsTheErrorFlag) {
  CreateBitFile("W.CMP", 1);
  files.shortWriteNumber = files.writes + 2;
  WriteBits(0, 4);
  SelectMethod(0);
  EncodeChar('a');
  EXPECT_FALSE(ErrorFlag());
  EncodeChar('b');
  EXPECT_TRUE(ErrorFlag());
  EncodeChar('c');
  EXPECT_TRUE(ErrorFlag());
  CloseCoder();
  EXPECT_EQ(files.openHandles, 0);
}

TEST_F(CoderFaults, FailedCloseSetsTheErrorFlag) {
  ASSERT_TRUE(PackChars("C.CMP", "x\r", 0));
  OpenCoder("C.CMP");
  files.failClose = true;
  CloseCoder();
  EXPECT_TRUE(ErrorFlag());
  EXPECT_FALSE(CoderOpen());
  files.failClose = false;
}

TEST_F(CoderFaults, ReadingWithNothingOpenIsAnErrorNotALoop) {
  String255 line;
  SelectMethod(1);
  EXPECT_EQ(DecodeChar(), 0);
  EXPECT_TRUE(ErrorFlag());
  ReadCodedLine(line);
  EXPECT_TRUE(line.Empty());
}

}  // namespace
}  // namespace mottario::compressed
