// Telling where each line of a compressed phrase file starts and seeking back there: what is
// read after a seek is what was read in order from that place, whatever the method, the buffer
// and the group in force; a position that is not a place of the file is an error, never a read
// outside the buffer (run these under the sanitizers too).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "compressed/bit_file.h"
#include "compressed/char_coder.h"
#include "compressed/coder_helpers.h"
#include "compressed/memory_files.h"
#include "compressed/test_bytes.h"
#include "platform/little_endian.h"

namespace mottario::compressed {
namespace {

using testing::FromHex;
using testing::Hex;
using testing::PackChars;
using Lines = std::vector<std::string>;
using Record = std::array<std::uint8_t, kCoderPositionSize>;

// Lines in runs of one kind of character, so that method 1 stays in a group for a while and
// carries it from one line to the next: small and capital letters, digits and signs (group
// 2), bytes of neither table (escapes); empty lines, and one line longer than 255 characters.
std::string MakeText(std::uint32_t seed, int lines) {
  const std::array<std::string, 5> kinds = {"abcdefghijklmnopqrstuvwxyz ",
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", "0123456789 ,",
                                            ".:;\"'()!?-&^[]*", "\x85\x8A\x97\x82\x01\n\t"};
  std::mt19937 random(seed);
  std::string text;
  for (int n = 0; n < lines; ++n) {
    const std::size_t length = n == lines / 2 ? 300 : random() % 60;
    std::string line;
    while (line.size() < length) {
      const std::string& kind = kinds[random() % kinds.size()];
      for (std::size_t run = 1 + random() % 8; run > 0 && line.size() < length; --run)
        line += kind[random() % kind.size()];
    }
    text += line + '\r';
  }
  return text;
}

// The budget whose two thirds are the wanted buffer, as OpenCoder takes it.
std::size_t BudgetFor(std::uint16_t buffer) {
  return buffer == kCoderBufferSize ? 1u << 20 : (buffer * 3u + 1u) / 2u;
}

// Positions stored and loaded as an index would keep them.
CoderPosition ThroughRecord(const CoderPosition& at) {
  Record record{};
  EXPECT_TRUE(StoreCoderPosition(at, record));
  return LoadCoderPosition(record);
}

class SeekFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    if (reader)
      CloseCoder(*reader);
    reader.reset();
    EXPECT_EQ(files.openHandles, 0);
  }

  void Pack(const std::string& chars, std::uint8_t method) {
    ASSERT_TRUE(PackChars(writer, "T.CMP", chars, method));
  }

  // Opens the file through a reader whose buffer is `buffer` bytes.
  void Open(std::uint16_t buffer) {
    if (reader)
      CloseCoder(*reader);
    reader.reset();
    heap = std::make_unique<platform::Heap>(BudgetFor(buffer));
    reader = std::make_unique<CharCoder>(files, *heap);
    OpenCoder(*reader, "T.CMP");
    SelectMethod(*reader, MethodRead(*reader));
    ASSERT_FALSE(ErrorFlag(*reader));
    ASSERT_EQ(reader->bits.bufferSize, buffer);
  }

  // Reads in order to the end, with the place of each line taken right before it is read.
  void ReadInOrder() {
    String255 line;
    while (!ErrorFlag(*reader) && !EndFlag(*reader) && lines.size() < 100000) {
      starts.push_back(TellCoder(*reader));
      ReadCodedLine(*reader, line);
      lines.push_back(line.Str());
    }
    end = TellCoder(*reader);
  }

  // The lines from where the reader stands to a flag (no more than the file has in order).
  Lines ReadOn() {
    Lines got;
    String255 line;
    while (!ErrorFlag(*reader) && !EndFlag(*reader) && got.size() <= lines.size()) {
      ReadCodedLine(*reader, line);
      got.push_back(line.Str());
    }
    return got;
  }

  Lines From(std::size_t i) const {
    return Lines(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end());
  }

  std::uint64_t DataBits() { return (files.contents["T.CMP"].size() - 4u) * 8u; }
  std::uint32_t HeaderCount() { return platform::LoadLE32(HeaderBytes()); }
  std::span<const std::uint8_t, 4> HeaderBytes() {
    return std::span<const std::uint8_t, 4>(
        reinterpret_cast<const std::uint8_t*>(files.contents["T.CMP"].data()), 4);
  }

  testing::MemoryFiles files;
  platform::Heap writerHeap{1u << 20};
  CharCoder writer{files, writerHeap};
  std::unique_ptr<platform::Heap> heap;
  std::unique_ptr<CharCoder> reader;
  std::vector<CoderPosition> starts;
  Lines lines;
  CoderPosition end;
};

struct SeekCase {
  const char* name;
  std::uint8_t method;
  std::uint16_t buffer;
  bool finalCr;      // the last line ends in a carriage return
  bool countBeyond;  // the header promises more fields than the data holds
};

void PrintTo(const SeekCase& c, std::ostream* os) {
  *os << c.name;
}

const std::vector<SeekCase> kSeekCases = {
    {"Method0Buffer64000", 0, kCoderBufferSize, true, false},
    {"Method1Buffer64000", 1, kCoderBufferSize, true, false},
    {"Method0Buffer2", 0, 2, true, false},
    {"Method1Buffer2", 1, 2, true, false},
    {"Method0Buffer3", 0, 3, true, false},
    {"Method1Buffer3", 1, 3, true, false},
    {"Method0Buffer16", 0, 16, true, false},
    {"Method1Buffer16", 1, 16, true, false},
    {"Method0NoFinalCr", 0, 7, false, false},
    {"Method1NoFinalCr", 1, 7, false, false},
    {"Method0CountBeyondTheData", 0, 5, true, true},
    {"Method1CountBeyondTheData", 1, 5, true, true},
};

class CoderSeek : public SeekFixture, public ::testing::WithParamInterface<SeekCase> {
 protected:
  void SetUp() override {
    const SeekCase& c = GetParam();
    std::string text = MakeText(c.method + 17u, 80);
    if (!c.finalCr)
      text.pop_back();
    Pack(text, c.method);
    if (c.countBeyond)
      files.contents["T.CMP"].replace(0, 4, "\xFF\xFF\xFF\x0F");
    Open(c.buffer);
    ReadInOrder();
    ASSERT_GT(lines.size(), 70u);
  }
};

TEST_P(CoderSeek, EveryLineFromItsPlaceReadsOnAsInOrder) {
  const bool endFlag = EndFlag(*reader);
  const bool errorFlag = ErrorFlag(*reader);
  std::vector<std::size_t> order(lines.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  // Twice each, in a random order: backwards, forwards, inside the buffer and outside it.
  order.insert(order.end(), order.begin(), order.end());
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  const std::size_t fileSize = files.contents["T.CMP"].size();
  for (std::size_t i : order) {
    SCOPED_TRACE(i);
    const int readsBefore = files.reads;
    const int seeksBefore = files.seeks;
    ASSERT_TRUE(SeekCoder(*reader, ThroughRecord(starts[i])));
    EXPECT_FALSE(ErrorFlag(*reader));
    EXPECT_FALSE(EndFlag(*reader));
    // One seek and one fill at most; a second fill only at the file's last byte.
    const std::uint64_t byte = 4u + starts[i].stream.bit / 8u;
    EXPECT_LE(files.seeks - seeksBefore, 1);
    EXPECT_LE(files.reads - readsBefore, byte + 1u == fileSize ? 2 : 1);
    EXPECT_EQ(ReadOn(), From(i));
    EXPECT_EQ(EndFlag(*reader), endFlag);
    EXPECT_EQ(ErrorFlag(*reader), errorFlag);
  }
}

// Every character, not only line starts: a seek lands at every bit of a byte and at both ends
// of the buffer, in every group.
TEST_P(CoderSeek, EveryCharacterFromItsPlace) {
  std::vector<CoderPosition> places;
  std::vector<std::uint8_t> chars;
  Open(GetParam().buffer);
  while (!ErrorFlag(*reader) && !EndFlag(*reader)) {
    places.push_back(TellCoder(*reader));
    chars.push_back(DecodeChar(*reader));
  }
  std::array<bool, 8> bitsSeen{};
  bool bufferStartSeen = false;
  bool bufferEndSeen = false;
  for (std::size_t k = 0; k < places.size(); ++k) {
    SCOPED_TRACE(k);
    const std::uint64_t bit = places[k].stream.bit;
    bitsSeen[bit % 8u] = true;
    const std::uint64_t inBuffer = (bit / 8u) % GetParam().buffer;
    bufferStartSeen = bufferStartSeen || inBuffer == 0;
    bufferEndSeen = bufferEndSeen || inBuffer + 1u == GetParam().buffer;
    ASSERT_TRUE(SeekCoder(*reader, places[k]));
    for (std::size_t j = k; j < std::min(places.size(), k + 40); ++j) {
      ASSERT_EQ(DecodeChar(*reader), chars[j]) << j;
      if (j + 1 < places.size()) {
        EXPECT_EQ(TellCoder(*reader).stream.bit, places[j + 1].stream.bit);
        EXPECT_EQ(TellCoder(*reader).stream.fieldsRead, places[j + 1].stream.fieldsRead);
        EXPECT_EQ(TellCoder(*reader).group, places[j + 1].group);
      }
    }
  }
  // Method 0's fields are 6 and 8 bits wide after the 4-bit method field: even bits only.
  for (std::size_t bit = 0; bit < bitsSeen.size(); ++bit) {
    EXPECT_EQ(bitsSeen[bit], GetParam().method == 1 || bit % 2 == 0) << bit;
  }
  EXPECT_TRUE(bufferStartSeen);
  if (GetParam().buffer < kCoderBufferSize) {
    EXPECT_TRUE(bufferEndSeen);
  }
  if (GetParam().method == 1) {
    EXPECT_TRUE(std::any_of(places.begin(), places.end(), [](auto& p) { return p.group == 1; }));
    EXPECT_TRUE(std::any_of(places.begin(), places.end(), [](auto& p) { return p.group == 2; }));
  }
}

TEST_P(CoderSeek, LastLineAndEnd) {
  ASSERT_TRUE(SeekCoder(*reader, starts.back()));
  EXPECT_EQ(ReadOn(), Lines{lines.back()});
  // After the last line the next read finds the end, as it would have in order.
  ASSERT_TRUE(SeekCoder(*reader, end));
  EXPECT_FALSE(EndFlag(*reader));
  String255 line("leftover");
  ReadCodedLine(*reader, line);
  EXPECT_TRUE(line.Empty());
  EXPECT_TRUE(EndFlag(*reader));
  EXPECT_FALSE(ErrorFlag(*reader));
}

TEST_P(CoderSeek, PositionsOutsideTheFileAreErrors) {
  const std::uint64_t dataBits = DataBits();
  const CoderPosition inside = starts[3];
  struct Bad {
    const char* name;
    CoderPosition at;
  };
  const std::vector<Bad> bad = {
      {"a bit past the data's end", {{dataBits + 1u, inside.stream.fieldsRead}, 0}},
      {"a byte past the data's end", {{dataBits + 8u, inside.stream.fieldsRead}, 0}},
      {"far past the data", {{std::uint64_t{1} << 40, inside.stream.fieldsRead}, 0}},
      {"the largest bit", {{UINT64_MAX, 1}, 0}},
      {"more fields than the header", {{inside.stream.bit, HeaderCount() + 1u}, 0}},
      {"group 3", {{inside.stream.bit, inside.stream.fieldsRead}, 3}},
      {"group 255", {{inside.stream.bit, inside.stream.fieldsRead}, 255}},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_FALSE(SeekCoder(*reader, b.at));
    EXPECT_TRUE(ErrorFlag(*reader));
    String255 line("leftover");
    ReadCodedLine(*reader, line);
    EXPECT_TRUE(line.Empty());
    // The coder is still open: a good position reads again.
    ASSERT_TRUE(SeekCoder(*reader, inside));
    EXPECT_EQ(ReadOn(), From(3));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CoderSeek, ::testing::ValuesIn(kSeekCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(SeekFixture, GroupCarriedAcrossLinesIsPartOfThePosition) {
  // "def" starts in group 1, where "abc" left method 1.
  Pack("abc\rdef\r", 1);
  Open(kCoderBufferSize);
  ReadInOrder();
  ASSERT_EQ(lines, (Lines{"abc", "def"}));
  EXPECT_EQ(starts[0].group, 0);
  ASSERT_EQ(starts[1].group, 1);
  ASSERT_TRUE(SeekCoder(*reader, starts[1]));
  EXPECT_EQ(ReadOn(), Lines{"def"});
  // The same bits read in the other groups.
  CoderPosition other = starts[1];
  other.group = 0;
  ASSERT_TRUE(SeekCoder(*reader, other));
  EXPECT_EQ(ReadOn(), Lines{"DEF"});
  other.group = 2;
  ASSERT_TRUE(SeekCoder(*reader, other));
  EXPECT_EQ(ReadOn(), Lines{"345"});
}

TEST_F(SeekFixture, DataEndOnAByteBoundaryIsAPlace) {
  Pack("abc\rdef\r", 0);
  std::string& bytes = files.contents["T.CMP"];
  bytes.replace(0, 4, "\xFF\x00\x00\x00");
  Open(3);
  const CoderPosition atEnd{{DataBits(), 2}, 0};
  ASSERT_TRUE(SeekCoder(*reader, atEnd));
  EXPECT_EQ(TellCoder(*reader).stream.bit, atEnd.stream.bit);
  String255 line("leftover");
  ReadCodedLine(*reader, line);
  EXPECT_TRUE(line.Empty());
  EXPECT_TRUE(EndFlag(*reader));
  EXPECT_FALSE(ErrorFlag(*reader));
}

TEST_F(SeekFixture, FailedSeekOrReadOfTheFileIsAnError) {
  Pack(MakeText(3, 40), 0);
  Open(4);
  ReadInOrder();
  files.failSeek = true;
  EXPECT_FALSE(SeekCoder(*reader, starts[1]));
  EXPECT_TRUE(ErrorFlag(*reader));
  files.failSeek = false;
  files.failReadNumber = files.reads + 1;
  EXPECT_FALSE(SeekCoder(*reader, starts[2]));
  EXPECT_TRUE(ErrorFlag(*reader));
  // Neither leaves an error pending, and a later seek reads again.
  EXPECT_FALSE(files.ErrorPending());
  ASSERT_TRUE(SeekCoder(*reader, starts[2]));
  EXPECT_EQ(ReadOn(), From(2));
}

TEST_F(SeekFixture, CoderNotOpenCannotSeek) {
  Pack("abc\rdef\r", 0);
  platform::Heap small(1u << 20);
  CharCoder coder(files, small);
  EXPECT_FALSE(SeekCoder(coder, {{4, 1}, 0}));
  EXPECT_TRUE(ErrorFlag(coder));
  OpenCoder(coder, "MISSING.CMP");
  EXPECT_FALSE(SeekCoder(coder, {{4, 1}, 0}));
  EXPECT_TRUE(ErrorFlag(coder));
  files.contents["SHORT.CMP"] = FromHex("01 00 00");
  OpenCoder(coder, "SHORT.CMP");
  EXPECT_FALSE(SeekCoder(coder, {{4, 1}, 0}));
  OpenCoder(coder, "T.CMP");
  CloseCoder(coder);
  EXPECT_FALSE(SeekCoder(coder, {{4, 1}, 0}));
  EXPECT_TRUE(ErrorFlag(coder));
}

// Records of any bytes: a seek fails or reads lines within bounds, and never leaves the coder
// unusable.
TEST_F(SeekFixture, RecordsOfAnyBytesStayWithinBounds) {
  for (std::uint8_t method = 0; method < 2; ++method) {
    Pack(MakeText(method + 29u, 30), method);
    for (std::uint16_t buffer : {std::uint16_t{3}, kCoderBufferSize}) {
      SCOPED_TRACE(buffer);
      lines.clear();
      starts.clear();
      Open(buffer);
      ReadInOrder();
      const std::uint64_t dataBits = DataBits();
      std::mt19937 random(method * 7u + buffer);
      int positioned = 0;
      for (int round = 0; round < 3000; ++round) {
        Record record{};
        for (std::uint8_t& b : record)
          b = static_cast<std::uint8_t>(random());
        CoderPosition at = LoadCoderPosition(record);
        // Most of them near the file, where a seek succeeds and decodes whatever is there.
        if (round % 4 != 0) {
          at.stream.bit %= dataBits + 16u;
          at.stream.fieldsRead %= HeaderCount() + 2u;
          at.group = static_cast<std::uint8_t>(at.group % 4u);
        }
        if (SeekCoder(*reader, at)) {
          ++positioned;
          for (const std::string& line : ReadOn())
            EXPECT_LE(line.size(), 255u);
        } else {
          EXPECT_TRUE(ErrorFlag(*reader));
        }
      }
      EXPECT_GT(positioned, 1000);
      ASSERT_TRUE(SeekCoder(*reader, starts[0]));
      EXPECT_EQ(ReadOn(), lines);
    }
  }
}

TEST(CoderPositionRecord, LayoutAndLimits) {
  Record record{};
  ASSERT_TRUE(StoreCoderPosition({{0x12345678u, 0x01020304u}, 2}, record));
  EXPECT_EQ(Hex(std::string(record.begin(), record.end())), "78 56 34 12 04 03 02 81");
  const CoderPosition back = LoadCoderPosition(record);
  EXPECT_EQ(back.stream.bit, 0x12345678u);
  EXPECT_EQ(back.stream.fieldsRead, 0x01020304u);
  EXPECT_EQ(back.group, 2);

  const CoderPosition largest{{UINT32_MAX, (1u << 30) - 1u}, 2};
  ASSERT_TRUE(StoreCoderPosition(largest, record));
  EXPECT_EQ(LoadCoderPosition(record).stream.bit, largest.stream.bit);
  EXPECT_EQ(LoadCoderPosition(record).stream.fieldsRead, largest.stream.fieldsRead);

  const std::vector<CoderPosition> tooLarge = {
      {{std::uint64_t{UINT32_MAX} + 1u, 1}, 0}, {{8, 1u << 30}, 0}, {{8, 1}, 3}};
  for (const CoderPosition& at : tooLarge) {
    record.fill(0xAA);
    EXPECT_FALSE(StoreCoderPosition(at, record));
    EXPECT_EQ(record, Record{});
  }
}

}  // namespace
}  // namespace mottario::compressed
