/*
 * Checks the character coder by packing text into a file and reading it back as lines, comparing
 * the text, the end and error flags and, for some cases, the exact bytes. A read opens the file,
 * selects the method found in it, then takes lines until a flag is set; the selection follows the
 * open because the method number comes from the file's first field. The table cases and the
 * hand-written cases use files in a temporary directory, some with a small heap to force short
 * buffers. The fault cases use files in memory, whose counters make a chosen operation fail.
 */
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

// The pinned bytes are a 4-byte little-endian count of fields, the method field included, then the
// fields packed from the lowest bit up. The method takes 4 bits; method 0 then uses 6-bit fields
// and method 1 uses 5-bit ones, and a byte outside the tables follows an escape field of 0 as 8
// plain bits.
struct CodingCase {
  const char* name;
  std::uint8_t method;
  std::string chars;  // what the writer codes, carriage returns included
  const char* file;   // the whole file in hexadecimal; empty: not pinned
  Lines lines;        // what the line reader delivers
};

// For "aA0a" the stream 11 8C 30 C2 08 03 splits into method 1, then the pairs 1,6 2,6 2,6 2,6.
// Code 1 goes to the next group and code 2 to the previous one, wrapping from group 0 to group 2,
// so index 6 gives a, A, 0 and a in turn: nine fields with the method. For "ab" under method 0, D0
// 79 holds 0 in 4 bits, then 29 and 30 in 6 bits each.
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

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const CodingCase& c, std::ostream* os) {
  *os << c.name;
}

class CharCoderTest : public ::testing::TestWithParam<CodingCase> {
 protected:
  void TearDown() override {
    // Closing comes before the heap check, since an open coder still holds its buffer.
    CloseCoder(coder);
    EXPECT_EQ(host.heap.Used(), 0u);
  }
  std::string File(std::string_view name) const { return dir.File(name); }

  testing::TempDir dir;
  testing::FakeHost host;
  // Declared after the host so that it is destroyed first: its destructor may still close a file
  // and free a buffer through the host.
  CharCoder coder{host.files, host.heap};
};

TEST_P(CharCoderTest, WritesExactBytesAndReadsBackItsLines) {
  const CodingCase& c = GetParam();
  ASSERT_TRUE(PackChars(coder, File("T.CMP"), c.chars, c.method));
  if (*c.file != '\0') {
    EXPECT_EQ(Hex(dir.Read("T.CMP")), c.file);
  }
  EXPECT_EQ(ReadAllLines(coder, File("T.CMP")), c.lines);
  EXPECT_EQ(MethodRead(coder), c.method);
  EXPECT_FALSE(ErrorFlag(coder));
  EXPECT_TRUE(EndFlag(coder));
  // A read past the end must clear the caller's line, not leave the old text in it.
  String255 line("leftover");
  ReadCodedLine(coder, line);
  EXPECT_TRUE(line.Empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, CharCoderTest, ::testing::ValuesIn(kCodingCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

class CoderFixture : public ::testing::Test {
 protected:
  void TearDown() override { CloseCoder(coder); }
  std::string File(std::string_view name) const { return dir.File(name); }

  // Reads the file through a coder of its own over a host whose heap has the given budget.
  static Lines ReadWithBudget(const std::string& name, std::size_t budget) {
    auto small = std::make_unique<testing::FakeHost>(budget);
    Lines lines;
    {
      CharCoder reader(small->files, small->heap);
      lines = ReadAllLines(reader, name);
      CloseCoder(reader);
    }
    EXPECT_EQ(small->heap.Used(), 0u);
    return lines;
  }

  testing::TempDir dir;
  testing::FakeHost host;
  CharCoder coder{host.files, host.heap};
};

// The count is 1, the method field alone, and the open consumes it. The end flag is therefore set
// before any line is read, and a loop that tests the flags first delivers no lines.
TEST_F(CoderFixture, EmptyTextEndsAtTheOpen) {
  ASSERT_TRUE(PackChars(coder, File("E.CMP"), "", 1));
  OpenCoder(coder, File("E.CMP"));
  EXPECT_TRUE(EndFlag(coder));
  EXPECT_FALSE(ErrorFlag(coder));
  EXPECT_EQ(MethodRead(coder), 1);
  String255 line("x");
  ReadCodedLine(coder, line);
  EXPECT_TRUE(line.Empty());
}

// The last A needs a switch from group 1 to group 0, so it is kept in the line. The same
// ReadCodedLine call then asks for one more character, finds no field left and sets the end flag.
TEST_F(CoderFixture, SwitchedLastCharacterLeavesEndFlagForTheNextCall) {
  ASSERT_TRUE(PackChars(coder, File("S.CMP"), "ab\rbA", 1));
  OpenCoder(coder, File("S.CMP"));
  SelectMethod(coder, MethodRead(coder));
  String255 line;
  ReadCodedLine(coder, line);
  EXPECT_EQ(line, "ab");
  EXPECT_FALSE(EndFlag(coder));
  ReadCodedLine(coder, line);
  EXPECT_EQ(line, "bA");
  EXPECT_TRUE(EndFlag(coder));
  ReadCodedLine(coder, line);
  EXPECT_TRUE(line.Empty());
}

// The encoder writes 0 as index 6 of group 2, yet index 16 there decodes to 0 as well. Straight
// after a switch, the values 0, 1 and 2 are taken as indexes, not as an escape or another switch.
TEST_F(CoderFixture, DecodersAcceptCodesTheEncodersNeverWrite) {
  // Method 1 after the method field: next group, index 16 (group 1: 'k'); previous group,
  // index 16 (group 0: 'K'); previous group, index 16 (group 2: '0'); next group, index 1
  // (group 0: byte 1); next, index 2 (group 1: byte 2); next, index 0 (group 2: byte 0); then
  // a carriage return.
  CreateBitFile(coder.bits, File("U.CMP"), 64000);
  WriteBits(coder.bits, 1, 4);
  for (auto [code, index] :
       {std::pair{1u, 16u}, {2u, 16u}, {2u, 16u}, {1u, 1u}, {1u, 2u}, {1u, 0u}}) {
    WriteBits(coder.bits, code, 5);
    WriteBits(coder.bits, index, 5);
  }
  WriteBits(coder.bits, 3, 5);
  CloseBitFile(coder.bits);
  // The length is given and the zero byte appended separately because a line may contain a zero
  // byte, which would end a plain C string.
  EXPECT_EQ(ReadAllLines(coder, File("U.CMP")), Lines({std::string("kK0\x01\x02", 5) + '\0'}));
}

TEST_F(CoderFixture, MethodFieldsTwoToFifteenDecodeAsMethodZero) {
  ASSERT_TRUE(PackChars(coder, File("M.CMP"), "Chi va piano\r", 0));
  std::string bytes = dir.Read("M.CMP");
  for (std::uint8_t method = 2; method <= 15; ++method) {
    SCOPED_TRACE(int{method});
    // Byte 4 is the first after the count. Its low half is the method field, while its high half
    // already belongs to the first character and must stay as it is.
    bytes[4] = static_cast<char>((bytes[4] & 0xF0) | method);
    dir.Write("M.CMP", bytes);
    // A new reader for each value has had no other method selected, so an unknown number leaves it
    // on method 0.
    CharCoder reader(host.files, host.heap);
    EXPECT_EQ(ReadAllLines(reader, File("M.CMP")), Lines({"Chi va piano"}));
    EXPECT_EQ(MethodRead(reader), method);
    EXPECT_EQ(reader.selectedMethod, method);
    CloseCoder(reader);
  }
}

TEST_F(CoderFixture, UnknownMethodKeepsThePairSelectedBefore) {
  ASSERT_TRUE(PackChars(coder, File("M.CMP"), "Chi va piano\r", 1));
  std::string bytes = dir.Read("M.CMP");
  bytes[4] = static_cast<char>((bytes[4] & 0xF0) | 7);
  dir.Write("M.CMP", bytes);
  // The text was packed with method 1, so it reads back correctly only if selecting 7 leaves the
  // method 1 decoder in place.
  SelectMethod(coder, 1);
  EXPECT_EQ(ReadAllLines(coder, File("M.CMP")), Lines({"Chi va piano"}));
  EXPECT_EQ(MethodRead(coder), 7);
}

TEST_F(CoderFixture, ShortOrMissingFileIsAnErrorAndKeepsMethodRead) {
  ASSERT_TRUE(PackChars(coder, File("ONE.CMP"), "x\r", 1));
  OpenCoder(coder, File("ONE.CMP"));
  ASSERT_EQ(MethodRead(coder), 1);
  dir.Write("SHORT.CMP", FromHex("02 00 00"));
  for (const char* name : {"SHORT.CMP", "MISSING.CMP"}) {
    SCOPED_TRACE(name);
    OpenCoder(coder, File(name));
    // A failed open still counts as open: the error flag stays up, without a buffer or a pending
    // file error, until CloseCoder clears it.
    EXPECT_TRUE(coder.open);
    EXPECT_TRUE(ErrorFlag(coder));
    EXPECT_FALSE(EndFlag(coder));
    EXPECT_EQ(MethodRead(coder), 1);
    String255 line("x");
    ReadCodedLine(coder, line);
    EXPECT_TRUE(line.Empty());
    EXPECT_EQ(host.heap.Used(), 0u);
    EXPECT_FALSE(host.files.ErrorPending());
  }
  CloseCoder(coder);
  EXPECT_FALSE(coder.open);
  EXPECT_FALSE(ErrorFlag(coder));
}

TEST_F(CoderFixture, ReopeningStartsAfreshAndReusesTheFreedBuffer) {
  ASSERT_TRUE(PackChars(coder, File("R.CMP"), "aA0a\rsecond\r", 1));
  // Exactly one buffer fits: the second open must count the first buffer as free.
  auto tight = std::make_unique<testing::FakeHost>(kCoderBufferSize);
  CharCoder reader(tight->files, tight->heap);
  OpenCoder(reader, File("R.CMP"));
  SelectMethod(reader, MethodRead(reader));
  String255 line;
  ReadCodedLine(reader, line);
  EXPECT_EQ(line, "aA0a");
  // The first line leaves the coder in group 1. If the reopen kept that group, the first switch
  // would lead to group 2 and index 6 would read as 0 instead of a.
  EXPECT_EQ(ReadAllLines(reader, File("R.CMP")), Lines({"aA0a", "second"}));
  CloseCoder(reader);
  EXPECT_EQ(tight->heap.Used(), 0u);
}

TEST_F(CoderFixture, BufferSizeFollowsTheLargestFreeBlock) {
  std::string text;
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    // The literal has ten characters, and index 10 picks its terminating zero, so zero bytes are
    // coded too. The fixed seed gives the same text on every run.
    text += static_cast<char>("Aa0 ,.\x85\x8Az!"[random() % 11]);
    // This adds a carriage return at 0, 97 and so on up to 2910, which is 31 of them; with the
    // final one the text has 32 lines, each far below 255 characters.
    if (i % 97 == 0)
      text += '\r';
  }
  text += '\r';
  for (const std::uint8_t method : {std::uint8_t{0}, std::uint8_t{1}}) {
    SCOPED_TRACE(int{method});
    ASSERT_TRUE(PackChars(coder, File("B.CMP"), text, method));
    // The reference read has a buffer larger than the whole file, so differences in the
    // short-buffer reads below point to refilling.
    const Lines whole = ReadWithBudget(File("B.CMP"), 1u << 20);
    ASSERT_GT(whole.size(), 20u);
    // Budgets of 2, 3 and 100 bytes give buffers of 1, 2 and 66 bytes.
    for (std::size_t budget : {2u, 3u, 100u, 64000u}) {
      SCOPED_TRACE(budget);
      EXPECT_EQ(ReadWithBudget(File("B.CMP"), budget), whole);
    }
  }
}

TEST_F(CoderFixture, NoMemoryForTheBufferIsAnError) {
  ASSERT_TRUE(PackChars(coder, File("N.CMP"), "x\r", 0));
  // Two thirds of 1 byte rounds down to 0, so a budget of 1 fails just as an empty heap does.
  for (std::size_t budget : {0u, 1u}) {
    testing::FakeHost none(budget);
    CharCoder reader(none.files, none.heap);
    OpenCoder(reader, File("N.CMP"));
    EXPECT_TRUE(ErrorFlag(reader));
    EXPECT_FALSE(EndFlag(reader));
    CloseCoder(reader);
    EXPECT_FALSE(ErrorFlag(reader));
  }
}

// Files in memory, to make single reads, writes, seeks and closes fail.
class CoderFaults : public ::testing::Test {
 protected:
  void TearDown() override { CloseCoder(coder); }
  testing::MemoryFiles files;
  platform::Heap heap{1u << 20};
  CharCoder coder{files, heap};
};

TEST_F(CoderFaults, FailedRefillEndsTheLineBeforeTheCharacterBeingDecoded) {
  ASSERT_TRUE(PackChars(coder, "F.CMP", "abcdefgh\rijkl\r", 0));
  // With a budget of 6 the buffer holds 4 bytes: the open reads the header (read 1) and the
  // first 4 stream bytes (read 2); read 3 is the refill as the last of them is taken ahead,
  // while the fourth character (bits 22 to 27) is read: that character is lost with it.
  platform::Heap small(6);
  CharCoder reader(files, small);
  // The counter runs on from the packing above, so the failing read is given relative to its
  // current value.
  files.failReadNumber = files.reads + 3;
  OpenCoder(reader, "F.CMP");
  SelectMethod(reader, MethodRead(reader));
  String255 line;
  ReadCodedLine(reader, line);
  EXPECT_TRUE(ErrorFlag(reader));
  EXPECT_EQ(line, "abc");
  ReadCodedLine(reader, line);
  EXPECT_TRUE(line.Empty());
  EXPECT_FALSE(files.ErrorPending());
  CloseCoder(reader);
  EXPECT_EQ(small.Used(), 0u);
  EXPECT_EQ(files.openHandles, 0);
}

TEST_F(CoderFaults, FailedWriteWhileEncodingSetsTheErrorFlag) {
  // With a one-byte buffer, each filled byte goes to the file. The method and a take 10 bits and
  // fill one byte; b brings the total to 16 and fills the second, whose write is the one set to
  // fail. The error flag must then stay set for c.
  CreateBitFile(coder.bits, "W.CMP", 1);
  files.shortWriteNumber = files.writes + 2;
  WriteBits(coder.bits, 0, 4);
  SelectMethod(coder, 0);
  EncodeChar(coder, 'a');
  EXPECT_FALSE(ErrorFlag(coder));
  EncodeChar(coder, 'b');
  EXPECT_TRUE(ErrorFlag(coder));
  EncodeChar(coder, 'c');
  EXPECT_TRUE(ErrorFlag(coder));
  CloseCoder(coder);
  EXPECT_EQ(files.openHandles, 0);
}

TEST_F(CoderFaults, FailedCloseSetsTheErrorFlag) {
  ASSERT_TRUE(PackChars(coder, "C.CMP", "x\r", 0));
  OpenCoder(coder, "C.CMP");
  // When the file's close fails, the coder still counts as closed, but the error flag is set where
  // a normal close would leave it clear.
  files.failClose = true;
  CloseCoder(coder);
  EXPECT_TRUE(ErrorFlag(coder));
  EXPECT_FALSE(coder.open);
  files.failClose = false;
}

// The inner scope ends without CloseCoder, so the destructor alone has to close the handle and
// free the buffer.
TEST_F(CoderFaults, CoderDestroyedWhileOpenClosesItsFile) {
  ASSERT_TRUE(PackChars(coder, "D.CMP", "abc\rdef\r", 1));
  {
    CharCoder reader(files, heap);
    OpenCoder(reader, "D.CMP");
    SelectMethod(reader, MethodRead(reader));
    String255 line;
    ReadCodedLine(reader, line);
    EXPECT_EQ(line, "abc");
    EXPECT_EQ(files.openHandles, 1);
  }
  EXPECT_EQ(files.openHandles, 0);
  EXPECT_EQ(heap.Used(), 0u);
  EXPECT_FALSE(files.ErrorPending());
}

// A line ends at a carriage return or a flag. With nothing open no carriage return can arrive, so
// DecodeChar must raise the error flag for ReadCodedLine to stop.
TEST_F(CoderFaults, ReadingWithNothingOpenIsAnErrorNotALoop) {
  String255 line;
  SelectMethod(coder, 1);
  EXPECT_EQ(DecodeChar(coder), 0);
  EXPECT_TRUE(ErrorFlag(coder));
  ReadCodedLine(coder, line);
  EXPECT_TRUE(line.Empty());
}

}  // namespace
}  // namespace mottario::compressed
