// File services over files held in memory, with failures that a test switches on: the n-th
// read, a write that comes up short, the seek, the close.
#pragma once

#include <map>
#include <string>

#include "platform/files.h"

namespace mottario::testing {

class MemoryFiles : public platform::Files {
 public:
  std::map<std::string, std::string, std::less<>> contents;

  // Failures to inject; counters run over the whole life of the object.
  int failReadNumber = 0;    // the n-th Read call fails (1-based); 0: none
  int readChunk = 0;         // when above 0, a Read delivers at most this many bytes
  int shortWriteNumber = 0;  // the n-th Write call writes one byte less
  bool failSeek = false;
  bool failClose = false;
  bool failCreate = false;

  int reads = 0;
  int seeks = 0;
  int writes = 0;
  int openHandles = 0;

  Handle Open(std::string_view name, platform::OpenMode mode) override;
  Handle Create(std::string_view name) override;
  std::size_t Read(Handle handle, std::span<std::uint8_t> into) override;
  std::size_t Write(Handle handle, std::span<const std::uint8_t> from) override;
  std::optional<std::int64_t> Seek(Handle handle, std::int64_t offset,
                                   platform::SeekFrom from) override;
  bool Close(Handle handle) override;
  bool Delete(std::string_view name) override;
  std::optional<std::int64_t> Size(Handle handle) override;
  std::optional<std::uint32_t> GetStamp(Handle) override { return 0; }
  bool SetStamp(Handle, std::uint32_t) override { return true; }
  std::optional<platform::FileAttributes> Attributes(std::string_view name) override;

 private:
  struct OpenFile {
    std::string name;
    std::size_t position = 0;
  };
  OpenFile* Find(Handle handle);
  std::map<Handle, OpenFile> open_;
  Handle next_ = 5;
};

}  // namespace mottario::testing
