/*
 * Serves opens, reads, writes and seeks from a map of names to byte strings, so a test can fill
 * the files beforehand and look at them afterwards. An open handle stands for a name and a
 * position, not for the bytes: each transfer looks the bytes up by name, so two handles on one
 * name share the data but not the position. Reads, writes and seeks are counted before they are
 * checked, and injected failures are picked by those counts or by flags.
 */
#include "compressed/memory_files.h"

#include <algorithm>

namespace mottario::testing {

using platform::fileerror::kAccessDenied;
using platform::fileerror::kFileNotFound;
using platform::fileerror::kInvalidHandle;
using platform::fileerror::kReadFault;
using platform::fileerror::kWriteFault;

MemoryFiles::OpenFile* MemoryFiles::Find(Handle handle) {
  auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

MemoryFiles::Handle MemoryFiles::Open(std::string_view name, platform::OpenMode) {
  if (contents.find(name) == contents.end()) {
    RecordError(kFileNotFound);
    return kNoHandle;
  }
  ++openHandles;
  // Handle numbers only go up and are not given out twice, so a handle used after Close is not
  // found instead of reaching a newer file.
  open_[next_] = OpenFile{std::string(name), 0};
  return next_++;
}

MemoryFiles::Handle MemoryFiles::Create(std::string_view name) {
  if (failCreate) {
    RecordError(kAccessDenied);
    return kNoHandle;
  }
  contents[std::string(name)].clear();
  ++openHandles;
  open_[next_] = OpenFile{std::string(name), 0};
  return next_++;
}

std::size_t MemoryFiles::Read(Handle handle, std::span<std::uint8_t> into) {
  ++reads;
  OpenFile* file = Find(handle);
  if (file == nullptr) {
    RecordError(kInvalidHandle);
    return 0;
  }
  // The first call makes the count 1, so the default of 0 matches no call.
  if (reads == failReadNumber) {
    RecordError(kReadFault);
    return 0;
  }
  const std::string& bytes = contents[file->name];
  // Seek can leave the position past the end; the comparison keeps the unsigned difference from
  // wrapping.
  std::size_t n = file->position < bytes.size() ? bytes.size() - file->position : 0;
  n = std::min(n, into.size());
  if (readChunk > 0)
    n = std::min(n, static_cast<std::size_t>(readChunk));
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(file->position), n, into.begin());
  file->position += n;
  return n;
}

std::size_t MemoryFiles::Write(Handle handle, std::span<const std::uint8_t> from) {
  ++writes;
  OpenFile* file = Find(handle);
  if (file == nullptr) {
    RecordError(kInvalidHandle);
    return 0;
  }
  std::size_t n = from.size();
  // Ten bytes become nine: those nine are stored and move the position, and the error is recorded
  // beside the short count.
  if (writes == shortWriteNumber && n > 0) {
    --n;
    RecordError(kWriteFault);
  }
  std::string& bytes = contents[file->name];
  // Writing 2 bytes at position 5 of a 3-byte file gives 7 bytes, with zeros at 3 and 4.
  if (bytes.size() < file->position + n)
    bytes.resize(file->position + n);
  std::copy_n(from.begin(), n, bytes.begin() + static_cast<std::ptrdiff_t>(file->position));
  file->position += n;
  return n;
}

std::optional<std::int64_t> MemoryFiles::Seek(Handle handle, std::int64_t offset,
                                              platform::SeekFrom from) {
  ++seeks;
  OpenFile* file = Find(handle);
  if (file == nullptr || failSeek) {
    RecordError(kInvalidHandle);
    return std::nullopt;
  }
  const std::int64_t base =
      from == platform::SeekFrom::Start ? 0 : static_cast<std::int64_t>(file->position);
  if (base + offset < 0) {
    RecordError(kInvalidHandle);
    return std::nullopt;
  }
  file->position = static_cast<std::size_t>(base + offset);
  return base + offset;
}

bool MemoryFiles::Close(Handle handle) {
  if (open_.erase(handle) == 0) {
    RecordError(kInvalidHandle);
    return false;
  }
  // The handle is already gone, so the count falls even when failClose makes the call report
  // failure.
  --openHandles;
  if (failClose) {
    RecordError(kAccessDenied);
    return false;
  }
  return true;
}

bool MemoryFiles::Delete(std::string_view name) {
  auto it = contents.find(name);
  if (it == contents.end()) {
    RecordError(kFileNotFound);
    return false;
  }
  contents.erase(it);
  return true;
}

std::optional<std::int64_t> MemoryFiles::Size(Handle handle) {
  OpenFile* file = Find(handle);
  if (file == nullptr) {
    RecordError(kInvalidHandle);
    return std::nullopt;
  }
  return static_cast<std::int64_t>(contents[file->name].size());
}

std::optional<platform::FileAttributes> MemoryFiles::Attributes(std::string_view name) {
  if (contents.find(name) == contents.end())
    return std::nullopt;
  return platform::FileAttributes{};
}

}  // namespace mottario::testing
