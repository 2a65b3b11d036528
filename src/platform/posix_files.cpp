#include "platform/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/posix_io.h"

namespace mottario::platform {
namespace {

using namespace fileerror;

// Every system call goes through here: a call cut short by a signal is simply made again.
template <typename Call>
auto Retry(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR)
      return result;
  }
}

// The DOS code closest to a POSIX error; fallback where DOS has no better word for it.
int CodeOf(int error, int fallback) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
    case EEXIST:
    case EBUSY:
      return kAccessDenied;
    default:
      return fallback;
  }
}

bool Writable(const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

bool StatPath(const std::string& path, struct stat& st) {
  return Retry([&] { return ::stat(path.c_str(), &st); }) == 0;
}

bool EntryExists(const std::string& path) {
  struct stat st;
  return Retry([&] { return ::lstat(path.c_str(), &st); }) == 0;
}

char FoldCase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldCase(x) == FoldCase(y);
         });
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// The entry of directory (empty: the current one) that matches the component without regard
// to case; of several, the first in byte order, so the choice never depends on the listing.
std::optional<std::string> MatchIgnoringCase(const std::string& directory,
                                             std::string_view component) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(directory.empty() ? "." : directory.c_str()));
  if (!dir)
    return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view found = entry->d_name;
    if (SameIgnoringCase(found, component) && (!best || found < *best))
      best = std::string(found);
  }
  return best;
}

// A name as the system is to be given it: cut to the longest system name, each component the
// entry that exists under exactly that name, else the one that matches without regard to
// case, else the component as written. A relative name stays relative.
struct ResolvedName {
  std::string path;
  bool directoriesFound = true;  // every directory on the way exists
};

ResolvedName Resolve(std::string_view name) {
  name = name.substr(0, std::min(name.size(), kMaxSystemName));
  ResolvedName out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = name.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view component = name.substr(start, (last ? name.size() : slash) - start);
    if (component.empty() || component == "." || component == ".." || !out.directoriesFound) {
      out.path += component;
    } else {
      std::string exact = out.path + std::string(component);
      if (EntryExists(exact)) {
        out.path = std::move(exact);
      } else if (std::optional<std::string> match = MatchIgnoringCase(out.path, component)) {
        out.path += *match;
      } else {
        out.path = std::move(exact);
        if (!last)
          out.directoriesFound = false;
      }
    }
    if (last)
      break;
    out.path += '/';
    start = slash + 1;
  }
  return out;
}

// The code of a failed call on a name: a missing directory on the way is "path not found".
int NameCode(int error, const ResolvedName& name) {
  if (error == ENOENT && !name.directoriesFound)
    return kPathNotFound;
  return CodeOf(error, kAccessDenied);
}

}  // namespace

PosixFiles::~PosixFiles() {
  for (Handle handle : open_)
    ::close(handle);
}

bool PosixFiles::Known(Handle handle) {
  if (open_.count(handle) != 0)
    return true;
  RecordError(kInvalidHandle);
  return false;
}

// Opens a name already found to be a regular file (or to be created as one), and checks the
// descriptor again: what lies under the name may have changed since it was looked at.
Files::Handle PosixFiles::OpenChecked(const std::string& path, int flags, bool forWriting) {
  // O_NONBLOCK: a FIFO or device put there meanwhile cannot hold the open up; O_NOCTTY: a
  // terminal never becomes the controlling one.
  const int fd =
      Retry([&] { return ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666); });
  if (fd < 0) {
    RecordError(CodeOf(errno, kAccessDenied));
    return kNoHandle;
  }
  struct stat st;
  int refusal = kNone;
  if (Retry([&] { return ::fstat(fd, &st); }) != 0) {
    refusal = CodeOf(errno, kAccessDenied);
  } else if (!S_ISREG(st.st_mode)) {
    refusal = kFileNotFound;
  } else if (forWriting && !Writable(st)) {
    refusal = kAccessDenied;
  } else {
    const int status = Retry([&] { return ::fcntl(fd, F_GETFL); });
    if (status == -1 || Retry([&] { return ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK); }) == -1) {
      refusal = kAccessDenied;
    }
  }
  if (refusal != kNone) {
    ::close(fd);
    RecordError(refusal);
    return kNoHandle;
  }
  open_.insert(fd);
  return fd;
}

Files::Handle PosixFiles::Open(std::string_view name, OpenMode mode) {
  const ResolvedName target = Resolve(name);
  const bool forWriting = mode == OpenMode::ReadWrite;
  struct stat st;
  if (!StatPath(target.path, st)) {
    RecordError(NameCode(errno, target));
    return kNoHandle;
  }
  // Only a regular file is a file; a directory, FIFO or device is never opened at all.
  if (!S_ISREG(st.st_mode)) {
    RecordError(kFileNotFound);
    return kNoHandle;
  }
  // The read-only attribute holds for every user: root is refused by this test, not by open.
  if (forWriting && !Writable(st)) {
    RecordError(kAccessDenied);
    return kNoHandle;
  }
  return OpenChecked(target.path, forWriting ? O_RDWR : O_RDONLY, forWriting);
}

Files::Handle PosixFiles::Create(std::string_view name) {
  const ResolvedName target = Resolve(name);
  struct stat st;
  if (StatPath(target.path, st)) {
    if (!S_ISREG(st.st_mode) || !Writable(st)) {
      RecordError(kAccessDenied);
      return kNoHandle;
    }
  } else if (errno != ENOENT || !target.directoriesFound) {
    RecordError(NameCode(errno, target));
    return kNoHandle;
  }
  return OpenChecked(target.path, O_RDWR | O_CREAT | O_TRUNC, true);
}

std::size_t PosixFiles::Read(Handle handle, std::span<std::uint8_t> into) {
  if (!Known(handle))
    return 0;
  std::size_t total = 0;
  while (total < into.size()) {
    const ssize_t n =
        Retry([&] { return ::read(handle, into.data() + total, into.size() - total); });
    if (n < 0) {
      RecordError(CodeOf(errno, kReadFault));
      break;
    }
    if (n == 0)
      break;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

std::size_t PosixFiles::Write(Handle handle, std::span<const std::uint8_t> from) {
  if (!Known(handle))
    return 0;
  std::size_t total = 0;
  while (total < from.size()) {
    const ssize_t n =
        Retry([&] { return ::write(handle, from.data() + total, from.size() - total); });
    if (n <= 0) {
      // A handle open for reading only is refused as DOS refuses it.
      RecordError(n < 0 && errno == EBADF ? kAccessDenied : CodeOf(errno, kWriteFault));
      break;
    }
    total += static_cast<std::size_t>(n);
  }
  return total;
}

std::optional<std::int64_t> PosixFiles::Seek(Handle handle, std::int64_t offset, SeekFrom from) {
  if (!Known(handle))
    return std::nullopt;
  const int whence = from == SeekFrom::Start ? SEEK_SET : SEEK_CUR;
  const off_t position = Retry([&] { return ::lseek(handle, static_cast<off_t>(offset), whence); });
  if (position < 0) {
    RecordError(CodeOf(errno, kSeekError));
    return std::nullopt;
  }
  return static_cast<std::int64_t>(position);
}

bool PosixFiles::Close(Handle handle) {
  if (!Known(handle))
    return false;
  open_.erase(handle);
  // Not retried: the descriptor is gone even when close is interrupted, and a second call
  // could close a descriptor opened since by someone else.
  if (::close(handle) != 0 && errno != EINTR) {
    RecordError(CodeOf(errno, kWriteFault));
    return false;
  }
  return true;
}

bool PosixFiles::Delete(std::string_view name) {
  const ResolvedName target = Resolve(name);
  struct stat st;
  if (!StatPath(target.path, st)) {
    RecordError(NameCode(errno, target));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    RecordError(kFileNotFound);
    return false;
  }
  if (!Writable(st)) {
    RecordError(kAccessDenied);
    return false;
  }
  if (Retry([&] { return ::unlink(target.path.c_str()); }) != 0) {
    RecordError(NameCode(errno, target));
    return false;
  }
  return true;
}

std::optional<std::int64_t> PosixFiles::Size(Handle handle) {
  if (!Known(handle))
    return std::nullopt;
  struct stat st;
  if (Retry([&] { return ::fstat(handle, &st); }) != 0) {
    RecordError(CodeOf(errno, kAccessDenied));
    return std::nullopt;
  }
  return static_cast<std::int64_t>(st.st_size);
}

std::optional<std::uint32_t> PosixFiles::GetStamp(Handle handle) {
  if (!Known(handle))
    return std::nullopt;
  struct stat st;
  if (Retry([&] { return ::fstat(handle, &st); }) != 0) {
    RecordError(CodeOf(errno, kAccessDenied));
    return std::nullopt;
  }
  struct tm local {};
  if (localtime_r(&st.st_mtime, &local) == nullptr)
    return PackDateTime(DateTime{});
  return PackDateTime(DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                               local.tm_min, local.tm_sec});
}

bool PosixFiles::SetStamp(Handle handle, std::uint32_t stamp) {
  if (!Known(handle))
    return false;
  const DateTime when = UnpackDateTime(stamp);
  struct tm local {};
  local.tm_year = when.year - 1900;
  local.tm_mon = when.month - 1;
  local.tm_mday = when.day;
  local.tm_hour = when.hour;
  local.tm_min = when.minute;
  local.tm_sec = when.second;
  local.tm_isdst = -1;  // summer time or not, as the zone has it on that day
  const time_t instant = mktime(&local);
  if (instant == static_cast<time_t>(-1)) {
    RecordError(kAccessDenied);
    return false;
  }
  const struct timespec times[2] = {{instant, 0}, {instant, 0}};
  if (Retry([&] { return ::futimens(handle, times); }) != 0) {
    RecordError(CodeOf(errno, kAccessDenied));
    return false;
  }
  return true;
}

std::optional<FileAttributes> PosixFiles::Attributes(std::string_view name) {
  const ResolvedName target = Resolve(name);
  struct stat st;
  if (!StatPath(target.path, st))
    return std::nullopt;
  const bool directory = S_ISDIR(st.st_mode);
  if (!directory && !S_ISREG(st.st_mode))
    return std::nullopt;
  FileAttributes attributes;
  attributes.directory = directory;
  attributes.readOnly = !Writable(st);
  return attributes;
}

bool PosixFiles::Rename(std::string_view from, std::string_view to) {
  const ResolvedName source = Resolve(from);
  const ResolvedName target = Resolve(to);
  struct stat st;
  if (!StatPath(source.path, st)) {
    RecordError(NameCode(errno, source));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    RecordError(kFileNotFound);
    return false;
  }
  // Replacing a file deletes it, which its read-only attribute forbids.
  if (StatPath(target.path, st) && (!S_ISREG(st.st_mode) || !Writable(st))) {
    RecordError(kAccessDenied);
    return false;
  }
  if (Retry([&] { return ::rename(source.path.c_str(), target.path.c_str()); }) != 0) {
    RecordError(NameCode(errno, target));
    return false;
  }
  return true;
}

bool PosixFiles::Lock(Handle handle, bool exclusive, int timeoutMs) {
  if (!Known(handle))
    return false;
  const int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  // Polled rather than waited for, so that no lock held elsewhere can hang the program.
  for (;;) {
    if (Retry([&] { return ::flock(handle, operation); }) == 0)
      return true;
    if (errno != EWOULDBLOCK) {
      RecordError(CodeOf(errno, kLockViolation));
      return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      RecordError(kLockViolation);
      return false;
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        deadline - now, std::chrono::milliseconds(5)));
  }
}

void PosixFiles::Unlock(Handle handle) {
  if (!Known(handle))
    return;
  if (Retry([&] { return ::flock(handle, LOCK_UN); }) != 0) {
    RecordError(CodeOf(errno, kLockViolation));
  }
}

}  // namespace mottario::platform
