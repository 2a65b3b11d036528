// The handles and locks of the POSIX file services.
#include "platform/posix_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/posix_io.h"
#include "platform/posix_lookup.h"

namespace mottario::platform {

using namespace fileerror;
using namespace posix;

PosixFiles::~PosixFiles() {
  for (const auto& [handle, replacement] : replacements_) {
    if (replacement.kind == ReplacementKind::Named)
      ::unlink(replacement.tempPath.c_str());
  }
  for (Handle handle : open_)
    ::close(handle);
}

std::uint32_t PosixFiles::EffectiveUser() {
  if (!effectiveUser_)
    effectiveUser_ = static_cast<std::uint32_t>(::geteuid());
  return *effectiveUser_;
}

bool PosixFiles::OwnWritable(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == EffectiveUser() && Writable(st);
}

bool PosixFiles::Known(Handle handle) {
  if (open_.count(handle) != 0)
    return true;
  RecordError(kInvalidHandle);
  return false;
}

// Opens a name already found to be a regular file (or to be created as one), and checks the
// descriptor again: what lies under the name may have changed since it was looked at. For
// writing, a symbolic link under the name is refused (O_NOFOLLOW) and so is a file of another
// user; O_TRUNC empties the file only once it has been found to be one the run may write.
Files::Handle PosixFiles::OpenChecked(const std::string& path, int flags, bool forWriting) {
  // O_NONBLOCK: a FIFO or device put there meanwhile cannot hold the open up; O_NOCTTY: a
  // terminal never becomes the controlling one.
  const int openFlags =
      (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (forWriting ? O_NOFOLLOW : 0);
  const int fd = Retry([&] { return ::open(path.c_str(), openFlags, 0666); });
  if (fd < 0) {
    RecordError(forWriting && errno == ELOOP ? kAccessDenied : CodeOf(errno, kAccessDenied));
    return kNoHandle;
  }
  struct stat st;
  int refusal = kNone;
  if (Retry([&] { return ::fstat(fd, &st); }) != 0) {
    refusal = CodeOf(errno, kAccessDenied);
  } else if (!S_ISREG(st.st_mode)) {
    refusal = kFileNotFound;
  } else if (forWriting && !OwnWritable(st)) {
    refusal = kAccessDenied;
  }
  // Emptied only once the file is known to be a regular file of the user's own.
  if (refusal == kNone && (flags & O_TRUNC) != 0 &&
      Retry([&] { return ::ftruncate(fd, 0); }) != 0) {
    refusal = CodeOf(errno, kAccessDenied);
  }
  // O_NONBLOCK stays: reads and writes of a regular file never wait on it.
  if (refusal != kNone) {
    ::close(fd);
    RecordError(refusal);
    return kNoHandle;
  }
  Adopt(fd, st);
  return fd;
}

Files::Handle PosixFiles::Open(std::string_view name, OpenMode mode) {
  const bool forWriting = mode == OpenMode::ReadWrite;
  std::string path(name);
  int error = 0;
  Handle handle = OpenAsWritten(path, forWriting, error);
  if (handle == kNoHandle) {
    // Anything but a file of the run's own under the name as written: looked up, with the
    // code of each way to fail. An opening for writing follows no symbolic link, so when it
    // finds no entry there is none under the name as written (one for reading may have met
    // a symbolic link that leads nowhere, which is an entry).
    const bool missing = forWriting && (error == ENOENT || error == ENOTDIR);
    const std::optional<ResolvedName> target =
        FindFile(*this, names_, name, forWriting, missing ? std::optional(error) : std::nullopt);
    if (!target)
      return kNoHandle;
    handle = OpenChecked(target->path, forWriting ? O_RDWR : O_RDONLY, forWriting);
    path = target->path;
  }
  if (forWriting && handle != kNoHandle)
    writablePaths_[handle] = std::move(path);
  return handle;
}

// The usual opening in one call and its check: a regular file under the name exactly as
// written (and for writing, one of the user's own with a write permission bit, named without
// a symbolic link). Nothing is recorded when it is not so: the caller looks the name up. What
// is no regular file is opened without waiting (O_NONBLOCK), never as the controlling terminal,
// and closed at once, unread.
Files::Handle PosixFiles::OpenAsWritten(const std::string& path, bool forWriting, int& error) {
  const int flags =
      (forWriting ? O_RDWR | O_NOFOLLOW : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const int fd = Retry([&] { return ::open(path.c_str(), flags); });
  error = fd < 0 ? errno : 0;
  if (fd < 0)
    return kNoHandle;
  struct stat st;
  if (Retry([&] { return ::fstat(fd, &st); }) != 0 || !S_ISREG(st.st_mode) ||
      (forWriting && !OwnWritable(st))) {
    ::close(fd);
    return kNoHandle;
  }
  Adopt(fd, st);
  return fd;
}

void PosixFiles::Adopt(Handle handle, const struct stat& st) {
  open_.insert(handle);
  const auto time = [](const struct timespec& at) {
    return FileTime{static_cast<std::int64_t>(at.tv_sec), static_cast<std::int64_t>(at.tv_nsec)};
  };
  timesAtOpen_[handle] = OpenedTimes{time(st.st_mtim), time(st.st_ctim)};
}

Files::Handle PosixFiles::Create(std::string_view name) {
  const ResolvedName target = Lookup(name, names_);
  // What the name leads to, through a symbolic link.
  struct stat st = target.entry;
  bool found = target.exists;
  int error = target.error;
  if (found && S_ISLNK(st.st_mode)) {
    found = StatPath(target.path, st);
    error = found ? 0 : errno;
  }
  if (found) {
    if (!S_ISREG(st.st_mode) || !Writable(st)) {
      RecordError(kAccessDenied);
      return kNoHandle;
    }
  } else if (error != ENOENT || !target.directoriesFound) {
    RecordError(NameCode(error, target));
    return kNoHandle;
  }
  const Handle handle = OpenChecked(target.path, O_RDWR | O_CREAT | O_TRUNC, true);
  if (handle != kNoHandle && !target.exists)
    NoteEntry(names_, target.path, true);
  return handle;
}

std::size_t PosixFiles::Read(Handle handle, std::span<std::uint8_t> into) {
  if (!Known(handle))
    return 0;
  return ReadAll(handle, into, std::nullopt);
}

// Reads until into is full or the file ends, at the handle's position or, given one, at
// offset (which leaves the position alone); a failure is recorded and what came is kept.
std::size_t PosixFiles::ReadAll(Handle handle, std::span<std::uint8_t> into,
                                std::optional<std::int64_t> offset) {
  std::size_t total = 0;
  while (total < into.size()) {
    const ssize_t n = Retry([&] {
      return offset ? ::pread(handle, into.data() + total, into.size() - total,
                              static_cast<off_t>(*offset) + static_cast<off_t>(total))
                    : ::read(handle, into.data() + total, into.size() - total);
    });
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

std::size_t PosixFiles::ReadAt(Handle handle, std::int64_t offset, std::span<std::uint8_t> into) {
  if (!Known(handle))
    return 0;
  if (offset < 0) {
    RecordError(kSeekError);
    return 0;
  }
  return ReadAll(handle, into, offset);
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
  timesAtOpen_.erase(handle);
  writablePaths_.erase(handle);
  if (const auto it = replacements_.find(handle); it != replacements_.end()) {
    // Closed uncommitted: an unnamed file vanishes by itself, a named one is removed here.
    if (it->second.kind == ReplacementKind::Named)
      ::unlink(it->second.tempPath.c_str());
    replacements_.erase(it);
  }
  // Not retried: the descriptor is gone even when close is interrupted, and a second call
  // could close a descriptor opened since by someone else.
  if (::close(handle) != 0 && errno != EINTR) {
    RecordError(CodeOf(errno, kWriteFault));
    return false;
  }
  return true;
}

bool PosixFiles::Delete(std::string_view name) {
  const std::optional<ResolvedName> target = FindFile(*this, names_, name, true);
  if (!target)
    return false;
  if (Retry([&] { return ::unlink(target->path.c_str()); }) != 0) {
    RecordError(NameCode(errno, *target));
    return false;
  }
  NoteEntry(names_, target->path, false);
  return true;
}

bool PosixFiles::StatusOf(Handle handle, struct stat& st) {
  if (!Known(handle))
    return false;
  if (Retry([&] { return ::fstat(handle, &st); }) != 0) {
    RecordError(CodeOf(errno, kAccessDenied));
    return false;
  }
  return true;
}

std::optional<std::int64_t> PosixFiles::Size(Handle handle) {
  struct stat st;
  if (!StatusOf(handle, st))
    return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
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

Files::Handle PosixFiles::Duplicate(Handle handle) {
  const auto opened = timesAtOpen_.find(handle);
  if (open_.count(handle) == 0 || opened == timesAtOpen_.end())
    return kNoHandle;
  // Above the standard streams' numbers, as every opening is once they are open.
  const int copy = Retry([&] { return ::fcntl(handle, F_DUPFD_CLOEXEC, STDERR_FILENO + 1); });
  if (copy < 0)
    return kNoHandle;
  open_.insert(copy);
  timesAtOpen_[copy] = opened->second;
  return copy;
}

}  // namespace mottario::platform
