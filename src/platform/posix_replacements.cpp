// The replacements of the POSIX file services: a new file beside the one it is to replace,
// put in its place in one step, and the sweep of those that killed runs left behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix_files.h"
#include "platform/posix_io.h"
#include "platform/posix_lookup.h"

namespace mottario::platform {
namespace {

using namespace fileerror;
using namespace posix;

// Names of replacements while they have one: "." + the file's name + "." + the owner's process
// number + "-" + a serial number of the file service + ".tmp", hidden beside the file they
// replace.
std::string TemporaryName(const std::string& directory, const std::string& base, unsigned& serial) {
  return directory + "/." + base + "." + std::to_string(::getpid()) + "-" +
         std::to_string(serial++) + ".tmp";
}

// Whether the text is a number of one to nine digits.
bool Digits(std::string_view text) {
  return !text.empty() && text.size() <= 9 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The owner's process number when entry is the name of a replacement of base.
std::optional<pid_t> ReplacementOwner(std::string_view entry, std::string_view base) {
  constexpr std::string_view kEnd = ".tmp";
  if (entry.size() < base.size() + 2 + kEnd.size() || entry[0] != '.' ||
      entry.substr(1, base.size()) != base || entry[base.size() + 1] != '.' ||
      entry.substr(entry.size() - kEnd.size()) != kEnd) {
    return std::nullopt;
  }
  const std::string_view middle =
      entry.substr(base.size() + 2, entry.size() - base.size() - 2 - kEnd.size());
  const std::size_t dash = middle.find('-');
  if (dash == std::string_view::npos || !Digits(middle.substr(0, dash)) ||
      !Digits(middle.substr(dash + 1))) {
    return std::nullopt;
  }
  return static_cast<pid_t>(std::atoi(std::string(middle.substr(0, dash)).c_str()));
}

// Removes the named replacements of base that a process no longer running left behind (one
// killed between naming its replacement and putting it in place). A live owner's are kept.
// Those of a process killed after the directory's listing was kept wait for the next run.
void RemoveAbandonedReplacements(NameCache& cache, const std::string& directory,
                                 const std::string& base) {
  std::vector<std::string> abandoned;
  const std::string listed = directory == "." ? std::string{} : directory + "/";
  VisitNames(cache, listed, "." + base + ".", [&](std::string_view entry) {
    const std::optional<pid_t> owner = ReplacementOwner(entry, base);
    if (!owner || *owner == ::getpid() || *owner <= 0)
      return;
    if (::kill(*owner, 0) == 0 || errno != ESRCH)
      return;
    abandoned.push_back(listed + std::string(entry));
  });
  for (const std::string& path : abandoned) {
    if (::unlink(path.c_str()) == 0)
      NoteEntry(cache, path, false);
  }
}

// Gives an unnamed file (O_TMPFILE) a name; errno tells why it could not.
bool NameUnnamedFile(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (Retry([&] {
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
      }) == 0) {
    return true;
  }
  if (errno == EEXIST)
    return false;
  return Retry([&] { return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH); }) == 0;
}

// An unnamed file in directory, when the system offers them and can name them later;
// canName keeps whether it can, asked once.
int OpenUnnamedFile(const std::string& directory, std::optional<bool>& canName) {
#ifdef O_TMPFILE
  if (!canName)
    canName = ::access("/proc/self/fd", X_OK) == 0;
  if (!*canName)
    return -1;
  return Retry([&] { return ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666); });
#else
  (void)directory;
  (void)canName;
  return -1;
#endif
}

// A new file under a name of its own in directory.
int OpenNamedFile(const std::string& directory, const std::string& base, std::string& path,
                  unsigned& serial) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = TemporaryName(directory, base, serial);
    const int fd = Retry([&] {
      return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    });
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

// Gives an unnamed file a hidden name of its own beside path, for the moment before the
// rename that puts it in place of the file there; false, errno telling why, when it cannot.
bool NameForTheRename(int fd, const std::string& directory, const std::string& path,
                      std::string& tempPath, unsigned& serial) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = TemporaryName(directory, LastComponent(path), serial);
    if (NameUnnamedFile(fd, tempPath))
      return true;
    if (errno != EEXIST)
      return false;
  }
  return false;
}

}  // namespace

Files::Handle PosixFiles::CreateReplacement(std::string_view name) {
  const ResolvedName target = Lookup(name, names_);
  // The entry itself: a symbolic link under the name is refused, never followed.
  const struct stat& st = target.entry;
  if (target.exists && !OwnWritable(st)) {
    RecordError(kAccessDenied);
    return kNoHandle;
  }
  if (!target.exists && (target.error != ENOENT || !target.directoriesFound)) {
    RecordError(NameCode(target.error, target));
    return kNoHandle;
  }
  Replacement replacement;
  replacement.name = std::string(name);
  replacement.path = target.path;
  replacement.directory = DirectoryOf(target.path);
  replacement.replacesFile = target.exists;
  const std::string base = LastComponent(target.path);
  RemoveAbandonedReplacements(names_, replacement.directory, base);
  replacement.kind = ReplacementKind::Unnamed;
  int fd = UnnamedReplacements() ? OpenUnnamedFile(replacement.directory, unnamedFilesNamed_) : -1;
  if (fd < 0) {
    replacement.kind = ReplacementKind::Named;
    fd = OpenNamedFile(replacement.directory, base, replacement.tempPath, replacementSerial_);
  }
  if (fd < 0) {
    // A directory that takes no new file: the file is written in place, as Create does.
    const Handle handle = Create(name);
    if (handle != kNoHandle)
      replacements_[handle] = Replacement{};
    return handle;
  }
  // The new file keeps the permissions of the one it replaces.
  if (target.exists)
    Retry([&] { return ::fchmod(fd, st.st_mode & 0777); });
  open_.insert(fd);
  replacements_[fd] = std::move(replacement);
  return fd;
}

bool PosixFiles::CommitReplacement(Handle handle, std::string_view name) {
  if (!Known(handle))
    return false;
  const auto it = replacements_.find(handle);
  if (it == replacements_.end()) {
    RecordError(kInvalidHandle);
    return false;
  }
  const Replacement& replacement = it->second;
  if (replacement.kind != ReplacementKind::InPlace && !PutInPlace(handle, replacement, name))
    return false;
  replacements_.erase(it);
  return true;
}

bool PosixFiles::PutInPlace(Handle handle, const Replacement& replacement, std::string_view name) {
  // The name looked up when the replacement was made serves again when it is the same.
  const ResolvedName target =
      name == replacement.name ? ResolvedName{replacement.path, true} : Lookup(name, names_);
  const std::string& path = target.path;
  if (DirectoryOf(path) != replacement.directory) {
    RecordError(kAccessDenied);
    return false;
  }
  // An unnamed file is given the name at once where nothing had it: the system refuses the
  // name when anything has it now, so nothing is looked at first.
  if (replacement.kind == ReplacementKind::Unnamed && !replacement.replacesFile &&
      NameUnnamedFile(handle, path)) {
    NoteEntry(names_, path, true);
    return true;
  }
  struct stat st;
  const bool exists = StatEntry(path, st);
  // Replacing a file deletes it, which its read-only attribute forbids; a symbolic link or a
  // file of another user put under the name meanwhile is not replaced either.
  if (exists && !OwnWritable(st)) {
    RecordError(kAccessDenied);
    return false;
  }
  std::string tempPath = replacement.tempPath;
  // An unnamed file is named only for the moment before the rename, which puts it in place
  // of the old one.
  if (replacement.kind == ReplacementKind::Unnamed &&
      !NameForTheRename(handle, replacement.directory, path, tempPath, replacementSerial_)) {
    RecordError(NameCode(errno, target));
    return false;
  }
  if (Retry([&] { return ::rename(tempPath.c_str(), path.c_str()); }) != 0) {
    const int error = errno;
    if (replacement.kind == ReplacementKind::Unnamed)
      ::unlink(tempPath.c_str());
    RecordError(NameCode(error, target));
    return false;
  }
  if (!exists)
    NoteEntry(names_, path, true);
  return true;
}

void PosixFiles::SweepReplacements(Handle handle) {
  const auto writable = writablePaths_.find(handle);
  if (writable == writablePaths_.end() || sweptFiles_.count(writable->second) != 0)
    return;
  const std::string& path = writable->second;
  // Naming a replacement changes its directory: one that has not changed since the file did
  // (by a run that swept it at that change) is not listed.
  const std::string directory = DirectoryOf(path);
  const auto opened = timesAtOpen_.find(handle);
  struct stat st;
  const bool unchanged =
      opened != timesAtOpen_.end() && StatPath(directory, st) &&
      std::pair<std::int64_t, std::int64_t>(st.st_mtim.tv_sec, st.st_mtim.tv_nsec) <
          std::pair(opened->second.changed.seconds, opened->second.changed.nanoseconds);
  if (!unchanged)
    RemoveAbandonedReplacements(names_, directory, LastComponent(path));
  sweptFiles_.insert(path);
}

}  // namespace mottario::platform
