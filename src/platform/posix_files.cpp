#include "platform/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "platform/letters.h"
#include "platform/posix_io.h"

namespace mottario::platform {
namespace {

using namespace fileerror;

// Every system call goes through the platform's one retry of calls cut short by a signal.
using posix::Retry;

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

bool Writable(const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

bool StatPath(const std::string& path, struct stat& st) {
  return Retry([&] { return ::stat(path.c_str(), &st); }) == 0;
}

// The status of the entry itself: a symbolic link is not followed.
bool StatEntry(const std::string& path, struct stat& st) {
  return Retry([&] { return ::lstat(path.c_str(), &st); }) == 0;
}

using NameCache = PosixFiles::NameCache;

// What the names of kept listings may take in all: a directory with more names than that
// is listed at each lookup in it, as if none were kept.
constexpr std::size_t kKeptNamesBound = std::size_t{32} * 1024;

// Calls visit with each name of a kept listing, with where it starts in the listing's text;
// stops when visit returns true.
template <typename Visit>
void EachKeptName(std::string_view names, Visit visit) {
  for (std::size_t start = 0; start < names.size();) {
    const std::size_t end = names.find('\0', start);
    if (end == std::string_view::npos || visit(names.substr(start, end - start), start))
      return;
    start = end + 1;
  }
}

// Kept listings answer every lookup in a directory once it has been listed, so that a run
// that looks for its missing usage and index files, then creates them, reads each directory
// once. What the service itself creates, renames or removes there is written into them, under
// every name the directory was listed by (all but the hidden names of replacements in the
// making, which no lookup asks for). What another process does meanwhile is not seen,
// with one exception: a name is always tried as written first, so a file made under the very
// name looked up is found, and so is every file of the program's own making, whose names each
// run derives alike. Not seen is a case variant another process makes after the listing, in
// the moment one run lasts: this run goes on as if it had looked just before the file came,
// and the next run finds it. A name a kept listing offers that has gone since is looked for
// in a new listing. Relative names are kept by the current directory, which the program never
// changes.

// The key of a directory part: its components, "." and empty ones left out, each followed by
// a slash; "" for the current directory.
std::string ListingKey(std::string_view directory) {
  std::string key = directory.starts_with('/') ? "/" : "";
  std::size_t start = 0;
  while (start < directory.size()) {
    std::size_t slash = directory.find('/', start);
    if (slash == std::string_view::npos)
      slash = directory.size();
    const std::string_view part = directory.substr(start, slash - start);
    if (!part.empty() && part != ".") {
      key += part;
      key += '/';
    }
    start = slash + 1;
  }
  return key;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Calls visit with every name in the directory ("" for the current one, else ending in a
// slash): from its kept listing, or from the system, keeping what it lists when it is read to
// the end and fits in the bound. False when the directory cannot be listed.
template <typename Visit>
bool VisitNames(NameCache& cache, const std::string& directory, Visit visit) {
  const std::string key = ListingKey(directory);
  if (const auto kept = cache.listings.find(key); kept != cache.listings.end()) {
    EachKeptName(kept->second.names, [&](std::string_view name, std::size_t) {
      visit(name);
      return false;
    });
    return true;
  }
  std::unique_ptr<DIR, DirCloser> dir(opendir(directory.empty() ? "." : directory.c_str()));
  if (!dir)
    return false;
  std::string names;
  bool keep = true;
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view found = entry->d_name;
    if (found == "." || found == "..")
      continue;
    visit(found);
    keep = keep && cache.keptBytes + names.size() + found.size() + 1 <= kKeptNamesBound;
    if (keep) {
      names += found;
      names += '\0';
    }
  }
  struct stat st;
  keep = keep && errno == 0 && Retry([&] { return ::fstat(dirfd(dir.get()), &st); }) == 0;
  // What is kept is taken once the listing's own buffer has been given back, and at its size,
  // so that it leaves no gap in the heap for the buffers a run takes later.
  dir.reset();
  if (keep) {
    NameCache::Listing& listing = cache.listings[key];
    listing.names = std::string(names);
    listing.device = static_cast<std::uint64_t>(st.st_dev);
    listing.inode = static_cast<std::uint64_t>(st.st_ino);
    cache.keptBytes += listing.names.size();
  }
  return true;
}

// Drops every kept listing and match: something on the way was renamed or removed meanwhile.
void ForgetNames(NameCache& cache) {
  cache.matchedDirectories.clear();
  cache.listings.clear();
  cache.keptBytes = 0;
}

void ForgetListing(NameCache& cache, const std::string& directory) {
  if (const auto kept = cache.listings.find(ListingKey(directory)); kept != cache.listings.end()) {
    cache.keptBytes -= kept->second.names.size();
    cache.listings.erase(kept);
  }
}

// Writes into the kept listings of its directory (under every name it was listed by) that
// the entry at path is there now, or is gone.
void NoteEntry(NameCache& cache, std::string_view path, bool present) {
  if (cache.listings.empty())
    return;
  const std::size_t slash = path.rfind('/');
  const std::string_view directory =
      slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
  const std::string_view name = path.substr(directory.size());
  if (name.empty() || name == "." || name == "..")
    return;
  const std::string key = ListingKey(directory);
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  if (const auto kept = cache.listings.find(key); kept != cache.listings.end()) {
    device = kept->second.device;
    inode = kept->second.inode;
  } else {
    struct stat st;
    if (Retry([&] { return ::stat(key.empty() ? "." : key.c_str(), &st); }) != 0) {
      ForgetNames(cache);  // which directory it was cannot be told
      return;
    }
    device = static_cast<std::uint64_t>(st.st_dev);
    inode = static_cast<std::uint64_t>(st.st_ino);
  }
  for (auto& [path_, listing] : cache.listings) {
    if (listing.device != device || listing.inode != inode)
      continue;
    std::optional<std::size_t> at;
    EachKeptName(listing.names, [&](std::string_view kept, std::size_t start) {
      if (kept == name)
        at = start;
      return at.has_value();
    });
    if (present && !at) {
      listing.names += name;
      listing.names += '\0';
      cache.keptBytes += name.size() + 1;
    } else if (!present && at) {
      listing.names.erase(*at, name.size() + 1);
      cache.keptBytes -= name.size() + 1;
    }
  }
}

// The entry of the directory that matches the component without regard to case; of several,
// the first in byte order, so the choice never depends on the listing.
std::optional<std::string> MatchIgnoringCase(NameCache& cache, const std::string& directory,
                                             std::string_view component) {
  std::optional<std::string> best;
  VisitNames(cache, directory, [&](std::string_view found) {
    if (SameIgnoringCase(found, component) && (!best || found < *best))
      best = std::string(found);
  });
  return best;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return StatPath(path, st) && S_ISDIR(st.st_mode);
}

// A name as the system is to be given it: each component the entry that exists under exactly
// that name, else the one that matches without regard to case, else the component as written.
// A relative name stays relative. The entry the name leads to is looked at once, without
// following a symbolic link.
struct ResolvedName {
  std::string path;
  bool directoriesFound = true;  // every directory on the way exists
  bool exists = false;           // an entry lies under path: its status is in entry
  struct stat entry {};
  int error = 0;  // when none does, the system's reason
};

// The entry at path, looked at once.
void LookAt(ResolvedName& out) {
  out.exists = StatEntry(out.path, out.entry);
  out.error = out.exists ? 0 : errno;
}

// The name as written is tried first. Where it is missing but its directories exist as
// written (one call tells), only its last component is matched. Otherwise the directories on
// the way of an absolute name are looked up once: the longest part of the name already
// matched (while it is still a directory) is taken from the matched directories, and every
// directory part matched by a listing is added to them. missingAsWritten: the system's reason
// why the name as written has no entry, when the caller already knows it.
ResolvedName Lookup(std::string_view name, NameCache& cache,
                    std::optional<int> missingAsWritten = std::nullopt) {
  ResolvedName out;
  out.path = std::string(name);
  if (missingAsWritten) {
    out.error = *missingAsWritten;
  } else {
    LookAt(out);
    if (out.exists)
      return out;
  }
  const int errorAsWritten = out.error;
  // One of the program's own files, looked for in the forms it may have already.
  if (errorAsWritten == ENOENT && cache.ownNamesAbsent.count(name) != 0)
    return out;
  out.path.clear();
  std::size_t start = 0;
  bool listed = false;  // some directory on the way was matched by a listing
  const std::size_t lastSlash = name.rfind('/');
  if (lastSlash == std::string_view::npos) {
    // A bare name: in the current directory.
  } else if (const std::string directory(name.substr(0, lastSlash + 1));
             cache.listings.count(ListingKey(directory)) != 0 || IsDirectory(directory)) {
    out.path = directory;
    start = lastSlash + 1;
  } else if (name.starts_with('/')) {
    for (std::size_t slash = lastSlash; slash != std::string_view::npos && slash > 0;
         slash = name.rfind('/', slash - 1)) {
      const auto known = cache.matchedDirectories.find(name.substr(0, slash + 1));
      if (known == cache.matchedDirectories.end())
        continue;
      if (IsDirectory(known->second)) {
        out.path = known->second;
        start = slash + 1;
        listed = true;
      } else {
        ForgetNames(cache);  // renamed or removed meanwhile: every name is looked up again
      }
      break;
    }
  }
  for (;;) {
    const std::size_t slash = name.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view component = name.substr(start, (last ? name.size() : slash) - start);
    if (component.empty() || component == "." || component == ".." || !out.directoriesFound) {
      out.path += component;
      if (last && !out.directoriesFound)
        out.error = ENOENT;
      else if (last && out.path != name)
        LookAt(out);
    } else {
      ResolvedName exact;
      exact.path = out.path + std::string(component);
      if (exact.path == name)
        exact.error = errorAsWritten;  // looked at already
      else
        LookAt(exact);
      std::optional<std::string> match;
      if (!exact.exists)
        match = MatchIgnoringCase(cache, out.path, component);
      if (exact.exists || !match) {
        out.path = std::move(exact.path);
        if (last) {
          out.exists = exact.exists;
          out.entry = exact.entry;
          out.error = exact.error;
        } else if (!exact.exists) {
          out.directoriesFound = false;
        }
      } else {
        const std::string directory = out.path;
        out.path += *match;
        listed = true;
        if (last) {
          LookAt(out);
          if (!out.exists && out.error == ENOENT) {
            // The kept listing offered a name gone since: the directory is listed again.
            ForgetListing(cache, directory);
            match = MatchIgnoringCase(cache, directory, component);
            out.path = directory + (match ? *match : std::string(component));
            if (match)
              LookAt(out);
            else
              out.error = ENOENT;
          }
        }
      }
    }
    if (last)
      break;
    out.path += '/';
    start = slash + 1;
    if (listed && out.directoriesFound && name.starts_with('/'))
      cache.matchedDirectories.emplace(std::string(name.substr(0, start)), out.path);
  }
  return out;
}

// The code of a failed call on a name: a missing directory on the way is "path not found".
int NameCode(int error, const ResolvedName& name) {
  if (error == ENOENT && !name.directoriesFound)
    return kPathNotFound;
  return CodeOf(error, kAccessDenied);
}

// The directory part of a path ("." for a bare name) and its last component.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LastComponent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Names of replacements while they have one: "." + the file's name + "." + the owner's process
// number + "-" + a serial number of the file service + ".tmp", hidden beside the file they
// replace.
std::string TemporaryName(const std::string& directory, const std::string& base, unsigned& serial) {
  return directory + "/." + base + "." + std::to_string(::getpid()) + "-" +
         std::to_string(serial++) + ".tmp";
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
  const auto digits = [](std::string_view text) {
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (dash == std::string_view::npos || !digits(middle.substr(0, dash)) ||
      !digits(middle.substr(dash + 1))) {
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
  VisitNames(cache, listed, [&](std::string_view entry) {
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

// The regular file a name leads to, as the lookup finds it (through a symbolic link).
// With forWriting the file must also be writable: the read-only attribute holds for every
// user, so root is refused here, not by the system. On failure the code is recorded in files
// and nothing is returned; a directory, FIFO or device is no file and is not opened from here
// (Open's first try, on the name as written, opens it without waiting and closes it at once).
// missingAsWritten: as for Lookup.
std::optional<ResolvedName> FindFile(Files& files, NameCache& cache, std::string_view name,
                                     bool forWriting,
                                     std::optional<int> missingAsWritten = std::nullopt) {
  ResolvedName target = Lookup(name, cache, missingAsWritten);
  struct stat st = target.entry;
  if (!target.exists || (S_ISLNK(st.st_mode) && !StatPath(target.path, st))) {
    files.RecordError(NameCode(target.exists ? errno : target.error, target));
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    files.RecordError(kFileNotFound);
    return std::nullopt;
  }
  if (forWriting && !Writable(st)) {
    files.RecordError(kAccessDenied);
    return std::nullopt;
  }
  return target;
}

}  // namespace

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
  return S_ISREG(st.st_mode) && st.st_uid == EffectiveUser() && Writable(st);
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
    unsweptWrites_[handle] = std::move(path);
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
  // A file changed in place may have replacements a killed run left beside it: they go at its
  // first change, as they do when the file is replaced, or a run that only ever changes it in
  // place would leave them there for good. Naming one changes its directory: one that has not
  // changed since the file did (by a run that swept it at that change) is not listed.
  if (const auto unswept = unsweptWrites_.find(handle); unswept != unsweptWrites_.end()) {
    const std::string directory = DirectoryOf(unswept->second);
    const auto opened = timesAtOpen_.find(handle);
    struct stat st;
    const bool unchanged =
        opened != timesAtOpen_.end() && StatPath(directory, st) &&
        std::pair<std::int64_t, std::int64_t>(st.st_mtim.tv_sec, st.st_mtim.tv_nsec) <
            std::pair(opened->second.changed.seconds, opened->second.changed.nanoseconds);
    if (!unchanged)
      RemoveAbandonedReplacements(names_, directory, LastComponent(unswept->second));
    unsweptWrites_.erase(unswept);
  }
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

namespace {

FileVersion VersionFrom(const struct stat& st) {
  return FileVersion{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::int64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_ctim.tv_sec),
                     static_cast<std::int64_t>(st.st_ctim.tv_nsec)};
}

}  // namespace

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
  unsweptWrites_.erase(handle);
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
    if (instant == static_cast<time_t>(-1)) {
      RecordError(kAccessDenied);
      return false;
    }
    when.tv_sec = instant;
    // Marked where both seconds from the instant on pack to the stamp in this zone, so that a
    // later run can tell a file of either second to be of this date without converting.
    if (PackedLocalTime(instant) == stamp && PackedLocalTime(instant + 1) == stamp)
      when.tv_nsec = static_cast<long>(StampMark(stamp, instant));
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
  if (!zoneKey_) {
    // As the C library finds the zone: TZ unset means the system's file, an empty TZ means
    // UTC, and a TZ that names no file is a rule written out in full, which the text alone
    // tells. The zone file counts by what it is: device, number, size and time of change.
    const char* tz = ::getenv("TZ");
    std::uint64_t key = Mix(0, tz != nullptr ? 1 : 0);
    std::string file = "/etc/localtime";
    if (tz != nullptr) {
      std::string_view name = tz;
      for (const char c : name)
        key = Mix(key, static_cast<unsigned char>(c));
      if (name.starts_with(':'))
        name.remove_prefix(1);
      const char* zoneDirectory = ::getenv("TZDIR");
      if (name.empty())
        file = tz[0] == ':' ? file : std::string{};
      else if (name.starts_with('/'))
        file = std::string(name);
      else
        file = std::string(zoneDirectory != nullptr && zoneDirectory[0] != '\0'
                               ? zoneDirectory
                               : "/usr/share/zoneinfo") +
               "/" + std::string(name);
    }
    struct stat st {};
    if (!file.empty() && StatPath(file, st)) {
      key = Mix(key, static_cast<std::uint64_t>(st.st_dev));
      key = Mix(key, static_cast<std::uint64_t>(st.st_ino));
      key = Mix(key, static_cast<std::uint64_t>(st.st_size));
      key = Mix(key, static_cast<std::uint64_t>(st.st_mtim.tv_sec));
      key = Mix(key, static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
    }
    zoneKey_ = key;
  }
  return *zoneKey_;
}

// The checks of Open on the file's status and the system's leave to open it, without the
// opening: the name as written first, for writing never through a symbolic link.
std::optional<std::string> PosixFiles::OpenableAs(std::string_view name, OpenMode mode) {
  const bool forWriting = mode == OpenMode::ReadWrite;
  ResolvedName target = Lookup(name, names_);
  struct stat st = target.entry;
  if (!target.exists || (!forWriting && S_ISLNK(st.st_mode) && !StatPath(target.path, st)))
    return std::nullopt;
  if (!S_ISREG(st.st_mode) || (forWriting && !OwnWritable(st)) ||
      ::faccessat(AT_FDCWD, target.path.c_str(), forWriting ? R_OK | W_OK : R_OK, AT_EACCESS) != 0)
    return std::nullopt;
  return std::move(target.path);
}

std::optional<FileAttributes> PosixFiles::Attributes(std::string_view name) {
  const ResolvedName target = Lookup(name, names_);
  struct stat st = target.entry;
  if (!target.exists || (S_ISLNK(st.st_mode) && !StatPath(target.path, st)))
    return std::nullopt;
  const bool directory = S_ISDIR(st.st_mode);
  if (!directory && !S_ISREG(st.st_mode))
    return std::nullopt;
  FileAttributes attributes;
  attributes.directory = directory;
  attributes.readOnly = !Writable(st);
  return attributes;
}

std::optional<std::string> PosixFiles::FoundName(std::string_view name) {
  ResolvedName target = Lookup(name, names_);
  if (!target.exists)
    return std::nullopt;
  return std::move(target.path);
}

OwnFile PosixFiles::OwnFileStatus(std::string_view name) {
  const ResolvedName target = Lookup(name, names_);
  if (!target.exists)
    return OwnFile::Missing;
  return OwnStatus(target.path, target.entry);
}

std::optional<std::string> PosixFiles::FoundOwnName(std::string_view name) {
  std::string path(name);
  struct stat st;
  if (StatEntry(path, st))
    return path;
  const std::size_t start = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  for (const bool capitals : {true, false}) {
    std::string variant = path;
    for (std::size_t i = start; i < variant.size(); ++i)
      variant[i] = capitals ? UpperLetter(variant[i]) : LowerLetter(variant[i]);
    if (variant != path && StatEntry(variant, st))
      return variant;
  }
  names_.ownNamesAbsent.insert(std::move(path));
  return std::nullopt;
}

OwnFile PosixFiles::OwnFileStatusAsWritten(std::string_view name) {
  const std::string path(name);
  struct stat st;
  if (!StatEntry(path, st))
    return OwnFile::Missing;
  return OwnStatus(path, st);
}

OwnFile PosixFiles::OwnStatus(const std::string& path, const struct stat& entry) {
  return OwnWritable(entry) && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0
             ? OwnFile::Usable
             : OwnFile::Unusable;
}

bool PosixFiles::CanCreateIn(std::string_view directory) {
  if (directory.empty())
    return IsDirectory(".") && ::faccessat(AT_FDCWD, ".", W_OK | X_OK, AT_EACCESS) == 0;
  const ResolvedName target = Lookup(directory, names_);
  const bool isDirectory =
      target.exists &&
      (S_ISLNK(target.entry.st_mode) ? IsDirectory(target.path) : S_ISDIR(target.entry.st_mode));
  return isDirectory && ::faccessat(AT_FDCWD, target.path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool PosixFiles::CreateDirectories(std::string_view name) {
  const std::string path(name);
  if (!path.empty() && IsDirectory(path))
    return true;  // one call where the whole way is there, as it is but the first time
  std::size_t end = 0;
  do {
    end = path.find('/', end + 1);
    const std::string part = path.substr(0, end);
    if (part.empty() || part.back() == '/')
      continue;  // the root, or a doubled "/"
    if (Retry([&] { return ::mkdir(part.c_str(), 0700); }) == 0) {
      NoteEntry(names_, part, true);
    } else if (errno != EEXIST) {
      RecordError(CodeOf(errno, kAccessDenied));
      return false;
    }
  } while (end != std::string::npos);
  if (!IsDirectory(path)) {
    RecordError(kPathNotFound);
    return false;
  }
  return true;
}

std::optional<std::vector<std::string>> PosixFiles::ListDirectory(std::string_view name,
                                                                  std::size_t limit) {
  const std::string path = name.empty() ? "." : Lookup(name, names_).path;
  std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
  if (!dir)
    return std::nullopt;
  // However many entries the directory holds, no more than limit names are kept at a time.
  std::set<std::string, std::less<>> kept;
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view found = entry->d_name;
    if (found == "." || found == ".." || limit == 0)
      continue;
    if (kept.size() == limit && found >= *kept.rbegin())
      continue;
    kept.emplace(found);
    if (kept.size() > limit)
      kept.erase(std::prev(kept.end()));
  }
  if (errno != 0)
    return std::nullopt;  // a listing cut short is no listing
  return std::vector<std::string>(kept.begin(), kept.end());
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

Files::Handle PosixFiles::CreateReplacement(std::string_view name) {
  const ResolvedName target = Lookup(name, names_);
  const std::string& path = target.path;
  // The entry itself: a symbolic link under the name is refused, never followed.
  const struct stat& st = target.entry;
  const bool exists = target.exists;
  if (exists) {
    if (!OwnWritable(st)) {
      RecordError(kAccessDenied);
      return kNoHandle;
    }
  } else if (target.error != ENOENT || !target.directoriesFound) {
    RecordError(NameCode(target.error, target));
    return kNoHandle;
  }

  Replacement replacement;
  replacement.name = std::string(name);
  replacement.path = path;
  replacement.directory = DirectoryOf(path);
  replacement.replacesFile = exists;
  const std::string base = LastComponent(path);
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
  if (exists)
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
  if (replacement.kind == ReplacementKind::InPlace) {
    replacements_.erase(it);
    return true;
  }
  // The name looked up when the replacement was made serves again when it is the same.
  const ResolvedName target =
      name == replacement.name ? ResolvedName{replacement.path, true} : Lookup(name, names_);
  const std::string path = name == replacement.name ? replacement.path : target.path;
  if (DirectoryOf(path) != replacement.directory) {
    RecordError(kAccessDenied);
    return false;
  }
  // An unnamed file is given the name at once where nothing had it: the system refuses the
  // name when anything has it now, so nothing is looked at first.
  if (replacement.kind == ReplacementKind::Unnamed && !replacement.replacesFile &&
      NameUnnamedFile(handle, path)) {
    NoteEntry(names_, path, true);
    replacements_.erase(it);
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

  if (replacement.kind == ReplacementKind::Unnamed) {
    // The file is named only for the moment before the rename, which puts it in place of
    // the old one.
    bool named = false;
    std::string tempPath;
    for (int attempt = 0; attempt < 100 && !named; ++attempt) {
      tempPath = TemporaryName(replacement.directory, LastComponent(path), replacementSerial_);
      named = NameUnnamedFile(handle, tempPath);
      if (!named && errno != EEXIST)
        break;
    }
    if (!named) {
      RecordError(NameCode(errno, target));
      return false;
    }
    if (Retry([&] { return ::rename(tempPath.c_str(), path.c_str()); }) != 0) {
      const int error = errno;
      ::unlink(tempPath.c_str());
      RecordError(NameCode(error, target));
      return false;
    }
  } else if (Retry([&] { return ::rename(replacement.tempPath.c_str(), path.c_str()); }) != 0) {
    RecordError(NameCode(errno, target));
    return false;
  }
  if (!exists)
    NoteEntry(names_, path, true);
  replacements_.erase(it);
  return true;
}

}  // namespace mottario::platform
