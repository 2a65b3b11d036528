#include "compressed/bit_file.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/heap.h"

namespace mottario::compressed {
namespace {

using platform::Files;

struct BitFileState {
  BitFileStatus status = BitFileStatus::Closed;
  Files::Handle handle = Files::kNoHandle;
  // Reading: the bits not yet taken, in the low end. Writing: the bits written, in the high end.
  std::uint8_t currentByte = 0;
  // Reading: bits of currentByte not yet taken. Writing: bits still free. 1 to 8 between calls.
  std::uint8_t bitCount = 8;
  std::uint32_t fieldCount = 0;
  platform::HeapBlock buffer;
  std::uint16_t bufferSize = 0;
  std::int32_t position = 0;
  // Reading: the index of the last valid byte, -1 when the last fill delivered none.
  // Writing: bufferSize - 1.
  std::int32_t lastByte = -1;
  // Reading: currentByte lies beyond the end of the file's data and holds zeros.
  bool beyondData = false;
};

// Never destroyed: a file left open at the end of the program is not closed through services
// that may already be gone.
union NeverDestroyed {
  NeverDestroyed() : state() {}
  ~NeverDestroyed() {}
  BitFileState state;
};
NeverDestroyed holder;
BitFileState& bitFile = holder.state;
Files* files = nullptr;
platform::Heap* heap = nullptr;

// Runs one file operation without leaving a pending error code of its own behind: the
// compressed-file modules report only through the status. A code that was pending before
// is pending again afterwards.
class OwnErrorScope {
 public:
  OwnErrorScope() : saved_(files->FetchError()) {}
  ~OwnErrorScope() {
    files->FetchError();
    if (saved_ != platform::fileerror::kNone)
      files->RecordError(saved_);
  }
  OwnErrorScope(const OwnErrorScope&) = delete;
  OwnErrorScope& operator=(const OwnErrorScope&) = delete;
  bool Failed() const { return files->ErrorPending(); }

 private:
  int saved_;
};

// The low n bits, n from 0 to 8.
constexpr std::array<unsigned, 9> kLowBits = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};

std::span<std::uint8_t> Buffer() {
  return bitFile.buffer.Bytes();
}

// Reads up to bufferSize bytes into the buffer from its start.
void Fill() {
  OwnErrorScope scope;
  const std::size_t n = files->Read(bitFile.handle, Buffer().first(bitFile.bufferSize));
  if (scope.Failed())
    bitFile.status = BitFileStatus::Error;
  bitFile.position = 0;
  bitFile.lastByte = static_cast<std::int32_t>(n) - 1;
}

// Takes the next byte into currentByte, refilling the buffer once it is used up. Once a fill
// has delivered nothing, the end of the data has been reached: the bytes taken from then on
// are zeros, and no further read is asked of the file.
void TakeNextByte() {
  bitFile.bitCount = 8;
  if (bitFile.lastByte < 0) {
    bitFile.currentByte = 0;
    bitFile.beyondData = true;
    return;
  }
  bitFile.currentByte = Buffer()[static_cast<std::size_t>(bitFile.position)];
  bitFile.position += 1;
  if (bitFile.position > bitFile.lastByte)
    Fill();
}

bool Write(std::span<const std::uint8_t> bytes) {
  OwnErrorScope scope;
  const std::size_t n = files->Write(bitFile.handle, bytes);
  return !scope.Failed() && n == bytes.size();
}

bool CloseHandle() {
  if (bitFile.handle == Files::kNoHandle)
    return true;
  OwnErrorScope scope;
  const bool closed = files->Close(bitFile.handle);
  bitFile.handle = Files::kNoHandle;
  return closed && !scope.Failed();
}

// Counts a field read: the read that brings the count to 0 ends the stream. A header of 0, or
// a header that promises more fields than the file holds (a field that reached beyond the
// data), ends the stream the same way: EndReached, unless a failed read has set Error.
void CountField(bool pastData) {
  BitFileState& f = bitFile;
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
[[gnu::noinline]] std::uint32_t ReadAnyField(int width) {
  BitFileState& f = bitFile;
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
    TakeNextByte();
    while (taken < width) {
      pastData = pastData || f.beyondData;
      const int moved = std::min(8, width - taken);
      value |= (static_cast<std::uint32_t>(f.currentByte) & ((1u << moved) - 1u)) << taken;
      taken += moved;
      if (moved == 8) {
        TakeNextByte();
      } else {
        f.currentByte = static_cast<std::uint8_t>(f.currentByte >> moved);
        f.bitCount = static_cast<std::uint8_t>(8 - moved);
      }
    }
  }
  CountField(pastData);
  return value;
}

// Out of line, so that the short read path stays small.
[[gnu::noinline]] void RefillAfter() {
  Fill();
}

// The buffer is full: all bufferSize bytes go to the file, and filling starts again at 0. A
// failed or short write is an Error; writing goes on into the buffer all the same.
[[gnu::noinline]] void Flush() {
  if (!Write(Buffer().first(bitFile.bufferSize)))
    bitFile.status = BitFileStatus::Error;
  bitFile.position = 0;
}

// Writes the bits of any number of fields, up to 31 bits, in any state: the bits enter the current
// byte from the top, those written before move down; a full byte is stored, and a full buffer
// written out.
[[gnu::noinline]] void WriteAnyField(std::uint32_t value, int width, std::uint32_t fields) {
  if (!bitFile.buffer.Held()) {
    bitFile.status = BitFileStatus::Error;
    return;
  }
  width = std::clamp(width, 1, 31);
  int remaining = width;
  while (remaining > 0) {
    const int moved = std::min<int>(bitFile.bitCount, remaining);
    const unsigned bits = value & ((1u << moved) - 1u);
    bitFile.currentByte =
        static_cast<std::uint8_t>((bitFile.currentByte >> moved) | (bits << (8 - moved)));
    value >>= moved;
    remaining -= moved;
    bitFile.bitCount = static_cast<std::uint8_t>(bitFile.bitCount - moved);
    if (bitFile.bitCount == 0) {
      Buffer()[static_cast<std::size_t>(bitFile.position)] = bitFile.currentByte;
      bitFile.position += 1;
      bitFile.bitCount = 8;
      if (bitFile.position > bitFile.lastByte)
        Flush();
    }
  }
  bitFile.fieldCount += fields;
}

// Frees the buffer; with it goes the data it held.
void ReleaseBuffer() {
  bitFile.buffer.Release();
  bitFile.lastByte = -1;
  bitFile.position = 0;
}

// Gives back what an earlier open still holds, before a new open takes its place.
void ReleaseHeld() {
  CloseHandle();
  ReleaseBuffer();
}

}  // namespace

void InitBitFile(platform::Files& boundFiles, platform::Heap& boundHeap) {
  // A file left open under services bound before is abandoned, not closed: those services
  // may be gone (only tests bind services more than once).
  if (bitFile.buffer.Held()) {
    static auto& abandoned = *new std::vector<platform::HeapBlock>;
    abandoned.push_back(std::move(bitFile.buffer));
  }
  bitFile = BitFileState{};
  files = &boundFiles;
  heap = &boundHeap;
}

void OpenBitFile(std::string_view name, std::uint16_t size) {
  ReleaseHeld();
  bitFile.status = BitFileStatus::Reading;
  bitFile.bufferSize = size;
  bitFile.beyondData = false;
  bitFile.fieldCount = 0;
  if (size > heap->LargestFreeBlock() || !bitFile.buffer.Take(*heap, size)) {
    bitFile.status = BitFileStatus::Error;
    return;
  }
  bitFile.position = 0;
  bitFile.lastByte = static_cast<std::int32_t>(size) - 1;

  bool failed = false;
  {
    OwnErrorScope scope;
    bitFile.handle = files->Open(name, platform::OpenMode::Read);
    failed = scope.Failed() || bitFile.handle == Files::kNoHandle;
  }
  if (!failed) {
    OwnErrorScope scope;
    std::array<std::uint8_t, 4> header{};
    const std::size_t n = files->ReadRecord(bitFile.handle, header);
    failed = scope.Failed() || n != header.size();
    bitFile.fieldCount = static_cast<std::uint32_t>(header[0]) |
                         (static_cast<std::uint32_t>(header[1]) << 8) |
                         (static_cast<std::uint32_t>(header[2]) << 16) |
                         (static_cast<std::uint32_t>(header[3]) << 24);
  }
  if (!failed) {
    Fill();
    failed = bitFile.status == BitFileStatus::Error;
  }
  if (failed) {
    bitFile.status = BitFileStatus::Error;
    ReleaseBuffer();
    return;
  }
  // The first byte is taken ahead, like every byte after it.
  TakeNextByte();
}

void CreateBitFile(std::string_view name, std::uint16_t size) {
  ReleaseHeld();
  bitFile.status = BitFileStatus::Writing;
  bitFile.bufferSize = size;
  bitFile.fieldCount = 0;
  bitFile.bitCount = 8;
  bitFile.currentByte = 0;
  bitFile.beyondData = false;
  if (size > heap->LargestFreeBlock() || !bitFile.buffer.Take(*heap, size)) {
    bitFile.status = BitFileStatus::Error;
    return;
  }
  bitFile.position = 0;
  bitFile.lastByte = static_cast<std::int32_t>(size) - 1;
  {
    OwnErrorScope scope;
    bitFile.handle = files->Create(name);
    if (scope.Failed() || bitFile.handle == Files::kNoHandle) {
      bitFile.handle = Files::kNoHandle;
      bitFile.status = BitFileStatus::Error;
      ReleaseBuffer();
      return;
    }
  }
  // The header's place; the close writes the field count over it.
  constexpr std::array<std::uint8_t, 4> kReserved{};
  if (!Write(kReserved))
    bitFile.status = BitFileStatus::Error;
}

// Both directions move as many bits at once as the field and the current byte allow: a whole
// byte when the byte is fresh (reading) or empty (writing) and 8 or more bits remain, otherwise
// the bits up to the byte's end or the field's. This lays the bits out exactly as moving them
// one at a time.
FieldRead ReadField(int width) {
  BitFileState& f = bitFile;
  // The common case, kept short: a field of up to 8 bits, inside the data, that does not end
  // the stream. It takes the rest of the current byte and, when that is not enough, the low
  // bits of the byte after it, which then becomes the current byte. Written without branches
  // on the data, since which case applies changes from field to field.
  // (A lastByte of 0 or more means the buffer is held, position is at most lastByte, and the
  // end of the data has not been passed.)
  if (static_cast<unsigned>(width - 1) < 8u && f.lastByte >= 0 && f.fieldCount > 1) {
    // The bits not yet taken of the current byte, with the whole next byte above them.
    const unsigned count = f.bitCount;
    const unsigned window = f.currentByte | (f.buffer.Bytes().data()[f.position] << count);
    const unsigned wanted = static_cast<unsigned>(width);
    const std::uint32_t value = window & kLowBits[wanted];
    // What is left is the current byte, or the next one once the current is used up (then it
    // is taken: position moves on).
    const unsigned left = ((count - wanted - 1u) & 7u) + 1u;
    f.currentByte = static_cast<std::uint8_t>((window >> wanted) & kLowBits[left]);
    f.bitCount = static_cast<std::uint8_t>(left);
    f.position += wanted >= count ? 1 : 0;
    f.fieldCount -= 1;
    // The byte just taken was the last of the buffer: refill at once.
    if (f.position > f.lastByte) {
      RefillAfter();
      return {value, f.status};
    }
    return {value, f.status};
  }
  const std::uint32_t value = ReadAnyField(width);
  return {value, f.status};
}

std::uint32_t ReadBits(int width) {
  return ReadField(width).value;
}

void WriteBits(std::uint32_t value, int width) {
  WriteFields(value, width, 1);
}

void WriteFields(std::uint32_t value, int width, int fields) {
  BitFileState& f = bitFile;
  // The common case, kept short: up to 16 bits while the buffer has room for two more bytes.
  // The bits written so far (in the high end of the current byte) and the new ones above them
  // fill at most two bytes, which are stored; the rest enter the high end of the next byte.
  if (static_cast<unsigned>(width - 1) < 16u && f.lastByte >= 0 && f.position < f.lastByte) {
    const unsigned wanted = static_cast<unsigned>(width);
    const unsigned count = f.bitCount;
    const unsigned filled = 8u - count;
    const std::uint32_t bits =
        (f.currentByte >> count) | ((value & ((1u << wanted) - 1u)) << filled);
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
      Flush();
    return;
  }
  WriteAnyField(value, width, static_cast<std::uint32_t>(std::max(fields, 0)));
}

void CloseBitFile() {
  bool failed = false;
  if (bitFile.status == BitFileStatus::Writing && bitFile.buffer.Held()) {
    const auto last = static_cast<std::uint8_t>(bitFile.currentByte >> bitFile.bitCount);
    Buffer()[static_cast<std::size_t>(bitFile.position)] = last;
    bitFile.position += 1;
    bool ok = Write(Buffer().first(static_cast<std::size_t>(bitFile.position)));
    if (ok) {
      OwnErrorScope scope;
      const auto at = files->Seek(bitFile.handle, 0, platform::SeekFrom::Start);
      ok = !scope.Failed() && at.has_value() && *at == 0;
    }
    if (ok) {
      const std::uint32_t count = bitFile.fieldCount;
      const std::array<std::uint8_t, 4> header = {
          static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
          static_cast<std::uint8_t>(count >> 16), static_cast<std::uint8_t>(count >> 24)};
      ok = Write(header);
    }
    failed = !ok;
  }
  if (!CloseHandle())
    failed = true;
  bitFile.status = failed ? BitFileStatus::Error : BitFileStatus::Closed;
  ReleaseBuffer();
}

BitFileStatus Status() {
  return bitFile.status;
}

}  // namespace mottario::compressed
