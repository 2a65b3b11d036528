// The DOS-style file services over POSIX calls.
#pragma once

#include "platform/files.h"

namespace mottario::platform {

class PosixFiles : public Files {
 public:
  PosixFiles() = default;
  ~PosixFiles() override;
  PosixFiles(const PosixFiles&) = delete;
  PosixFiles& operator=(const PosixFiles&) = delete;

  Handle Open(std::string_view name, OpenMode mode) override;
  Handle Create(std::string_view name) override;
  std::size_t Read(Handle handle, std::span<std::uint8_t> into) override;
  std::size_t Write(Handle handle, std::span<const std::uint8_t> from) override;
  std::optional<std::int64_t> Seek(Handle handle, std::int64_t offset, SeekFrom from) override;
  bool Close(Handle handle) override;
  bool Delete(std::string_view name) override;
  std::optional<std::int64_t> Size(Handle handle) override;
  std::optional<std::uint32_t> GetStamp(Handle handle) override;
  bool SetStamp(Handle handle, std::uint32_t stamp) override;
  std::optional<FileAttributes> Attributes(std::string_view name) override;
};

}  // namespace mottario::platform
