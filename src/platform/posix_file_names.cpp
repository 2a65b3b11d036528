// The names of the POSIX file services: what lies under a name, the name an entry is found
// under, and folders.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/letters.h"
#include "platform/posix_files.h"
#include "platform/posix_io.h"
#include "platform/posix_lookup.h"

namespace mottario::platform {
namespace {

using namespace fileerror;
using namespace posix;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

struct MemoryFreer {
  void operator()(char* text) const { std::free(text); }
};

// Where the system says the name really is, every link followed; nothing where it cannot.
std::optional<std::string> RealPath(const std::string& path) {
  const std::unique_ptr<char, MemoryFreer> real(::realpath(path.c_str(), nullptr));
  if (!real)
    return std::nullopt;
  return std::string(real.get());
}

// Whether the effective user may do what mode asks (R_OK, W_OK, X_OK) with path.
bool Allowed(const std::string& path, int mode) {
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace

// The checks of Open on the file's status and the system's leave to open it, without the
// opening: the name as written first, for writing never through a symbolic link.
std::optional<std::string> PosixFiles::OpenableAs(std::string_view name, OpenMode mode) {
  const bool forWriting = mode == OpenMode::ReadWrite;
  ResolvedName target = Lookup(name, names_);
  struct stat st = target.entry;
  if (!target.exists || (!forWriting && S_ISLNK(st.st_mode) && !StatPath(target.path, st)))
    return std::nullopt;
  if (!S_ISREG(st.st_mode) || (forWriting && !OwnWritable(st)) ||
      !Allowed(target.path, forWriting ? R_OK | W_OK : R_OK))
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
  attributes.version = VersionFrom(st);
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
  return OwnWritable(entry) && Allowed(path, W_OK) ? OwnFile::Usable : OwnFile::Unusable;
}

void PosixFiles::KeepAsWritten(std::string_view name) {
  names_.ownNamesAbsent.emplace(name);
}

bool PosixFiles::FileAsWritten(std::string_view name) {
  struct stat st;
  return StatPath(std::string(name), st) && S_ISREG(st.st_mode);
}

std::vector<std::string> PosixFiles::CaseVariants(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  const std::string directory(name.substr(0, slash == std::string_view::npos ? 0 : slash + 1));
  const std::string_view component = name.substr(directory.size());
  std::vector<std::string> variants;
  // A kept listing of the directory answers at once; else it is listed once and kept.
  VisitNames(names_, directory, component, [&](std::string_view found) {
    if (SameIgnoringCase(found, component))
      variants.push_back(directory + std::string(found));
  });
  std::sort(variants.begin(), variants.end());
  return variants;
}

bool PosixFiles::CanCreateIn(std::string_view directory) {
  if (directory.empty())
    return IsDirectory(".") && Allowed(".", W_OK | X_OK);
  const ResolvedName target = Lookup(directory, names_);
  const bool isDirectory =
      target.exists &&
      (S_ISLNK(target.entry.st_mode) ? IsDirectory(target.path) : S_ISDIR(target.entry.st_mode));
  return isDirectory && Allowed(target.path, W_OK | X_OK);
}

bool PosixFiles::OwnDirectory(std::string_view name) {
  struct stat st;
  return StatPath(std::string(name), st) && S_ISDIR(st.st_mode) && st.st_uid == EffectiveUser();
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

bool PosixFiles::CanListDirectory(std::string_view name) {
  const std::string path = name.empty() ? "." : Lookup(name, names_).path;
  std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
  if (!dir)
    return false;
  // One read of its entries tells that it can be read.
  errno = 0;
  return readdir(dir.get()) != nullptr || errno == 0;
}

std::optional<std::vector<std::string>> PosixFiles::ListDirectory(std::string_view name,
                                                                  std::size_t limit) {
  const std::string path = name.empty() ? "." : Lookup(name, names_).path;
  std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
  if (!dir)
    return std::nullopt;
  // However many entries the directory holds, no more than twice limit names are kept at a
  // time: past that, the first limit of them in byte order stay.
  std::vector<std::string> kept;
  const auto keepFirst = [&kept, limit] {
    std::nth_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(limit), kept.end());
    kept.resize(limit);
  };
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view found = entry->d_name;
    if (found == "." || found == ".." || limit == 0)
      continue;
    kept.emplace_back(found);
    if (kept.size() > 2 * limit)
      keepFirst();
  }
  if (errno != 0)
    return std::nullopt;  // a listing cut short is no listing
  std::sort(kept.begin(), kept.end());
  if (kept.size() > limit)
    kept.resize(limit);
  return kept;
}

std::optional<std::string> PosixFiles::ResolvedPath(std::string_view name) {
  const std::string path(name);
  if (const auto kept = resolvedDirectories_.find(path); kept != resolvedDirectories_.end())
    return kept->second;
  const std::size_t slash = path.rfind('/');
  const std::string component = slash == std::string::npos ? path : path.substr(slash + 1);
  struct stat st;
  // A last component that is a link, "." or "..", or none at all, is the system's to resolve.
  if (component.empty() || component == "." || component == ".." || !StatEntry(path, st) ||
      S_ISLNK(st.st_mode))
    return RealPath(path);
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
  if (directory.empty())
    directory = "/";
  const std::optional<std::string> folder = ResolvedPath(directory);
  if (!folder)
    return std::nullopt;
  // A relative name's resolution depends on the current directory: only absolute ones are kept.
  if (directory.starts_with('/'))
    resolvedDirectories_.emplace(directory, *folder);
  return (*folder == "/" ? std::string() : *folder) + "/" + component;
}

}  // namespace mottario::platform
