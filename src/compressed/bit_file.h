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

// Binds the BitFile to the file and heap services; status Closed, nothing held.
void InitBitFile(platform::Files& files, platform::Heap& heap);

void OpenBitFile(std::string_view name, std::uint16_t size);
void CreateBitFile(std::string_view name, std::uint16_t size);
std::uint32_t ReadBits(int width);
// ReadBits together with the status it leaves, for callers that look at both after each field.
struct FieldRead {
  std::uint32_t value;
  BitFileStatus status;
};
FieldRead ReadField(int width);
void WriteBits(std::uint32_t value, int width);
// Several fields written at once, their bits given together with the first field in the low
// bits of value: the same bits and count as WriteBits for each field in turn. width is their
// total, 1 to 31; fields, how many they are.
void WriteFields(std::uint32_t value, int width, int fields);
void CloseBitFile();
BitFileStatus Status();

}  // namespace mottario::compressed
