#include "platform/files.h"

namespace mottario::platform {

std::size_t FileHandles::ReadRecord(Handle handle, std::span<std::uint8_t> into) {
  std::size_t total = 0;
  while (total < into.size()) {
    const std::size_t n = Read(handle, into.subspan(total));
    if (n == 0)
      break;
    total += n;
  }
  if (total < into.size() && !ErrorPending())
    RecordError(fileerror::kReadFault);
  return total;
}

std::size_t FileHandles::ReadAt(Handle handle, std::int64_t offset, std::span<std::uint8_t> into) {
  const std::optional<std::int64_t> back = Seek(handle, 0, SeekFrom::Current);
  if (!back || !Seek(handle, offset, SeekFrom::Start))
    return 0;
  const std::size_t got = Read(handle, into);
  Seek(handle, *back, SeekFrom::Start);
  return got;
}

bool FileStamps::StampVouchedFor(Handle /*handle*/, std::uint32_t /*stamp*/, Handle /*dated*/) {
  return false;
}

std::optional<FileVersion> FileStamps::Version(Handle /*handle*/) {
  return std::nullopt;
}

std::optional<FileVersion> FileStamps::VersionOf(std::string_view /*name*/) {
  return std::nullopt;
}

bool FileLocks::Lock(Handle /*handle*/, bool /*exclusive*/, int /*timeoutMs*/) {
  RecordError(fileerror::kInvalidFunction);
  return false;
}

void FileLocks::Unlock(Handle /*handle*/) {}

FileService::Handle FileHandles::Duplicate(Handle /*handle*/) {
  return kNoHandle;
}

std::optional<std::string> Files::OpenableAs(std::string_view name, OpenMode mode) {
  const ErrorScope quiet(*this);
  const Handle handle = Open(name, mode);
  if (handle == kNoHandle)
    return std::nullopt;
  Close(handle);
  // The result is built before the scope ends, so errors from Open, Close and FoundName are all
  // dropped.
  return FoundName(name).value_or(std::string(name));
}

std::optional<std::string> FileNames::FoundName(std::string_view name) {
  if (!Attributes(name))
    return std::nullopt;
  return std::string(name);
}

OwnFile FileNames::OwnFileStatus(std::string_view name) {
  const std::optional<FileAttributes> attributes = Attributes(name);
  if (!attributes)
    return FoundName(name) ? OwnFile::Unusable : OwnFile::Missing;
  return attributes->directory || attributes->readOnly ? OwnFile::Unusable : OwnFile::Usable;
}

std::optional<std::string> FileNames::FoundOwnName(std::string_view name) {
  return FoundName(name);
}

OwnFile FileNames::OwnFileStatusAsWritten(std::string_view name) {
  return OwnFileStatus(name);
}

void FileNames::KeepAsWritten(std::string_view /*name*/) {}

bool FileNames::FileAsWritten(std::string_view name) {
  const std::optional<FileAttributes> attributes = Attributes(name);
  return attributes && !attributes->directory;
}

std::vector<std::string> FileNames::CaseVariants(std::string_view name) {
  if (!FileAsWritten(name))
    return {};
  return {std::string(name)};
}

bool FileNames::CanCreateIn(std::string_view /*directory*/) {
  return true;
}

bool FileNames::OwnDirectory(std::string_view name) {
  const std::optional<FileAttributes> attributes = Attributes(name);
  return attributes && attributes->directory;
}

bool FileNames::CreateDirectories(std::string_view /*name*/) {
  RecordError(fileerror::kInvalidFunction);
  return false;
}

bool FileNames::CanListDirectory(std::string_view name) {
  return ListDirectory(name, 1).has_value();
}

std::optional<std::vector<std::string>> FileNames::ListDirectory(std::string_view /*name*/,
                                                                 std::size_t /*limit*/) {
  return std::nullopt;
}

std::optional<std::string> FileNames::ResolvedPath(std::string_view /*name*/) {
  return std::nullopt;
}

Files::Handle Files::CreateReplacement(std::string_view name) {
  return Create(name);
}

bool FileReplacements::CommitReplacement(Handle /*handle*/, std::string_view /*name*/) {
  return true;
}

void FileReplacements::SweepReplacements(Handle /*handle*/) {}

std::uint32_t PackDateTime(const DateTime& when) {
  // The default date is in 1980, so this recurses once; years past 2107 lose only their year.
  if (when.year < 1980)
    return PackDateTime(DateTime{});
  const int year = when.year > 2107 ? 127 : when.year - 1980;
  // 2024-03-15 13:45:31 gives date 0x586F and time 0x6DAF, so 0x586F6DAF; it unpacks with second
  // 30.
  const std::uint32_t date = static_cast<std::uint32_t>((year << 9) | (when.month << 5) | when.day);
  const std::uint32_t time =
      static_cast<std::uint32_t>((when.hour << 11) | (when.minute << 5) | (when.second / 2));
  return (date << 16) | (time & 0xFFFF);
}

// Fields are not range-checked: stamp 0 gives month 0 and day 0.
DateTime UnpackDateTime(std::uint32_t stamp) {
  DateTime when;
  when.second = static_cast<int>(stamp & 0x1F) * 2;
  when.minute = static_cast<int>((stamp >> 5) & 0x3F);
  when.hour = static_cast<int>((stamp >> 11) & 0x1F);
  when.day = static_cast<int>((stamp >> 16) & 0x1F);
  when.month = static_cast<int>((stamp >> 21) & 0x0F);
  when.year = 1980 + static_cast<int>((stamp >> 25) & 0x7F);
  return when;
}

}  // namespace mottario::platform
