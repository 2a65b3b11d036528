#include "compressed/bit_file.h"

#include <algorithm>
#include <array>

#include "platform/heap.h"
#include "platform/little_endian.h"

namespace mottario::compressed {
namespace {

using platform::ErrorScope;
using platform::Files;

// The low n bits, n from 0 to 8.
constexpr std::array<unsigned, 9> kLowBits = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};

// The file operations below run inside an ErrorScope: the bit file reports only through its
// status, and a code the caller had pending is pending again afterwards.

std::span<std::uint8_t> Buffer(BitFile& f) {
  return f.buffer.Bytes();
}

// Reads up to bufferSize bytes into the buffer from its start. The bytes before position are
// done with: the new buffer starts that much further into the file.
void Fill(BitFile& f) {
  f.bufferStart += f.position;
  const ErrorScope scope(f.files);
  const std::size_t n = f.files.Read(f.handle, Buffer(f).first(f.bufferSize));
  if (f.files.ErrorPending())
    f.status = BitFileStatus::Error;
  f.position = 0;
  f.lastByte = static_cast<std::int32_t>(n) - 1;
}

// Takes the next byte into currentByte, refilling the buffer once it is used up. Once a fill
// has delivered nothing, the end of the data has been reached: the bytes taken from then on
// are zeros, and no further read is asked of the file.
void TakeNextByte(BitFile& f) {
  f.bitCount = 8;
  if (f.lastByte < 0) {
    f.currentByte = 0;
    f.beyondData = true;
    return;
  }
  f.currentByte = Buffer(f)[static_cast<std::size_t>(f.position)];
  f.position += 1;
  if (f.position > f.lastByte)
    Fill(f);
}

bool Write(BitFile& f, std::span<const std::uint8_t> bytes) {
  const ErrorScope scope(f.files);
  const std::size_t n = f.files.Write(f.handle, bytes);
  return !f.files.ErrorPending() && n == bytes.size();
}

bool CloseHandle(BitFile& f) {
  if (f.handle == Files::kNoHandle)
    return true;
  const ErrorScope scope(f.files);
  const bool closed = f.files.Close(f.handle);
  f.handle = Files::kNoHandle;
  return closed && !f.files.ErrorPending();
}

// Counts a field read: the read that brings the count to 0 ends the stream. A header of 0, or
// a header that promises more fields than the file holds (a field that reached beyond the
// data), ends the stream the same way: EndReached, unless a failed read has set Error.
void CountField(BitFile& f, bool pastData) {
  if (f.fieldCount == 0 || pastData) {
    f.fieldCount = 0;
    if (f.status != BitFileStatus::Error)
      f.status = BitFileStatus::EndReached;
  } else if (--f.fieldCount == 0) {
    f.status = BitFileStatus::EndReached;
  }
}

// A field of any width, in any state: the rest of the current byte (its bits not yet taken
// are in its low end, zeros above them), then whole bytes, then the low bits of one more
// byte. A byte used up is followed at once by the next, also when the field is complete.
[[gnu::noinline]] std::uint32_t ReadAnyField(BitFile& f, int width) {
  if (!f.buffer.Held()) {
    f.status = BitFileStatus::Error;
    return 0;
  }
  width = std::clamp(width, 1, 31);
  bool pastData = f.beyondData;
  std::uint32_t value = 0;
  if (width < f.bitCount) {
    value = f.currentByte & ((1u << width) - 1u);
    f.currentByte = static_cast<std::uint8_t>(f.currentByte >> width);
    f.bitCount = static_cast<std::uint8_t>(f.bitCount - width);
  } else {
    value = f.currentByte;
    int taken = f.bitCount;
    TakeNextByte(f);
    while (taken < width) {
      pastData = pastData || f.beyondData;
      const int moved = std::min(8, width - taken);
      value |= (static_cast<std::uint32_t>(f.currentByte) & ((1u << moved) - 1u)) << taken;
      taken += moved;
      if (moved == 8) {
        TakeNextByte(f);
      } else {
        f.currentByte = static_cast<std::uint8_t>(f.currentByte >> moved);
        f.bitCount = static_cast<std::uint8_t>(8 - moved);
      }
    }
  }
  CountField(f, pastData);
  return value;
}

// Out of line, so that the short read path stays small.
[[gnu::noinline]] void RefillAfter(BitFile& f) {
  Fill(f);
}

// The buffer is full: all bufferSize bytes go to the file, and filling starts again at 0. A
// failed or short write is an Error; writing goes on into the buffer all the same.
[[gnu::noinline]] void Flush(BitFile& f) {
  if (!Write(f, Buffer(f).first(f.bufferSize)))
    f.status = BitFileStatus::Error;
  f.position = 0;
}

// Writes the bits of any number of fields, up to 31 bits, in any state: the bits enter the current
// byte from the top, those written before move down; a full byte is stored, and a full buffer
// written out.
[[gnu::noinline]] void WriteAnyField(BitFile& f, std::uint32_t value, int width,
                                     std::uint32_t fields) {
  if (!f.buffer.Held()) {
    f.status = BitFileStatus::Error;
    return;
  }
  width = std::clamp(width, 1, 31);
  int remaining = width;
  while (remaining > 0) {
    const int moved = std::min<int>(f.bitCount, remaining);
    const unsigned bits = value & ((1u << moved) - 1u);
    f.currentByte = static_cast<std::uint8_t>((static_cast<unsigned>(f.currentByte) >> moved) |
                                              (bits << (8 - moved)));
    value >>= moved;
    remaining -= moved;
    f.bitCount = static_cast<std::uint8_t>(f.bitCount - moved);
    if (f.bitCount == 0) {
      Buffer(f)[static_cast<std::size_t>(f.position)] = f.currentByte;
      f.position += 1;
      f.bitCount = 8;
      if (f.position > f.lastByte)
        Flush(f);
    }
  }
  f.fieldCount += fields;
}

// Frees the buffer; with it goes the data it held.
void ReleaseBuffer(BitFile& f) {
  f.buffer.Release();
  f.lastByte = -1;
  f.position = 0;
}

// Gives back what an earlier open still holds, before a new open takes its place.
void ReleaseHeld(BitFile& f) {
  CloseHandle(f);
  ReleaseBuffer(f);
}

}  // namespace

BitFile::BitFile(platform::FileHandles& fileService, platform::Heap& heapService)
    : files(fileService), heap(heapService) {}

BitFile::~BitFile() {
  CloseHandle(*this);
}

void OpenBitFile(BitFile& f, std::string_view name, std::uint16_t size) {
  ReleaseHeld(f);
  f.status = BitFileStatus::Reading;
  f.bufferSize = size;
  f.beyondData = false;
  f.fieldCount = 0;
  if (size > f.heap.LargestFreeBlock() || !f.buffer.Take(f.heap, size)) {
    f.status = BitFileStatus::Error;
    return;
  }
  f.position = 0;
  f.lastByte = static_cast<std::int32_t>(size) - 1;

  bool failed = false;
  {
    const ErrorScope scope(f.files);
    f.handle = f.files.Open(name, platform::OpenMode::Read);
    failed = f.files.ErrorPending() || f.handle == Files::kNoHandle;
  }
  if (!failed) {
    const ErrorScope scope(f.files);
    std::array<std::uint8_t, 4> header{};
    const std::size_t n = f.files.ReadRecord(f.handle, header);
    failed = f.files.ErrorPending() || n != header.size();
    f.fieldCount = platform::LoadLE32(header);
    f.headerCount = f.fieldCount;
    f.bufferStart = kBitFileHeaderSize;
  }
  if (!failed) {
    Fill(f);
    failed = f.status == BitFileStatus::Error;
  }
  if (failed) {
    f.status = BitFileStatus::Error;
    ReleaseBuffer(f);
    return;
  }
  // The first byte is taken ahead, like every byte after it.
  TakeNextByte(f);
}

void CreateBitFile(BitFile& f, std::string_view name, std::uint16_t size) {
  ReleaseHeld(f);
  f.status = BitFileStatus::Writing;
  f.bufferSize = size;
  f.fieldCount = 0;
  f.bitCount = 8;
  f.currentByte = 0;
  f.beyondData = false;
  if (size > f.heap.LargestFreeBlock() || !f.buffer.Take(f.heap, size)) {
    f.status = BitFileStatus::Error;
    return;
  }
  f.position = 0;
  f.lastByte = static_cast<std::int32_t>(size) - 1;
  {
    const ErrorScope scope(f.files);
    f.handle = f.files.Create(name);
    if (f.files.ErrorPending() || f.handle == Files::kNoHandle) {
      f.handle = Files::kNoHandle;
      f.status = BitFileStatus::Error;
      ReleaseBuffer(f);
      return;
    }
  }
  // The header's place; the close writes the field count over it.
  constexpr std::array<std::uint8_t, 4> kReserved{};
  if (!Write(f, kReserved))
    f.status = BitFileStatus::Error;
}

// Both directions move as many bits at once as the field and the current byte allow: a whole
// byte when the byte is fresh (reading) or empty (writing) and 8 or more bits remain, otherwise
// the bits up to the byte's end or the field's. This lays the bits out exactly as moving them
// one at a time.
FieldRead ReadField(BitFile& f, int width) {
  // The common case, kept short: a field of up to 8 bits, inside the data, that does not end
  // the stream. It takes the rest of the current byte and, when that is not enough, the low
  // bits of the byte after it, which then becomes the current byte. Written without branches
  // on the data, since which case applies changes from field to field.
  // (A lastByte of 0 or more means the buffer is held, position is at most lastByte, and the
  // end of the data has not been passed.)
  if (static_cast<unsigned>(width - 1) < 8u && f.lastByte >= 0 && f.fieldCount > 1) {
    // The bits not yet taken of the current byte, with the whole next byte above them.
    const unsigned count = f.bitCount;
    const unsigned next = f.buffer.Bytes().data()[f.position];
    const unsigned window = f.currentByte | (next << count);
    const auto wanted = static_cast<unsigned>(width);
    const std::uint32_t value = window & kLowBits[wanted];
    // What is left is the current byte, or the next one once the current is used up (then it
    // is taken: position moves on).
    const unsigned left = ((count - wanted - 1u) & 7u) + 1u;
    f.currentByte = static_cast<std::uint8_t>((window >> wanted) & kLowBits[left]);
    f.bitCount = static_cast<std::uint8_t>(left);
    f.position += wanted >= count ? 1 : 0;
    f.fieldCount -= 1;
    // The byte just taken was the last of the buffer: refill at once.
    if (f.position > f.lastByte)
      RefillAfter(f);
    return {value, f.status};
  }
  const std::uint32_t value = ReadAnyField(f, width);
  return {value, f.status};
}

std::uint32_t ReadBits(BitFile& f, int width) {
  return ReadField(f, width).value;
}

BitPosition TellBits(const BitFile& f) {
  // The current byte is the one before position; past the data's end (where position stays
  // 0 over an empty buffer) the place is the data's end.
  const std::int64_t next = f.bufferStart + f.position;
  const std::int64_t byte = f.beyondData ? next : next - 1;
  const unsigned taken = f.beyondData ? 0u : 8u - f.bitCount;
  const auto bytesBefore =
      static_cast<std::uint64_t>(std::max<std::int64_t>(byte - kBitFileHeaderSize, 0));
  return {bytesBefore * 8u + taken, f.headerCount - f.fieldCount};
}

void SeekBits(BitFile& f, const BitPosition& at) {
  const bool reading = f.status == BitFileStatus::Reading ||
                       f.status == BitFileStatus::EndReached || f.status == BitFileStatus::Error;
  if (!reading || !f.buffer.Held() || f.handle == Files::kNoHandle ||
      at.fieldsRead > f.headerCount) {
    f.status = BitFileStatus::Error;
    return;
  }
  // Below 2^61 bytes for any bit count: no overflow.
  const std::int64_t byte = kBitFileHeaderSize + static_cast<std::int64_t>(at.bit / 8u);
  const auto taken = static_cast<unsigned>(at.bit % 8u);
  const bool inBuffer = f.status != BitFileStatus::Error && f.lastByte >= 0 &&
                        byte >= f.bufferStart && byte - f.bufferStart <= f.lastByte;
  f.status = BitFileStatus::Reading;
  f.beyondData = false;
  if (inBuffer) {
    f.position = static_cast<std::int32_t>(byte - f.bufferStart);
  } else {
    bool failed = false;
    {
      const ErrorScope scope(f.files);
      const auto moved = f.files.Seek(f.handle, byte, platform::SeekFrom::Start);
      failed = f.files.ErrorPending() || moved != byte;
    }
    if (failed) {
      f.status = BitFileStatus::Error;
      f.lastByte = -1;
      return;
    }
    f.bufferStart = byte;
    f.position = 0;
    Fill(f);
    if (f.status == BitFileStatus::Error)
      return;
    if (f.lastByte < 0) {
      // Nothing at that byte: only the data's very end, on a byte boundary, is a place in
      // the stream; reading there finds the end.
      const ErrorScope scope(f.files);
      const auto size = f.files.Size(f.handle);
      if (f.files.ErrorPending() || size != byte || taken != 0) {
        f.status = BitFileStatus::Error;
        return;
      }
      f.beyondData = true;
      f.currentByte = 0;
      f.bitCount = 8;
    }
  }
  if (!f.beyondData) {
    // The byte of `at` becomes the current byte, without the bits before `at`.
    f.currentByte =
        static_cast<std::uint8_t>(Buffer(f)[static_cast<std::size_t>(f.position)] >> taken);
    f.bitCount = static_cast<std::uint8_t>(8u - taken);
    f.position += 1;
    if (f.position > f.lastByte)
      Fill(f);
  }
  f.fieldCount = f.headerCount - at.fieldsRead;
  if (f.fieldCount == 0 && f.status != BitFileStatus::Error)
    f.status = BitFileStatus::EndReached;
}

void WriteBits(BitFile& f, std::uint32_t value, int width) {
  WriteFields(f, value, width, 1);
}

void WriteFields(BitFile& f, std::uint32_t value, int width, int fields) {
  // The common case, kept short: up to 16 bits while the buffer has room for two more bytes.
  // The bits written so far (in the high end of the current byte) and the new ones above them
  // fill at most two bytes, which are stored; the rest enter the high end of the next byte.
  if (static_cast<unsigned>(width - 1) < 16u && f.lastByte >= 0 && f.position < f.lastByte) {
    const auto wanted = static_cast<unsigned>(width);
    const unsigned count = f.bitCount;
    const unsigned filled = 8u - count;
    const std::uint32_t bits = (static_cast<unsigned>(f.currentByte) >> count) |
                               ((value & ((1u << wanted) - 1u)) << filled);
    // Stored whether or not the bytes are full: the places are the next to be stored, and a
    // byte that is not full yet is stored again over them.
    std::uint8_t* at = f.buffer.Bytes().data() + f.position;
    at[0] = static_cast<std::uint8_t>(bits);
    at[1] = static_cast<std::uint8_t>(bits >> 8);
    const unsigned total = filled + wanted;
    const unsigned fullBytes = total / 8u;
    const unsigned left = total % 8u;  // bits in the byte being filled after this call
    f.currentByte = static_cast<std::uint8_t>((bits >> (8u * fullBytes)) << (8u - left));
    f.bitCount = static_cast<std::uint8_t>(8u - left);
    f.position += static_cast<std::int32_t>(fullBytes);
    f.fieldCount += static_cast<std::uint32_t>(fields);
    if (f.position > f.lastByte)
      Flush(f);
    return;
  }
  WriteAnyField(f, value, width, static_cast<std::uint32_t>(std::max(fields, 0)));
}

void CloseBitFile(BitFile& f) {
  bool failed = false;
  if (f.status == BitFileStatus::Writing && f.buffer.Held()) {
    const auto last = static_cast<std::uint8_t>(f.currentByte >> f.bitCount);
    Buffer(f)[static_cast<std::size_t>(f.position)] = last;
    f.position += 1;
    bool ok = Write(f, Buffer(f).first(static_cast<std::size_t>(f.position)));
    if (ok) {
      const ErrorScope scope(f.files);
      const auto at = f.files.Seek(f.handle, 0, platform::SeekFrom::Start);
      ok = !f.files.ErrorPending() && at.has_value() && *at == 0;
    }
    if (ok) {
      std::array<std::uint8_t, 4> header{};
      platform::StoreLE32(header, f.fieldCount);
      ok = Write(f, header);
    }
    failed = !ok;
  }
  if (!CloseHandle(f))
    failed = true;
  f.status = failed ? BitFileStatus::Error : BitFileStatus::Closed;
  ReleaseBuffer(f);
}

BitFileStatus Status(const BitFile& f) {
  return f.status;
}

}  // namespace mottario::compressed
