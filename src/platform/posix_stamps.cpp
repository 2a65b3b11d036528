// The stamps and versions of the POSIX file services: a file's time of last change as the DOS
// date and time, set without losing the instant it stands for, and what tells one state of a
// file from another.
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/posix_files.h"
#include "platform/posix_io.h"
#include "platform/posix_lookup.h"

namespace mottario::platform {
namespace {

using namespace fileerror;
using namespace posix;

// The packed local date and time of an instant.
std::uint32_t PackedLocalTime(time_t instant) {
  struct tm local {};
  if (localtime_r(&instant, &local) == nullptr)
    return PackDateTime(DateTime{});
  return PackDateTime(DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                               local.tm_min, local.tm_sec});
}

// One step of a hash of several values (the mixing of splitmix64).
std::uint64_t Mix(std::uint64_t hash, std::uint64_t value) {
  std::uint64_t z = hash ^ (value + 0x9E3779B97F4A7C15u + (hash << 6) + (hash >> 2));
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// The instant a packed date and time stand for in the local zone; nothing when there is none.
std::optional<time_t> LocalInstant(std::uint32_t stamp) {
  const DateTime at = UnpackDateTime(stamp);
  struct tm local {};
  local.tm_year = at.year - 1900;
  local.tm_mon = at.month - 1;
  local.tm_mday = at.day;
  local.tm_hour = at.hour;
  local.tm_min = at.minute;
  local.tm_sec = at.second;
  local.tm_isdst = -1;  // summer time or not, as the zone has it on that day
  const time_t instant = mktime(&local);
  if (instant == static_cast<time_t>(-1))
    return std::nullopt;
  return instant;
}

// The file the C library takes the time zone from, as it finds it: TZ unset means the
// system's file, an empty TZ means UTC, and a TZ that names no file is a rule written out in
// full, which the text alone tells (empty: no file counts).
std::string ZoneFile(const char* tz) {
  std::string file = "/etc/localtime";
  if (tz == nullptr)
    return file;
  std::string_view name = tz;
  if (name.starts_with(':'))
    name.remove_prefix(1);
  if (name.empty())
    return tz[0] == ':' ? file : std::string{};
  if (name.starts_with('/'))
    return std::string(name);
  const char* zoneDirectory = ::getenv("TZDIR");
  return std::string(zoneDirectory != nullptr && zoneDirectory[0] != '\0' ? zoneDirectory
                                                                          : "/usr/share/zoneinfo") +
         "/" + std::string(name);
}

}  // namespace

std::optional<std::uint32_t> PosixFiles::GetStamp(Handle handle) {
  struct stat st;
  if (!StatusOf(handle, st))
    return std::nullopt;
  return PackedLocalTime(st.st_mtime);
}

bool PosixFiles::SetStamp(Handle handle, std::uint32_t stamp) {
  if (!Known(handle))
    return false;
  struct timespec when {};
  if (const auto opened = timesAtOpen_.find(handle);
      opened != timesAtOpen_.end() && Vouches(opened->second.modified, stamp)) {
    // Dated with this stamp before, in this time zone: set again to that time, which is the
    // instant the conversion below gives, without converting.
    when.tv_sec = static_cast<time_t>(opened->second.modified.seconds);
    when.tv_nsec = static_cast<long>(opened->second.modified.nanoseconds);
  } else {
    const std::optional<time_t> instant = LocalInstant(stamp);
    if (!instant) {
      RecordError(kAccessDenied);
      return false;
    }
    when.tv_sec = *instant;
    // Marked where both seconds from the instant on pack to the stamp in this zone, so that a
    // later run can tell a file of either second to be of this date without converting.
    if (PackedLocalTime(*instant) == stamp && PackedLocalTime(*instant + 1) == stamp)
      when.tv_nsec = static_cast<long>(StampMark(stamp, *instant));
  }
  const struct timespec times[2] = {when, when};
  if (Retry([&] { return ::futimens(handle, times); }) != 0) {
    RecordError(CodeOf(errno, kAccessDenied));
    return false;
  }
  return true;
}

bool PosixFiles::StampVouchedFor(Handle handle, std::uint32_t stamp, Handle dated) {
  const auto witness = timesAtOpen_.find(dated);
  struct stat st;
  if (witness == timesAtOpen_.end() || open_.count(handle) == 0 ||
      !Vouches(witness->second.modified, stamp) || Retry([&] { return ::fstat(handle, &st); }) != 0)
    return false;
  const auto seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  const std::int64_t vouched = witness->second.modified.seconds;
  return seconds == vouched || seconds == vouched + 1;
}

bool PosixFiles::Vouches(const FileTime& time, std::uint32_t stamp) {
  return time.nanoseconds != 0 && time.nanoseconds == StampMark(stamp, time.seconds);
}

std::int64_t PosixFiles::StampMark(std::uint32_t stamp, std::int64_t seconds) {
  std::uint64_t hash = Mix(ZoneKey(), stamp);
  hash = Mix(hash, static_cast<std::uint64_t>(seconds));
  return static_cast<std::int64_t>(hash % 999'999'999u) + 1;
}

std::uint64_t PosixFiles::ZoneKey() {
  if (zoneKey_)
    return *zoneKey_;
  // The TZ text counts, and the zone file by what it is: device, number, size and time of
  // change.
  const char* tz = ::getenv("TZ");
  std::uint64_t key = Mix(0, tz != nullptr ? 1 : 0);
  for (const char* c = tz; c != nullptr && *c != '\0'; ++c)
    key = Mix(key, static_cast<unsigned char>(*c));
  const std::string file = ZoneFile(tz);
  struct stat st {};
  if (!file.empty() && StatPath(file, st)) {
    key = Mix(key, static_cast<std::uint64_t>(st.st_dev));
    key = Mix(key, static_cast<std::uint64_t>(st.st_ino));
    key = Mix(key, static_cast<std::uint64_t>(st.st_size));
    key = Mix(key, static_cast<std::uint64_t>(st.st_mtim.tv_sec));
    key = Mix(key, static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
  }
  zoneKey_ = key;
  return key;
}

std::optional<FileVersion> PosixFiles::Version(Handle handle) {
  struct stat st;
  if (open_.count(handle) == 0 || Retry([&] { return ::fstat(handle, &st); }) != 0)
    return std::nullopt;
  return VersionFrom(st);
}

std::optional<FileVersion> PosixFiles::VersionOf(std::string_view name) {
  const ResolvedName target = Lookup(name, names_);
  if (!target.exists || !S_ISREG(target.entry.st_mode))
    return std::nullopt;
  return VersionFrom(target.entry);
}

}  // namespace mottario::platform
