/*
 * Checks the bit file both ways: fields of given widths written to exact bytes, and bytes read
 * back as fields. The files live in MemoryFiles, which counts reads, writes and open handles and
 * can make a chosen operation fail, while a Heap shows whether the buffer was given back. A file
 * starts with a four-byte count of fields, low byte first, which is filled in at the close and
 * later tells the reader where the stream ends. Small buffers are used beside large ones so that
 * flushes and refills fall inside fields as well as between them.
 */
#include "compressed/bit_file.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "compressed/memory_files.h"
#include "compressed/test_bytes.h"

namespace mottario::compressed {
namespace {

using testing::Hex;
using testing::MemoryFiles;

// Widths here run from 1 to 31; the masks below shift 1u by the width, which would be undefined at
// 32.
struct Field {
  std::uint32_t value;
  int width;
};

struct WriteCase {
  const char* name;
  std::vector<Field> fields;
  const char* file;  // the whole file, hexadecimal bytes
};

// In FourAndFiveBits the 1 takes bits 0-3 and the 3 takes bits 4-8, which gives 31 00 after a
// count of 2. A stream of 16 bits still gets a third byte, and no fields at all give one zero
// byte.
const std::vector<WriteCase> kWriteCases = {
    {"FourAndFiveBits", {{1, 4}, {3, 5}}, "02 00 00 00 31 00"},
    {"WholeBytesGetZeroByteAfter", {{0xA5, 8}, {0x3C, 8}}, "02 00 00 00 A5 3C 00"},
    {"BitsAboveWidthIgnored", {{0xF1, 4}, {0xFFFFFF00, 8}}, "02 00 00 00 01 00"},
    {"NoFields", {}, "00 00 00 00 00"},
    {"ThirtyOneBits", {{0x7FFF, 31}}, "01 00 00 00 FF 7F 00 00"},
};

class BitFileTest : public ::testing::Test {
 protected:
  // Closes what a failed assertion left open; it also runs after tests that closed the file
  // themselves.
  void TearDown() override { CloseBitFile(file); }

  // A fatal assertion in here returns from this helper only, so the calling test goes on to its
  // own checks.
  void WriteAll(const std::vector<Field>& fields, std::uint16_t bufferSize) {
    CreateBitFile(file, "OUT.CMP", bufferSize);
    ASSERT_EQ(Status(file), BitFileStatus::Writing);
    for (const Field& f : fields)
      WriteBits(file, f.value, f.width);
    ASSERT_EQ(Status(file), BitFileStatus::Writing);
    CloseBitFile(file);
    ASSERT_EQ(Status(file), BitFileStatus::Closed);
  }

  // Declared before the bit file so that they outlive it: its destructor still gives back a handle
  // to the one and a buffer to the other.
  MemoryFiles files;
  platform::Heap heap{1u << 20};
  BitFile file{files, heap};
};

// Each file is written three times under the same name, so the bytes must not depend on where the
// flushes fall. The heap must be empty after each close.
TEST_F(BitFileTest, WrittenFilesHaveExactBytesWhateverTheBufferSize) {
  for (const WriteCase& c : kWriteCases) {
    for (const std::uint16_t size : std::initializer_list<std::uint16_t>{1, 2, 64000}) {
      SCOPED_TRACE(std::string(c.name) + " buffer " + std::to_string(size));
      WriteAll(c.fields, size);
      EXPECT_EQ(Hex(files.contents["OUT.CMP"]), c.file);
      EXPECT_EQ(heap.Used(), 0u);
    }
  }
}

TEST_F(BitFileTest, FilesReadBackAsTheirFieldsWhateverTheBufferSize) {
  for (const WriteCase& c : kWriteCases) {
    // With a count of 0 the end shows only after a read, so there is no last field to check it on;
    // HeaderOfZeroEndsAtTheFirstRead covers that.
    if (c.fields.empty())
      continue;
    for (const std::uint16_t size : std::initializer_list<std::uint16_t>{1, 2, 64000}) {
      SCOPED_TRACE(std::string(c.name) + " buffer " + std::to_string(size));
      WriteAll(c.fields, 64000);
      OpenBitFile(file, "OUT.CMP", size);
      ASSERT_EQ(Status(file), BitFileStatus::Reading);
      for (std::size_t i = 0; i < c.fields.size(); ++i) {
        const Field& f = c.fields[i];
        const std::uint32_t mask = (1u << f.width) - 1;
        EXPECT_EQ(ReadBits(file, f.width), f.value & mask);
        // The end is reported by the read of the last counted field itself, not by a further read
        // that fails.
        EXPECT_EQ(Status(file),
                  i + 1 == c.fields.size() ? BitFileStatus::EndReached : BitFileStatus::Reading);
      }
      CloseBitFile(file);
    }
  }
}

// The low byte comes first: FF gives bits 0-7 and 7F bits 8-14, the zeros the rest, so the value
// is 0x7FFF.
TEST_F(BitFileTest, ThirtyOneBitsFromAStreamOfFfAnd7f) {
  files.contents["F.CMP"] = testing::FromHex("01 00 00 00 FF 7F 00 00");
  OpenBitFile(file, "F.CMP", 64000);
  EXPECT_EQ(ReadBits(file, 31), 0x7FFFu);
  EXPECT_EQ(Status(file), BitFileStatus::EndReached);
}

// The byte 31 gives its low half, 1, to the first read; the second takes the high half, 3, and one
// zero bit of the next byte.
TEST_F(BitFileTest, TheNthReadEndsTheStreamAndLaterReadsStayAtTheEnd) {
  files.contents["F.CMP"] = testing::FromHex("02 00 00 00 31 00");
  OpenBitFile(file, "F.CMP", 64000);
  EXPECT_EQ(ReadBits(file, 4), 1u);
  EXPECT_EQ(Status(file), BitFileStatus::Reading);
  EXPECT_EQ(ReadBits(file, 5), 3u);
  EXPECT_EQ(Status(file), BitFileStatus::EndReached);
  for (int i = 0; i < 100; ++i)
    ReadBits(file, 8);
  EXPECT_EQ(Status(file), BitFileStatus::EndReached);
}

// The data after the header do not matter here: the count decides. Opening alone does not yet
// report the end.
TEST_F(BitFileTest, HeaderOfZeroEndsAtTheFirstRead) {
  files.contents["Z.CMP"] = testing::FromHex("00 00 00 00 31 00");
  OpenBitFile(file, "Z.CMP", 64000);
  EXPECT_EQ(Status(file), BitFileStatus::Reading);
  ReadBits(file, 4);
  EXPECT_EQ(Status(file), BitFileStatus::EndReached);
  ReadBits(file, 4);
  EXPECT_EQ(Status(file), BitFileStatus::EndReached);
}

// The header promises more fields than the data hold: fields inside the data read as they
// stand; the first field that reaches beyond them ends the stream, and all later reads give 0.
TEST_F(BitFileTest, CountBeyondTheDataEndsWhereTheDataEnd) {
  for (const std::uint16_t size : std::initializer_list<std::uint16_t>{1, 2, 64000}) {
    SCOPED_TRACE(size);
    files.contents["C.CMP"] = testing::FromHex("FF FF FF FF A5 3C");
    OpenBitFile(file, "C.CMP", size);
    EXPECT_EQ(ReadBits(file, 8), 0xA5u);
    // The low half of 3C comes first; its high half, 3, is left for the next read.
    EXPECT_EQ(ReadBits(file, 4), 0xCu);
    EXPECT_EQ(Status(file), BitFileStatus::Reading);
    EXPECT_EQ(ReadBits(file, 5), 0x3u);  // 4 bits of data, one beyond
    EXPECT_EQ(Status(file), BitFileStatus::EndReached);
    const int readsBefore = files.reads;
    for (int i = 0; i < 1000; ++i)
      EXPECT_EQ(ReadBits(file, 31), 0u);
    EXPECT_EQ(Status(file), BitFileStatus::EndReached);
    // Once at the end, a thousand reads may cost one more read of the underlying file at most, not
    // one each.
    EXPECT_LE(files.reads - readsBefore, 1);
    CloseBitFile(file);
  }
}

// Unlike a short header, a complete header with nothing after it opens normally, and the lack of
// data shows as an end, not as an error.
TEST_F(BitFileTest, HeaderWithoutStreamEndsAtTheFirstRead) {
  files.contents["H.CMP"] = testing::FromHex("05 00 00 00");
  OpenBitFile(file, "H.CMP", 64000);
  EXPECT_EQ(Status(file), BitFileStatus::Reading);
  EXPECT_EQ(ReadBits(file, 4), 0u);
  EXPECT_EQ(Status(file), BitFileStatus::EndReached);
}

// The failure is told by the status alone, with no error left pending in the file system. The
// handle stays open, so the caller must close even after a failed open.
TEST_F(BitFileTest, ShortHeaderFreesTheBufferAndKeepsTheHandleUntilTheClose) {
  for (const char* bytes : {"", "02", "02 00 00"}) {
    SCOPED_TRACE(bytes);
    files.contents["S.CMP"] = testing::FromHex(bytes);
    OpenBitFile(file, "S.CMP", 64000);
    EXPECT_EQ(Status(file), BitFileStatus::Error);
    EXPECT_EQ(heap.Used(), 0u);
    EXPECT_EQ(files.openHandles, 1);
    EXPECT_FALSE(files.ErrorPending());
    CloseBitFile(file);
    EXPECT_EQ(Status(file), BitFileStatus::Closed);
    EXPECT_EQ(files.openHandles, 0);
  }
}

// A missing file leaves no handle, so the next open can follow without a close; a failed first
// fill leaves one that has to be closed.
TEST_F(BitFileTest, FailedOpenOrFirstFillHoldsNoBuffer) {
  files.contents["F.CMP"] = testing::FromHex("02 00 00 00 31 00");
  OpenBitFile(file, "MISSING.CMP", 64000);
  EXPECT_EQ(Status(file), BitFileStatus::Error);
  EXPECT_EQ(heap.Used(), 0u);
  EXPECT_EQ(files.openHandles, 0);

  files.failReadNumber = files.reads + 2;  // the header is read, the first fill fails
  OpenBitFile(file, "F.CMP", 64000);
  EXPECT_EQ(Status(file), BitFileStatus::Error);
  EXPECT_EQ(heap.Used(), 0u);
  EXPECT_EQ(files.openHandles, 1);
  CloseBitFile(file);
  EXPECT_EQ(files.openHandles, 0);
}

// The buffer is obtained before the file is touched: 101 bytes from a heap of 100 fail with no
// handle open and no G.CMP created. A request for exactly 100 succeeds.
TEST_F(BitFileTest, BufferLargerThanTheLargestFreeBlockTakesNothing) {
  files.contents["F.CMP"] = testing::FromHex("02 00 00 00 31 00");
  platform::Heap small(100);
  BitFile tight(files, small);
  OpenBitFile(tight, "F.CMP", 101);
  EXPECT_EQ(Status(tight), BitFileStatus::Error);
  EXPECT_EQ(files.openHandles, 0);
  EXPECT_EQ(small.Used(), 0u);
  CreateBitFile(tight, "G.CMP", 101);
  EXPECT_EQ(Status(tight), BitFileStatus::Error);
  EXPECT_EQ(files.contents.count("G.CMP"), 0u);
  WriteBits(tight, 1, 4);  // nothing to write into: no effect but the status
  CloseBitFile(tight);
  OpenBitFile(tight, "F.CMP", 100);
  EXPECT_EQ(Status(tight), BitFileStatus::Reading);
  EXPECT_EQ(ReadBits(tight, 4), 1u);
  CloseBitFile(tight);
  EXPECT_EQ(small.Used(), 0u);
}

// The error recorded beforehand must survive both a failed open and a full cycle of open, read and
// close, and still be there to fetch.
TEST_F(BitFileTest, PendingErrorOfTheCallerStaysPending) {
  files.contents["F.CMP"] = testing::FromHex("02 00 00 00 31 00");
  files.RecordError(platform::fileerror::kPathNotFound);
  OpenBitFile(file, "MISSING.CMP", 64000);
  CloseBitFile(file);
  OpenBitFile(file, "F.CMP", 64000);
  EXPECT_EQ(ReadBits(file, 4), 1u);
  CloseBitFile(file);
  EXPECT_EQ(files.FetchError(), platform::fileerror::kPathNotFound);
}

// A bit file that goes out of scope open gives back its handle and buffer and leaves the
// caller's pending error as it was; a file being written is left as it stands, unfinished.
TEST_F(BitFileTest, DestroyedWhileOpenClosesTheFileAndFreesTheBuffer) {
  files.contents["F.CMP"] = testing::FromHex("02 00 00 00 31 00");
  files.RecordError(platform::fileerror::kPathNotFound);
  {
    BitFile reading(files, heap);
    OpenBitFile(reading, "F.CMP", 64000);
    ASSERT_EQ(Status(reading), BitFileStatus::Reading);
    BitFile writing(files, heap);
    CreateBitFile(writing, "W.CMP", 64000);
    WriteBits(writing, 0xA5, 8);
    ASSERT_EQ(Status(writing), BitFileStatus::Writing);
    EXPECT_EQ(files.openHandles, 2);
    // One buffer of 64000 bytes for each of the two open files.
    EXPECT_EQ(heap.Used(), 128000u);
  }
  EXPECT_EQ(files.openHandles, 0);
  EXPECT_EQ(heap.Used(), 0u);
  // Only the zero count from the creation is there. The A5 was still in the buffer, and the
  // destructor neither flushes it nor fills in the count.
  EXPECT_EQ(Hex(files.contents["W.CMP"]), "00 00 00 00");
  EXPECT_EQ(files.FetchError(), platform::fileerror::kPathNotFound);
}

// The A5 is lost and the 3C lands right after the header. The close then adds neither the final
// zero byte nor the count, and still ends as Closed, so a caller has to look at the status before
// closing.
TEST_F(BitFileTest, FailedFlushLeavesLastByteAndHeaderUnwritten) {
  CreateBitFile(file, "W.CMP", 1);
  files.shortWriteNumber = files.writes + 1;
  WriteBits(file, 0xA5, 8);  // fills the 1-byte buffer: its flush fails
  EXPECT_EQ(Status(file), BitFileStatus::Error);
  WriteBits(file, 0x3C, 8);  // goes on into the buffer
  CloseBitFile(file);
  EXPECT_EQ(Status(file), BitFileStatus::Closed);
  EXPECT_EQ(Hex(files.contents["W.CMP"]), "00 00 00 00 3C");
  EXPECT_EQ(files.openHandles, 0);
  EXPECT_FALSE(files.ErrorPending());
}

// The close writes the remaining bytes, seeks back, writes the count and closes the handle; each
// row breaks one of these steps. Whichever fails, the status is Error but the buffer and handle
// are given back.
TEST_F(BitFileTest, FailuresOfTheCloseAreErrors) {
  struct Failure {
    const char* name;
    // Null when the failure is a short write instead of a switch in MemoryFiles.
    bool MemoryFiles::*flag;
    int shortWrite;  // which write of the close comes up short, 0: none
  };
  const Failure failures[] = {
      {"LastBytes", nullptr, 1},
      {"Seek", &MemoryFiles::failSeek, 0},
      {"Header", nullptr, 2},
      {"Close", &MemoryFiles::failClose, 0},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    // Clears the failure switches and counters of the previous row; the bit file goes on using the
    // same object.
    files = MemoryFiles{};
    CreateBitFile(file, "W.CMP", 64000);
    WriteBits(file, 0xA5, 8);
    if (f.flag != nullptr)
      files.*f.flag = true;
    if (f.shortWrite > 0)
      files.shortWriteNumber = files.writes + f.shortWrite;
    CloseBitFile(file);
    EXPECT_EQ(Status(file), BitFileStatus::Error);
    EXPECT_EQ(heap.Used(), 0u);
    EXPECT_EQ(files.openHandles, 0);
    EXPECT_FALSE(files.ErrorPending());
    if (std::string_view(f.name) == "Seek") {
      // The stream was written before the seek failed, so only the count is still zero.
      EXPECT_EQ(Hex(files.contents["W.CMP"]), "00 00 00 00 A5 00");
    }
  }
}

// The file layout written out from its definition: bit k of the stream is bit k mod 8 of stream
// byte k div 8, each field least significant bit first, then the last byte padded with zeros
// (a whole zero byte after a stream that ends on a byte boundary).
std::string LayoutOf(const std::vector<Field>& fields) {
  std::vector<bool> bits;
  for (const Field& f : fields) {
    for (int j = 0; j < f.width; ++j)
      bits.push_back(((f.value >> j) & 1u) != 0);
  }
  std::string file(4, '\0');
  const auto count = static_cast<std::uint32_t>(fields.size());
  // Lowest byte first: 300 fields would give 2C 01 00 00.
  for (int i = 0; i < 4; ++i)
    file[static_cast<std::size_t>(i)] = static_cast<char>(count >> (8 * i));
  // 9 bits need 2 bytes and 16 bits get 3; the extra one is the zero byte after a full last byte.
  std::string stream(bits.size() / 8 + 1, '\0');
  for (std::size_t k = 0; k < bits.size(); ++k) {
    if (bits[k])
      stream[k / 8] = static_cast<char>(stream[k / 8] | (1 << (k % 8)));
  }
  return file + stream;
}

// The fixed seed makes a failing round repeatable. Each round compares the writer with LayoutOf,
// field by field and then in groups, and reads the result back through several buffer sizes.
TEST_F(BitFileTest, RandomFieldsFollowTheLayoutAndReadBackThroughAnyBuffer) {
  std::mt19937 random(42);
  for (int round = 0; round < 40; ++round) {
    std::vector<Field> fields(random() % 300);
    for (Field& f : fields) {
      // Mostly the widths of the coder, sometimes any width up to 31.
      const int widths[] = {4, 5, 6, 8, 1, 31};
      f.width = round % 4 == 3 ? static_cast<int>(random() % 31) + 1 : widths[random() % 6];
      // The value fills 32 bits whatever the width, so the writer also has to drop the bits above
      // it.
      f.value = static_cast<std::uint32_t>(random());
    }
    SCOPED_TRACE(round);
    const std::string expected = LayoutOf([&] {
      std::vector<Field> masked = fields;
      for (Field& f : masked)
        f.value &= (1u << f.width) - 1;
      return masked;
    }());
    for (const std::uint16_t size : std::initializer_list<std::uint16_t>{1, 2, 3, 64000}) {
      WriteAll(fields, size);
      ASSERT_EQ(files.contents["OUT.CMP"], expected) << "written through " << size;
      // The same fields given several at a time (up to 31 bits together).
      CreateBitFile(file, "OUT.CMP", size);
      for (std::size_t i = 0; i < fields.size();) {
        std::uint32_t bits = 0;
        int width = 0;
        int count = 0;
        // A field has at most 31 bits, so each group takes at least one and the outer loop moves
        // on.
        while (i < fields.size() && width + fields[i].width <= 31 && count < 3) {
          // Fields 1 of 4 bits and 3 of 5 bits join as 1 | 3 << 4 = 0x31, width 9. Without the
          // mask, the high bits of one field would spill into the next.
          bits |= (fields[i].value & ((1u << fields[i].width) - 1)) << width;
          width += fields[i].width;
          ++count;
          ++i;
        }
        // The number of fields goes along because the header counts fields, not calls; otherwise
        // the file would differ from the one written singly.
        WriteFields(file, bits, width, count);
      }
      CloseBitFile(file);
      ASSERT_EQ(files.contents["OUT.CMP"], expected) << "several at a time through " << size;
    }
    // No last field exists on which the end could be checked.
    if (fields.empty())
      continue;
    for (const std::uint16_t size : std::initializer_list<std::uint16_t>{1, 2, 3, 7, 64000}) {
      OpenBitFile(file, "OUT.CMP", size);
      for (std::size_t i = 0; i < fields.size(); ++i) {
        ASSERT_EQ(ReadBits(file, fields[i].width), fields[i].value & ((1u << fields[i].width) - 1))
            << "field " << i << " read through " << size;
        ASSERT_EQ(Status(file),
                  i + 1 == fields.size() ? BitFileStatus::EndReached : BitFileStatus::Reading);
      }
      CloseBitFile(file);
    }
  }
}

}  // namespace
}  // namespace mottario::compressed
