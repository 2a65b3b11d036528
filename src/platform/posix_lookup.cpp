#include "platform/posix_lookup.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include "platform/letters.h"
#include "platform/posix_io.h"

namespace mottario::platform::posix {
namespace {

using namespace fileerror;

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

// What one name takes of the bound: its bytes and one for its end.
std::size_t KeptSize(std::string_view name) {
  return name.size() + 1;
}

// Keeps what a listing of the system found (each name followed by a NUL, which no name
// holds), under its key.
void KeepListing(NameCache& cache, const std::string& key, std::string_view names,
                 const struct stat& st) {
  NameCache::Listing& listing = cache.listings[key];
  for (std::size_t start = 0; start < names.size();) {
    const std::size_t end = names.find('\0', start);
    const std::string_view name = names.substr(start, end - start);
    listing.byFolded[FoldedName(name)].emplace_back(name);
    cache.keptBytes += KeptSize(name);
    start = end + 1;
  }
  listing.device = static_cast<std::uint64_t>(st.st_dev);
  listing.inode = static_cast<std::uint64_t>(st.st_ino);
}

// Lists the directory from the system, keeping its names when it is read to the end and they
// fit in the bound.
bool ListFromSystem(NameCache& cache, const std::string& key, const std::string& directory,
                    NameVisitor& visitor) {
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
    visitor.Take(found);
    keep = keep && cache.keptBytes + names.size() + KeptSize(found) <= cache.keptBound;
    if (keep) {
      names += found;
      names += '\0';
    }
  }
  struct stat st;
  keep = keep && errno == 0 && Retry([&] { return ::fstat(dirfd(dir.get()), &st); }) == 0;
  // What is kept is taken once the listing's own buffer has been given back, so that it
  // leaves no gap in the heap for the buffers a run takes later.
  dir.reset();
  if (keep)
    KeepListing(cache, key, names, st);
  return true;
}

void ForgetListing(NameCache& cache, const std::string& directory) {
  if (const auto kept = cache.listings.find(ListingKey(directory)); kept != cache.listings.end()) {
    for (const auto& [folded, names] : kept->second.byFolded)
      cache.keptBytes -= names.size() * KeptSize(folded);
    cache.listings.erase(kept);
  }
}

// The device and number of the directory a kept listing's key names; nothing when it cannot
// be told.
std::optional<std::pair<std::uint64_t, std::uint64_t>> ListedDirectory(NameCache& cache,
                                                                       const std::string& key) {
  if (const auto kept = cache.listings.find(key); kept != cache.listings.end())
    return std::pair(kept->second.device, kept->second.inode);
  struct stat st;
  if (Retry([&] { return ::stat(key.empty() ? "." : key.c_str(), &st); }) != 0)
    return std::nullopt;
  return std::pair(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
}

// Adds the name to a kept listing, or takes it out.
void NoteInListing(NameCache& cache, NameCache::Listing& listing, std::string_view name,
                   bool present) {
  const std::string folded = FoldedName(name);
  auto same = listing.byFolded.find(folded);
  if (same == listing.byFolded.end()) {
    if (!present)
      return;
    same = listing.byFolded.emplace(folded, std::vector<std::string>{}).first;
  }
  std::vector<std::string>& names = same->second;
  const auto at = std::find(names.begin(), names.end(), name);
  if (present && at == names.end()) {
    names.emplace_back(name);
    cache.keptBytes += KeptSize(name);
  } else if (!present && at != names.end()) {
    names.erase(at);
    cache.keptBytes -= KeptSize(name);
    if (names.empty())
      listing.byFolded.erase(same);
  }
}

// The entry of the directory that matches the component without regard to case; of several,
// the first in byte order, so the choice never depends on the listing. A kept listing finds
// them by their form in lower case.
std::optional<std::string> MatchIgnoringCase(NameCache& cache, const std::string& directory,
                                             std::string_view component) {
  std::optional<std::string> best;
  const auto take = [&](std::string_view found) {
    if (SameIgnoringCase(found, component) && (!best || found < *best))
      best = std::string(found);
  };
  const auto kept = cache.listings.find(ListingKey(directory));
  if (kept == cache.listings.end()) {
    VisitNames(cache, directory, component, take);
    return best;
  }
  if (const auto same = kept->second.byFolded.find(FoldedName(component));
      same != kept->second.byFolded.end()) {
    for (const std::string& found : same->second)
      take(found);
  }
  return best;
}

// The entry at path, looked at once.
void LookAt(ResolvedName& out) {
  out.exists = StatEntry(out.path, out.entry);
  out.error = out.exists ? 0 : errno;
}

// One lookup, component by component.
struct Walk {
  std::string_view name;
  NameCache& cache;
  ResolvedName out;
  int errorAsWritten = 0;  // why the name as written has no entry
  bool listed = false;     // some directory on the way was matched by a listing
};

// The longest directory part of an absolute name already matched, while it is still a
// directory: where the walk goes on from (0 when none is).
std::size_t MatchedPart(Walk& walk, std::size_t lastSlash) {
  const std::string_view name = walk.name;
  for (std::size_t slash = lastSlash; slash != std::string_view::npos && slash > 0;
       slash = name.rfind('/', slash - 1)) {
    const auto known = walk.cache.matchedDirectories.find(name.substr(0, slash + 1));
    if (known == walk.cache.matchedDirectories.end())
      continue;
    if (!IsDirectory(known->second)) {
      ForgetNames(walk.cache);  // renamed or removed meanwhile: every name is looked up again
      return 0;
    }
    walk.out.path = known->second;
    walk.listed = true;
    return slash + 1;
  }
  return 0;
}

// Where the walk starts: past the directories of the name when they exist as written, else
// past those already matched, else at the first component.
std::size_t KnownPart(Walk& walk) {
  const std::size_t lastSlash = walk.name.rfind('/');
  if (lastSlash == std::string_view::npos)
    return 0;  // a bare name: in the current directory
  const std::string directory(walk.name.substr(0, lastSlash + 1));
  if (walk.cache.listings.count(ListingKey(directory)) != 0 || IsDirectory(directory)) {
    walk.out.path = directory;
    return lastSlash + 1;
  }
  return walk.name.starts_with('/') ? MatchedPart(walk, lastSlash) : 0;
}

// A component taken as written: "", "." or "..", or any below a missing directory.
void PassComponent(Walk& walk, std::string_view component, bool last) {
  ResolvedName& out = walk.out;
  out.path += component;
  if (last && !out.directoriesFound)
    out.error = ENOENT;
  else if (last && out.path != walk.name)
    LookAt(out);
}

// The entry a kept listing's match leads to; a name gone since is looked for in a new listing.
void LookAtMatch(Walk& walk, const std::string& directory, std::string_view component) {
  ResolvedName& out = walk.out;
  LookAt(out);
  if (out.exists || out.error != ENOENT)
    return;
  ForgetListing(walk.cache, directory);
  const std::optional<std::string> match = MatchIgnoringCase(walk.cache, directory, component);
  out.path = directory + (match ? *match : std::string(component));
  if (match)
    LookAt(out);
  else
    out.error = ENOENT;
}

// A component looked for as written, else without regard to case.
void FindComponent(Walk& walk, std::string_view component, bool last) {
  ResolvedName& out = walk.out;
  ResolvedName exact;
  exact.path = out.path + std::string(component);
  if (exact.path == walk.name)
    exact.error = walk.errorAsWritten;  // looked at already
  else
    LookAt(exact);
  const std::optional<std::string> match =
      exact.exists ? std::nullopt : MatchIgnoringCase(walk.cache, out.path, component);
  if (!match) {
    out.path = std::move(exact.path);
    if (last) {
      out.exists = exact.exists;
      out.entry = exact.entry;
      out.error = exact.error;
    } else if (!exact.exists) {
      out.directoriesFound = false;
    }
    return;
  }
  const std::string directory = out.path;
  out.path += *match;
  walk.listed = true;
  if (last)
    LookAtMatch(walk, directory, component);
}

void WalkComponents(Walk& walk, std::size_t start) {
  const std::string_view name = walk.name;
  for (;;) {
    const std::size_t slash = name.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view component = name.substr(start, (last ? name.size() : slash) - start);
    if (component.empty() || component == "." || component == ".." || !walk.out.directoriesFound)
      PassComponent(walk, component, last);
    else
      FindComponent(walk, component, last);
    if (last)
      return;
    walk.out.path += '/';
    start = slash + 1;
    if (walk.listed && walk.out.directoriesFound && name.starts_with('/'))
      walk.cache.matchedDirectories.emplace(std::string(name.substr(0, start)), walk.out.path);
  }
}

}  // namespace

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

FileVersion VersionFrom(const struct stat& st) {
  return FileVersion{
      static_cast<std::uint64_t>(st.st_dev),         static_cast<std::uint64_t>(st.st_ino),
      static_cast<std::int64_t>(st.st_size),         static_cast<std::int64_t>(st.st_ctim.tv_sec),
      static_cast<std::int64_t>(st.st_ctim.tv_nsec), static_cast<std::int64_t>(st.st_mtim.tv_sec),
      static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

bool Writable(const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

bool StatPath(const std::string& path, struct stat& st) {
  return Retry([&] { return ::stat(path.c_str(), &st); }) == 0;
}

bool StatEntry(const std::string& path, struct stat& st) {
  return Retry([&] { return ::lstat(path.c_str(), &st); }) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return StatPath(path, st) && S_ISDIR(st.st_mode);
}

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

std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    c = LowerLetter(c);
  return folded;
}

bool VisitNames(NameCache& cache, const std::string& directory, std::string_view prefix,
                NameVisitor& visitor) {
  const std::string key = ListingKey(directory);
  const auto kept = cache.listings.find(key);
  if (kept == cache.listings.end())
    return ListFromSystem(cache, key, directory, visitor);
  const std::string folded = FoldedName(prefix);
  const auto& byFolded = kept->second.byFolded;
  for (auto at = byFolded.lower_bound(folded);
       at != byFolded.end() && std::string_view(at->first).starts_with(folded); ++at) {
    for (const std::string& name : at->second)
      visitor.Take(name);
  }
  return true;
}

void ForgetNames(NameCache& cache) {
  cache.matchedDirectories.clear();
  cache.listings.clear();
  cache.keptBytes = 0;
}

void NoteEntry(NameCache& cache, std::string_view path, bool present) {
  if (cache.listings.empty())
    return;
  const std::size_t slash = path.rfind('/');
  const std::string_view directory =
      slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
  const std::string_view name = path.substr(directory.size());
  if (name.empty() || name == "." || name == "..")
    return;
  const auto which = ListedDirectory(cache, ListingKey(directory));
  if (!which) {
    ForgetNames(cache);  // which directory it was cannot be told
    return;
  }
  for (auto& [key, listing] : cache.listings) {
    if (listing.device == which->first && listing.inode == which->second)
      NoteInListing(cache, listing, name, present);
  }
}

ResolvedName Lookup(std::string_view name, NameCache& cache, std::optional<int> missingAsWritten) {
  Walk walk{name, cache, ResolvedName{}};
  walk.out.path = std::string(name);
  if (missingAsWritten) {
    walk.out.error = *missingAsWritten;
  } else {
    LookAt(walk.out);
    if (walk.out.exists)
      return walk.out;
  }
  walk.errorAsWritten = walk.out.error;
  // One of the program's own files, looked for in the forms it may have already.
  if (walk.errorAsWritten == ENOENT && cache.ownNamesAbsent.count(name) != 0)
    return walk.out;
  walk.out.path.clear();
  WalkComponents(walk, KnownPart(walk));
  return walk.out;
}

int NameCode(int error, const ResolvedName& name) {
  if (error == ENOENT && !name.directoriesFound)
    return kPathNotFound;
  return CodeOf(error, kAccessDenied);
}

std::optional<ResolvedName> FindFile(FileService& files, NameCache& cache, std::string_view name,
                                     bool forWriting, std::optional<int> missingAsWritten) {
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

}  // namespace mottario::platform::posix
