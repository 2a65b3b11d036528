// File services that hand every basic operation of each part to other file services, for test
// decorators that count or break some of them. The inner services' pending error moves to this
// one. What is not forwarded takes the defaults of platform::Files: names are looked for as
// written, and a replacement is written in place.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace mottario::testing {

class ForwardingFiles : public platform::Files {
 public:
  // Only a reference is kept, so the inner services must outlive this object.
  explicit ForwardingFiles(platform::Files& inner) : inner_(inner) {}

  // Handles.
  Handle Open(std::string_view name, platform::OpenMode mode) override {
    return Mirror(inner_.Open(name, mode));
  }
  Handle Create(std::string_view name) override { return Mirror(inner_.Create(name)); }
  std::size_t Read(Handle handle, std::span<std::uint8_t> into) override {
    return Mirror(inner_.Read(handle, into));
  }
  std::size_t ReadAt(Handle handle, std::int64_t offset, std::span<std::uint8_t> into) override {
    return Mirror(inner_.ReadAt(handle, offset, into));
  }
  std::size_t Write(Handle handle, std::span<const std::uint8_t> from) override {
    return Mirror(inner_.Write(handle, from));
  }
  std::optional<std::int64_t> Seek(Handle handle, std::int64_t offset,
                                   platform::SeekFrom from) override {
    return Mirror(inner_.Seek(handle, offset, from));
  }
  bool Close(Handle handle) override { return Mirror(inner_.Close(handle)); }
  bool Delete(std::string_view name) override { return Mirror(inner_.Delete(name)); }
  std::optional<std::int64_t> Size(Handle handle) override { return Mirror(inner_.Size(handle)); }
  Handle Duplicate(Handle handle) override { return Mirror(inner_.Duplicate(handle)); }

  // Names.
  std::optional<platform::FileAttributes> Attributes(std::string_view name) override {
    return Mirror(inner_.Attributes(name));
  }
  std::optional<std::vector<std::string>> ListDirectory(std::string_view name,
                                                        std::size_t limit) override {
    return Mirror(inner_.ListDirectory(name, limit));
  }
  std::optional<std::string> ResolvedPath(std::string_view name) override {
    return Mirror(inner_.ResolvedPath(name));
  }

  // Replacements: made in place (the default), and swept as the inner services sweep them.
  void SweepReplacements(Handle handle) override {
    inner_.SweepReplacements(handle);
    Mirror(0);
  }

  // Locks.
  bool Lock(Handle handle, bool exclusive, int timeoutMs) override {
    return Mirror(inner_.Lock(handle, exclusive, timeoutMs));
  }
  void Unlock(Handle handle) override {
    inner_.Unlock(handle);
    Mirror(0);
  }

  // Stamps and versions.
  std::optional<std::uint32_t> GetStamp(Handle handle) override {
    return Mirror(inner_.GetStamp(handle));
  }
  bool SetStamp(Handle handle, std::uint32_t stamp) override {
    return Mirror(inner_.SetStamp(handle, stamp));
  }
  std::optional<platform::FileVersion> Version(Handle handle) override {
    return Mirror(inner_.Version(handle));
  }
  std::optional<platform::FileVersion> VersionOf(std::string_view name) override {
    return Mirror(inner_.VersionOf(name));
  }

 protected:
  // The argument is evaluated before the body runs, so the inner operation is finished when its
  // error is asked for. With no error pending inside, an error recorded here earlier is left as it
  // was.
  template <typename T>
  T Mirror(T result) {
    if (inner_.ErrorPending())
      RecordError(inner_.FetchError());
    return result;
  }

  // Protected, so that a decorator can also call the inner services directly.
  platform::Files& inner_;
};

}  // namespace mottario::testing
