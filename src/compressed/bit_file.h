// The bit-stream file under a compressed phrase file: a 4-byte field count, then bit fields
// packed least significant bit first.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/files.h"
#include "platform/heap.h"

namespace mottario::compressed {

enum class BitFileStatus : std::uint8_t {
  Closed = 0,
  Reading = 1,
  Writing = 2,
  EndReached = 3,
  Error = 4,
};

// One bit-stream file, read or written through a buffer taken from the heap. The services
// must outlive it. Its destructor closes a file still open (one being written is left as it
// stands: CloseBitFile finishes it) and frees the buffer.
struct BitFile {
  BitFile(platform::FileHandles& files, platform::Heap& heap);
  ~BitFile();
  BitFile(const BitFile&) = delete;
  BitFile& operator=(const BitFile&) = delete;

  platform::FileHandles& files;
  platform::Heap& heap;

  BitFileStatus status = BitFileStatus::Closed;
  platform::Files::Handle handle = platform::Files::kNoHandle;
  // Reading: the bits not yet taken, in the low end. Writing: the bits written, in the high end.
  std::uint8_t currentByte = 0;
  // Reading: bits of currentByte not yet taken. Writing: bits still free. 1 to 8 between calls.
  std::uint8_t bitCount = 8;
  // Reading: the fields still to come. Writing: the fields written.
  std::uint32_t fieldCount = 0;
  platform::HeapBlock buffer;
  std::uint16_t bufferSize = 0;
  std::int32_t position = 0;
  // Reading: the index of the last valid byte, -1 when the last fill delivered none (or no
  // buffer is held). Writing: bufferSize - 1.
  std::int32_t lastByte = -1;
  // Reading: currentByte lies beyond the end of the file's data and holds zeros.
  bool beyondData = false;
  // Reading: the field count of the header, and where in the file buffer[0] was read from.
  std::uint32_t headerCount = 0;
  std::int64_t bufferStart = 0;
};

// The size of the header before the bit stream.
inline constexpr std::int64_t kBitFileHeaderSize = 4;

// A place in the bit stream of a file being read: the bits before it, counted from the first
// bit after the header, and the fields read before it (the field count there is the header's
// less these).
struct BitPosition {
  std::uint64_t bit = 0;
  std::uint32_t fieldsRead = 0;
};

// Opens the file for reading through a buffer of `size` bytes and reads its field count,
// closing a file the BitFile had open first; afterwards the status is Reading or Error. No
// status leaves a pending file error behind.
void OpenBitFile(BitFile& file, std::string_view name, std::uint16_t size);
// Creates the file (or empties it) for writing, its first 4 bytes kept for the field count,
// closing a file the BitFile had open first; afterwards the status is Writing or Error.
void CreateBitFile(BitFile& file, std::string_view name, std::uint16_t size);

// The next field of `width` bits (1 to 31) in the low bits of the result. The read that uses
// up the field count sets EndReached. Reading never goes past the data or the buffer: with a
// field count of 0, and at the first field that reaches beyond the end of the file's data
// (a count larger than the file holds), the status becomes EndReached as well (it stays
// Error after a failed read), and such reads return zeros.
std::uint32_t ReadBits(BitFile& file, int width);
// ReadBits together with the status it leaves, for callers that look at both after each field.
struct FieldRead {
  std::uint32_t value;
  BitFileStatus status;
};
FieldRead ReadField(BitFile& file, int width);

// Reading: where the next field starts. Past the end of the data it is the data's end.
BitPosition TellBits(const BitFile& file);
// Reading: moves to `at`, so that the next field read is the one that started there, with the
// field count it had there. The buffer is kept when it holds the byte of `at`; otherwise the
// file is read from that byte. Afterwards the status is Reading, EndReached when no field is
// left there, or Error: when the file is not open for reading, the seek or read fails, or
// `at` lies outside the stream (more fields than the header's, or beyond the data; the
// data's very end counts as inside).
void SeekBits(BitFile& file, const BitPosition& at);

// Writes the low `width` bits (1 to 31) of value as the next field.
void WriteBits(BitFile& file, std::uint32_t value, int width);
// Several fields written at once, their bits given together with the first field in the low
// bits of value: the same bits and count as WriteBits for each field in turn. width is their
// total, 1 to 31; fields, how many they are.
void WriteFields(BitFile& file, std::uint32_t value, int width, int fields);

// Writing: stores the last byte, writes the buffer out and the field count over the first 4
// bytes. Then closes the file and frees the buffer: status Closed, or Error when a step failed.
void CloseBitFile(BitFile& file);
BitFileStatus Status(const BitFile& file);

}  // namespace mottario::compressed
