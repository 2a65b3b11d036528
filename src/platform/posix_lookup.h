// What the POSIX file services share among their parts: the DOS code of a system error, the
// status of a name, and the lookup of names without regard to case with the listings it
// keeps. For the platform's own file services alone.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/posix_files.h"

namespace mottario::platform::posix {

using NameCache = PosixFiles::NameCache;

// The DOS code closest to a POSIX error; fallback where DOS has no better word for it.
int CodeOf(int error, int fallback);

// The version of a file from its status.
FileVersion VersionFrom(const struct stat& st);
// Whether the file has a write permission bit for anyone.
bool Writable(const struct stat& st);
// The status of what the name leads to, through a symbolic link.
bool StatPath(const std::string& path, struct stat& st);
// The status of the entry itself: a symbolic link is not followed.
bool StatEntry(const std::string& path, struct stat& st);
bool IsDirectory(const std::string& path);

// The directory part of a path ("." for a bare name) and its last component.
std::string DirectoryOf(const std::string& path);
std::string LastComponent(const std::string& path);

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

// The name as written is tried first. Where it is missing but its directories exist as
// written (one call tells), only its last component is matched. Otherwise the directories on
// the way of an absolute name are looked up once: the longest part of the name already
// matched (while it is still a directory) is taken from the matched directories, and every
// directory part matched by a listing is added to them. missingAsWritten: the system's reason
// why the name as written has no entry, when the caller already knows it.
ResolvedName Lookup(std::string_view name, NameCache& cache,
                    std::optional<int> missingAsWritten = std::nullopt);

// The code of a failed call on a name: a missing directory on the way is "path not found".
int NameCode(int error, const ResolvedName& name);

// The regular file a name leads to, as the lookup finds it (through a symbolic link).
// With forWriting the file must also be writable: the read-only attribute holds for every
// user, so root is refused here, not by the system. On failure the code is recorded in files
// and nothing is returned; a directory, FIFO or device is no file and is not opened from here
// (Open's first try, on the name as written, opens it without waiting and closes it at once).
// missingAsWritten: as for Lookup.
std::optional<ResolvedName> FindFile(FileService& files, NameCache& cache, std::string_view name,
                                     bool forWriting,
                                     std::optional<int> missingAsWritten = std::nullopt);

// The name with its ASCII letters in lower case: names that are the same without regard to case
// have the same form.
std::string FoldedName(std::string_view name);

// Calls visit with every name in the directory ("" for the current one, else ending in a
// slash) that begins with prefix without regard to case: from its kept listing, or from the
// system, keeping what it lists when it is read to the end and fits in the bound. From a kept
// listing only those names are visited; a listing of the system visits every name, for visit
// to tell. False when the directory cannot be listed.
class NameVisitor {
 public:
  virtual void Take(std::string_view name) = 0;

 protected:
  ~NameVisitor() = default;
};
bool VisitNames(NameCache& cache, const std::string& directory, std::string_view prefix,
                NameVisitor& visitor);
template <typename Call>
bool VisitNames(NameCache& cache, const std::string& directory, std::string_view prefix,
                Call call) {
  struct Adapter final : NameVisitor {
    explicit Adapter(Call& c) : call(c) {}
    void Take(std::string_view name) override { call(name); }
    Call& call;
  } adapter(call);
  return VisitNames(cache, directory, prefix, static_cast<NameVisitor&>(adapter));
}

// Drops every kept listing and match: something on the way was renamed or removed meanwhile.
void ForgetNames(NameCache& cache);
// Writes into the kept listings of its directory (under every name it was listed by) that
// the entry at path is there now, or is gone.
void NoteEntry(NameCache& cache, std::string_view path, bool present);

}  // namespace mottario::platform::posix
