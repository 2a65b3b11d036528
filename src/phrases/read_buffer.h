// The buffered reader of the text and cookie sources: a read buffer over an open handle, the
// bytes loaded into it and the next one to deliver.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "platform/files.h"

namespace mottario::phrases {

struct ReadBuffer {
  std::span<std::uint8_t> bytes;  // a block taken from the heap, or the source's own
  std::size_t pos = 0;            // next byte to deliver
  std::size_t end = 0;            // bytes loaded
};

// No bytes loaded: the next read loads the buffer from the file's position.
inline void EmptyReadBuffer(ReadBuffer& buffer) {
  buffer.pos = 0;
  buffer.end = 0;
}

// Empties the buffer and reads at most limit bytes of the file into it, from its position:
// the bytes the file services report read (0 at the end of the file, on a failure, and with
// no file open). No more than the buffer holds count as loaded.
inline std::size_t LoadReadBuffer(platform::FileHandles& files, platform::Files::Handle handle,
                                  ReadBuffer& buffer, std::size_t limit) {
  EmptyReadBuffer(buffer);
  if (handle == platform::Files::kNoHandle)
    return 0;
  const std::span<std::uint8_t> block = buffer.bytes.first(std::min(buffer.bytes.size(), limit));
  const std::size_t loaded = files.Read(handle, block);
  buffer.end = std::min(loaded, block.size());
  return loaded;
}

// Makes sure a byte is loaded at pos, loading the next block (load(), false when nothing came)
// once every loaded byte has been delivered. False at the end of the file, on a read failure,
// and while a file error is pending (reads then do nothing).
template <typename Load>
inline bool FillReadBuffer(platform::FileHandles& files, ReadBuffer& buffer, Load load) {
  if (files.ErrorPending())
    return false;
  while (buffer.pos >= buffer.end) {
    if (!load())
      return false;
  }
  return true;
}

// Moves the handle to offset, taken as an unsigned 32-bit position (a negative one lies far
// beyond the end of the file, where reads find nothing): the new position, or nothing when the
// move failed, which is told by the result alone and never left as a pending error.
inline std::optional<std::int64_t> SeekToOffset(platform::FileHandles& files,
                                                platform::Files::Handle handle,
                                                std::int32_t offset) {
  const auto target = static_cast<std::int64_t>(static_cast<std::uint32_t>(offset));
  const platform::ErrorScope quiet(files);
  return files.Seek(handle, target, platform::SeekFrom::Start);
}

// A file offset as a source's Position gives it: -1 for one an index entry cannot hold, which
// is as unknown as one the system did not report.
inline std::int32_t PositionOffset(std::int64_t position) {
  if (position < 0 || position > std::numeric_limits<std::int32_t>::max())
    return -1;
  return static_cast<std::int32_t>(position);
}

}  // namespace mottario::phrases
