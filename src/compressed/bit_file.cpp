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
BitFileState& bitFile = *new BitFileState;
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

// Gives back what an earlier open still holds, before a new open takes its place.
void ReleaseHeld() {
  CloseHandle();
  bitFile.buffer.Release();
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
    bitFile.buffer.Release();
    bitFile.lastByte = -1;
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
  bitFile.position = 0;
  bitFile.lastByte = static_cast<std::int32_t>(size) - 1;
  bitFile.beyondData = false;
  if (size > heap->LargestFreeBlock() || !bitFile.buffer.Take(*heap, size)) {
    bitFile.status = BitFileStatus::Error;
    return;
  }
  {
    OwnErrorScope scope;
    bitFile.handle = files->Create(name);
    if (scope.Failed() || bitFile.handle == Files::kNoHandle) {
      bitFile.handle = Files::kNoHandle;
      bitFile.status = BitFileStatus::Error;
      bitFile.buffer.Release();
      return;
    }
  }
  // The header's place; the close writes the field count over it.
  constexpr std::array<std::uint8_t, 4> kReserved{};
  if (!Write(kReserved))
    bitFile.status = BitFileStatus::Error;
}

std::uint32_t ReadBits(int width) {
  if (!bitFile.buffer.Held()) {
    bitFile.status = BitFileStatus::Error;
    return 0;
  }
  width = std::clamp(width, 1, 31);
  std::uint32_t accumulator = 0;
  int wanted = width;
  bool pastData = false;
  while (wanted > 0) {
    pastData = pastData || bitFile.beyondData;
    if (bitFile.bitCount == 8 && wanted >= 8) {
      accumulator = (accumulator >> 8) | (static_cast<std::uint32_t>(bitFile.currentByte) << 24);
      wanted -= 8;
      TakeNextByte();
    } else {
      accumulator =
          (accumulator >> 1) | (static_cast<std::uint32_t>(bitFile.currentByte & 1u) << 31);
      bitFile.currentByte = static_cast<std::uint8_t>(bitFile.currentByte >> 1);
      bitFile.bitCount -= 1;
      wanted -= 1;
      if (bitFile.bitCount == 0)
        TakeNextByte();
    }
  }
  const std::uint32_t value = accumulator >> (32 - width);

  // A header of 0, or a header that promises more fields than the file holds, ends the
  // stream like a count run out: EndReached, unless a failed read has already set Error.
  if (bitFile.fieldCount == 0 || pastData) {
    bitFile.fieldCount = 0;
    if (bitFile.status != BitFileStatus::Error)
      bitFile.status = BitFileStatus::EndReached;
    return value;
  }
  bitFile.fieldCount -= 1;
  if (bitFile.fieldCount == 0)
    bitFile.status = BitFileStatus::EndReached;
  return value;
}

void WriteBits(std::uint32_t value, int width) {
  if (!bitFile.buffer.Held()) {
    bitFile.status = BitFileStatus::Error;
    return;
  }
  width = std::clamp(width, 1, 31);
  int remaining = width;
  while (remaining > 0) {
    bool full = false;
    if (bitFile.bitCount == 8 && remaining >= 8) {
      bitFile.currentByte = static_cast<std::uint8_t>(value);
      value >>= 8;
      remaining -= 8;
      full = true;
    } else {
      bitFile.currentByte =
          static_cast<std::uint8_t>((bitFile.currentByte >> 1) | ((value & 1u) << 7));
      value >>= 1;
      remaining -= 1;
      bitFile.bitCount -= 1;
      full = bitFile.bitCount == 0;
    }
    if (full) {
      Buffer()[static_cast<std::size_t>(bitFile.position)] = bitFile.currentByte;
      bitFile.position += 1;
      bitFile.bitCount = 8;
      if (bitFile.position > bitFile.lastByte) {
        if (!Write(Buffer().first(bitFile.bufferSize)))
          bitFile.status = BitFileStatus::Error;
        bitFile.position = 0;
      }
    }
  }
  bitFile.fieldCount += 1;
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
  bitFile.buffer.Release();
}

BitFileStatus Status() {
  return bitFile.status;
}

}  // namespace mottario::compressed
