// The bit-stream file under a compressed phrase file: a 4-byte field count, then bit fields
// packed least significant bit first. One BitFile for the whole program.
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

// Binds the BitFile to the file and heap services; status Closed, nothing held. The services
// stay in use until the next InitBitFile; close the file before they go away.
void InitBitFile(platform::Files& files, platform::Heap& heap);

// Opens the file for reading through a buffer of `size` bytes and reads its field count;
// afterwards the status is Reading or Error. No status leaves a pending file error behind.
void OpenBitFile(std::string_view name, std::uint16_t size);
// Creates the file (or empties it) for writing, its first 4 bytes kept for the field count;
// afterwards the status is Writing or Error.
void CreateBitFile(std::string_view name, std::uint16_t size);

// The next field of `width` bits (1 to 31) in the low bits of the result. The read that uses
// up the field count sets EndReached. Reading never goes past the data or the buffer: with a
// field count of 0, and at the first field that reaches beyond the end of the file's data
// (a count larger than the file holds), the status becomes EndReached as well (it stays
// Error after a failed read), and such reads return zeros.
std::uint32_t ReadBits(int width);
// ReadBits together with the status it leaves, for callers that look at both after each field.
struct FieldRead {
  std::uint32_t value;
  BitFileStatus status;
};
FieldRead ReadField(int width);

// Writes the low `width` bits (1 to 31) of value as the next field.
void WriteBits(std::uint32_t value, int width);
// Several fields written at once, their bits given together with the first field in the low
// bits of value: the same bits and count as WriteBits for each field in turn. width is their
// total, 1 to 31; fields, how many they are.
void WriteFields(std::uint32_t value, int width, int fields);

// Writing: stores the last byte, writes the buffer out and the field count over the first 4
// bytes. Then closes the file and frees the buffer: status Closed, or Error when a step failed.
void CloseBitFile();
BitFileStatus Status();

}  // namespace mottario::compressed
