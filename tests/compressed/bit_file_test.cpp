#include "compressed/bit_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "compressed/memory_files.h"
#include "compressed/test_bytes.h"

namespace mottario::compressed {
namespace {

using testing::Hex;
using testing::MemoryFiles;

struct Field {
  std::uint32_t value;
  int width;
};

struct WriteCase {
  const char* name;
  std::vector<Field> fields;
  const char* file;  // the whole file, hexadecimal bytes
};

const std::vector<WriteCase> kWriteCases = {
    {"FourAndFiveBits", {{1, 4}, {3, 5}}, "02 00 00 00 31 00"},
    {"WholeBytesGetZeroByteAfter", {{0xA5, 8}, {0x3C, 8}}, "02 00 00 00 A5 3C 00"},
    {"BitsAboveWidthIgnored", {{0xF1, 4}, {0xFFFFFF00, 8}}, "02 00 00 00 01 00"},
    {"NoFields", {}, "00 00 00 00 00"},
    {"ThirtyOneBits", {{0x7FFF, 31}}, "01 00 00 00 FF 7F 00 00"},
};

class BitFileTest : public ::testing::Test {
 protected:
  void SetUp() override { InitBitFile(files, heap); }
  void TearDown() override { CloseBitFile(); }

  void WriteFields(const std::vector<Field>& fields, std::uint16_t bufferSize) {
    CreateBitFile("OUT.CMP", bufferSize);
    ASSERT_EQ(Status(), BitFileStatus::Writing);
    for (const Field& f : fields)
      WriteBits(f.value, f.width);
    ASSERT_EQ(Status(), BitFileStatus::Writing);
    CloseBitFile();
    ASSERT_EQ(Status(), BitFileStatus::Closed);
  }

  MemoryFiles files;
  platform::Heap heap{1u << 20};
};

TEST_F(BitFileTest, WrittenFilesHaveExactBytesWhateverTheBufferSize) {
  for (const WriteCase& c : kWriteCases) {
    for (std::uint16_t size : {1, 2, 64000}) {
      SCOPED_TRACE(std::string(c.name) + " buffer " + std::to_string(size));
      WriteFields(c.fields, size);
      EXPECT_EQ(Hex(files.contents["OUT.CMP"]), c.file);
      EXPECT_EQ(heap.Used(), 0u);
    }
  }
}

TEST_F(BitFileTest, FilesReadBackAsTheirFieldsWhateverTheBufferSize) {
  for (const WriteCase& c : kWriteCases) {
    if (c.fields.empty())
      continue;
    for (std::uint16_t size : {1, 2, 64000}) {
      SCOPED_TRACE(std::string(c.name) + " buffer " + std::to_string(size));
      WriteFields(c.fields, 64000);
      OpenBitFile("OUT.CMP", size);
      ASSERT_EQ(Status(), BitFileStatus::Reading);
      for (std::size_t i = 0; i < c.fields.size(); ++i) {
        const Field& f = c.fields[i];
        const std::uint32_t mask = (1u << f.width) - 1;
        EXPECT_EQ(ReadBits(f.width), f.value & mask);
        EXPECT_EQ(Status(),
                  i + 1 == c.fields.size() ? BitFileStatus::EndReached : BitFileStatus::Reading);
      }
      CloseBitFile();
    }
  }
}

}  // namespace
}  // namespace mottario::compressed
