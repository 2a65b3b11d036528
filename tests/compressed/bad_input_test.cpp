// Compressed phrase files of any bytes: reading ends, stays inside its buffer (run these under
// the sanitizers too) and delivers no more than the file can hold.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "compressed/bit_file.h"
#include "compressed/char_coder.h"
#include "compressed/coder_helpers.h"
#include "compressed/memory_files.h"

namespace mottario::compressed {
namespace {

using testing::PackChars;
using testing::ReadAllLines;
using Lines = std::vector<std::string>;

const Lines kText = {
    "Chi va piano va sano e va lontano. (Proverbio)",
    "",
    "; nota",
    "^L'ospite \x8A come il pesce: dopo tre giorni puzza.",
    "Tra il dire e il fare c'\x8A di mezzo il mare, 1999! [x] & *y* ~ \x01\x02\x03",
};

std::string Joined(const Lines& lines) {
  std::string chars;
  for (const std::string& line : lines)
    chars += line + '\r';
  return chars;
}

class BadInput : public ::testing::TestWithParam<std::uint8_t> {
 protected:
  void TearDown() override {
    CloseCoder(coder);
    EXPECT_EQ(heap.Used(), 0u);
    EXPECT_EQ(files.openHandles, 0);
  }

  // The most lines a file of n bytes can deliver: one field of 5 bits or more per line.
  static std::size_t MostLines(std::size_t n) { return n * 8 / 5 + 1; }

  Lines Read(const std::string& bytes, std::size_t budget = 1u << 20) {
    files.contents["X.CMP"] = bytes;
    platform::Heap small(budget);
    Lines lines;
    {
      CharCoder reader(files, small);
      lines = ReadAllLines(reader, "X.CMP", MostLines(bytes.size()) + 1);
      CloseCoder(reader);
    }
    EXPECT_EQ(small.Used(), 0u);
    EXPECT_LE(lines.size(), MostLines(bytes.size()));
    for (const std::string& line : lines)
      EXPECT_LE(line.size(), 255u);
    return lines;
  }

  testing::MemoryFiles files;
  platform::Heap heap{1u << 20};
  CharCoder coder{files, heap};
};

TEST_P(BadInput, TruncatedFileReadsAsAPrefixOfItsText) {
  ASSERT_TRUE(PackChars(coder, "FULL.CMP", Joined(kText), GetParam()));
  const std::string full = files.contents["FULL.CMP"];
  for (std::size_t length = 0; length < full.size(); ++length) {
    SCOPED_TRACE(length);
    const Lines lines = Read(full.substr(0, length), length % 2 ? 4 : 1u << 20);
    std::string got;
    for (std::size_t i = 0; i < lines.size(); ++i)
      got += (i > 0 ? "\r" : "") + lines[i];
    // A method-1 character reached with a switch is delivered although its index lies
    // beyond the data, so the text read may end in one wrong character (a line end too).
    if (GetParam() == 1 && !got.empty())
      got.pop_back();
    EXPECT_EQ(Joined(kText).substr(0, got.size()), got);
  }
}

TEST_P(BadInput, CountFarBeyondTheDataReadsTheTextThenEnds) {
  ASSERT_TRUE(PackChars(coder, "FULL.CMP", Joined(kText), GetParam()));
  std::string bytes = files.contents["FULL.CMP"];
  for (std::size_t i = 0; i < 4; ++i)
    bytes[i] = '\xFF';
  Lines expected = kText;
  expected.push_back("");  // the zeros after the last carriage return end in an empty line
  EXPECT_EQ(Read(bytes), expected);
  EXPECT_EQ(Read(bytes, 3), expected);
}

TEST_P(BadInput, HeaderOfZeroReadsNoLines) {
  ASSERT_TRUE(PackChars(coder, "FULL.CMP", Joined(kText), GetParam()));
  std::string bytes = files.contents["FULL.CMP"];
  for (std::size_t i = 0; i < 4; ++i)
    bytes[i] = '\0';
  files.contents["ZERO.CMP"] = bytes;
  OpenCoder(coder, "ZERO.CMP");
  EXPECT_TRUE(EndFlag(coder));
  EXPECT_FALSE(ErrorFlag(coder));
  CloseCoder(coder);
  EXPECT_EQ(Read(bytes), Lines{});
}

TEST_P(BadInput, RandomBytesEndWithinBounds) {
  std::mt19937 random(GetParam() + 11);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(random() % 120, '\0');
    for (char& b : bytes)
      b = static_cast<char>(random());
    if (bytes.size() >= 4 && round % 3 == 0) {
      bytes[3] = 0;  // a plausible count
      bytes[2] = 0;
    }
    if (bytes.size() >= 5 && round % 2 == 0) {
      bytes[4] = static_cast<char>((bytes[4] & 0xF0) | GetParam());
    }
    files.readChunk = round % 4 == 1 ? 3 : 0;
    Read(bytes, round % 5 == 0 ? 5 : 1u << 20);
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, BadInput, ::testing::Values(0, 1), [](const auto& testInfo) {
  return "Method" + std::to_string(testInfo.param);
});

}  // namespace
}  // namespace mottario::compressed
