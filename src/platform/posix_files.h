// The DOS-style file services over POSIX calls, every part of them in one object. Handles are
// file descriptors; only the ones this object opened are accepted, and those still open are
// closed when it goes. The parts are written in files of their own, named below; the lookup
// without regard to case that they share is in posix_lookup.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"

struct stat;

namespace mottario::platform {

class PosixFiles : public Files {
 public:
  PosixFiles() = default;
  // A service that keeps no more than that many bytes of names in its listings (the default
  // holds the largest folder a run reads).
  explicit PosixFiles(std::size_t keptNamesBound) { names_.keptBound = keptNamesBound; }
  ~PosixFiles() override;
  PosixFiles(const PosixFiles&) = delete;
  PosixFiles& operator=(const PosixFiles&) = delete;

  // Handles (posix_files.cpp).
  Handle Open(std::string_view name, OpenMode mode) override;
  Handle Create(std::string_view name) override;
  std::size_t Read(Handle handle, std::span<std::uint8_t> into) override;
  std::size_t ReadAt(Handle handle, std::int64_t offset, std::span<std::uint8_t> into) override;
  std::size_t Write(Handle handle, std::span<const std::uint8_t> from) override;
  std::optional<std::int64_t> Seek(Handle handle, std::int64_t offset, SeekFrom from) override;
  bool Close(Handle handle) override;
  bool Delete(std::string_view name) override;
  std::optional<std::int64_t> Size(Handle handle) override;
  Handle Duplicate(Handle handle) override;

  // Names (posix_file_names.cpp).
  std::optional<FileAttributes> Attributes(std::string_view name) override;
  std::optional<std::string> FoundName(std::string_view name) override;
  std::optional<std::string> OpenableAs(std::string_view name, OpenMode mode) override;
  OwnFile OwnFileStatus(std::string_view name) override;
  OwnFile OwnFileStatusAsWritten(std::string_view name) override;
  std::optional<std::string> FoundOwnName(std::string_view name) override;
  void KeepAsWritten(std::string_view name) override;
  bool FileAsWritten(std::string_view name) override;
  std::vector<std::string> CaseVariants(std::string_view name) override;
  bool CanCreateIn(std::string_view directory) override;
  bool OwnDirectory(std::string_view name) override;
  bool CreateDirectories(std::string_view name) override;
  bool CanListDirectory(std::string_view name) override;
  std::optional<std::vector<std::string>> ListDirectory(std::string_view name,
                                                        std::size_t limit) override;
  // A directory's resolution is kept for the life of the service, so that the files of one
  // folder cost one look each at their own entry.
  std::optional<std::string> ResolvedPath(std::string_view name) override;

  // Replacements (posix_replacements.cpp).
  Handle CreateReplacement(std::string_view name) override;
  bool CommitReplacement(Handle handle, std::string_view name) override;
  // The replacements of each file are swept once in the life of the service.
  void SweepReplacements(Handle handle) override;

  // Locks (posix_files.cpp).
  bool Lock(Handle handle, bool exclusive, int timeoutMs) override;
  void Unlock(Handle handle) override;

  // Stamps and versions (posix_stamps.cpp).
  std::optional<std::uint32_t> GetStamp(Handle handle) override;
  bool SetStamp(Handle handle, std::uint32_t stamp) override;
  bool StampVouchedFor(Handle handle, std::uint32_t stamp, Handle dated) override;
  std::optional<FileVersion> Version(Handle handle) override;
  std::optional<FileVersion> VersionOf(std::string_view name) override;

  // What the service keeps of its lookups without regard to case (posix_lookup.cpp tells what
  // it does not see, and why that does no harm).
  struct NameCache {
    // Directory parts of absolute names matched without regard to case, as written (up to and
    // including a slash), and the directories they led to.
    std::map<std::string, std::string, std::less<>> matchedDirectories;
    // A directory's names, and which directory it is.
    struct Listing {
      std::uint64_t device = 0;
      std::uint64_t inode = 0;
      // Each name under its form with ASCII letters in lower case, where a lookup without
      // regard to case finds it at once; the names of one form in no order.
      std::map<std::string, std::vector<std::string>, std::less<>> byFolded;
    };
    // By the directory's path as looked up: "" for the current one, else its components
    // (none of them "." or empty) each followed by a slash.
    std::map<std::string, Listing, std::less<>> listings;
    std::size_t keptBytes = 0;  // what the kept names take, held under keptBound
    // A directory with more names than that is listed at each lookup in it, as if none were
    // kept. It holds a folder of as many entries as a run reads, however long their names.
    std::size_t keptBound = std::size_t{32} * 1024 * 1024;
    // Names of the program's own files found in none of the forms FoundOwnName looks for, or
    // kept as written (KeepAsWritten): looked up again while missing as written, they are
    // taken as missing without a listing.
    std::set<std::string, std::less<>> ownNamesAbsent;
  };

 protected:
  // Replacements are unnamed files where the system offers them; a stand-in for a file system
  // without unnamed files says no, and its replacements are named ones.
  virtual bool UnnamedReplacements() const { return true; }

 private:
  std::size_t ReadAll(Handle handle, std::span<std::uint8_t> into,
                      std::optional<std::int64_t> offset);
  // A replacement not yet committed. An unnamed one (Linux O_TMPFILE) has no entry in any
  // directory until it is committed, so a process killed before then leaves nothing behind; a
  // named one (where the file system has no unnamed files) is removed when it is closed
  // uncommitted; one written in place (where the directory cannot take a new file) has
  // nothing to commit.
  enum class ReplacementKind { Unnamed, Named, InPlace };
  struct Replacement {
    ReplacementKind kind = ReplacementKind::InPlace;
    std::string name;           // the name it was made for, as given
    std::string path;           // where that name led: the file it is to replace
    std::string directory;      // the directory of path; "." for the current one
    std::string tempPath;       // the name of a named replacement
    bool replacesFile = false;  // a file had the name when the replacement was made
  };

  // Puts a replacement that is not written in place where the name is; false, with the
  // failure recorded, when it cannot.
  bool PutInPlace(Handle handle, const Replacement& replacement, std::string_view name);

  // A file's time of last modification.
  struct FileTime {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
  };

  // The user the program runs as, asked of the system once.
  std::uint32_t EffectiveUser();
  // A file a run may write or put a new one in place of: a regular file (a symbolic link is
  // none) under no other name (one hard link: a write would change the file under its other
  // names too), of the user the program runs as, with a write permission bit.
  bool OwnWritable(const struct stat& st);
  // What an existing entry is to a run that keeps its own file there.
  OwnFile OwnStatus(const std::string& path, const struct stat& entry);
  // Whether the handle is one of ours; records kInvalidHandle when it is not.
  bool Known(Handle handle);
  // The status of one of our handles; a failure is recorded.
  bool StatusOf(Handle handle, struct stat& st);
  Handle OpenChecked(const std::string& path, int flags, bool forWriting);
  // error: the system's reason when nothing could be opened, 0 when what was opened was refused.
  Handle OpenAsWritten(const std::string& path, bool forWriting, int& error);
  // Takes a new handle of ours, with the times its file had when it was opened.
  void Adopt(Handle handle, const struct stat& st);
  // What identifies the time zone that dates are converted in: the TZ variable and the zone
  // file it names (or the system's). Worked out once.
  std::uint64_t ZoneKey();
  // The nanoseconds a modification time of `seconds` set by SetStamp for stamp carries: a mark
  // that ties the two together in this time zone, from 1 to 999,999,999.
  std::int64_t StampMark(std::uint32_t stamp, std::int64_t seconds);
  bool Vouches(const FileTime& time, std::uint32_t stamp);

  std::set<Handle> open_;
  std::map<Handle, Replacement> replacements_;
  // The times of each opened file when it was opened: of its last modification, and of its
  // last change of status.
  struct OpenedTimes {
    FileTime modified;
    FileTime changed;
  };
  std::map<Handle, OpenedTimes> timesAtOpen_;
  std::optional<std::uint64_t> zoneKey_;
  // Handles opened for writing by Open, with the paths they lead to.
  std::map<Handle, std::string> writablePaths_;
  // The files whose abandoned replacements SweepReplacements has removed.
  std::set<std::string, std::less<>> sweptFiles_;
  // A name typed in another case than the directories on its way, or one that is missing,
  // would otherwise cost a listing of each of them at every lookup.
  NameCache names_;
  std::optional<std::uint32_t> effectiveUser_;
  // Absolute names of directories on the way to a name given to ResolvedPath, each with where
  // it really is.
  std::map<std::string, std::string, std::less<>> resolvedDirectories_;
  // Whether unnamed files can be given a name (through /proc/self/fd), asked once.
  std::optional<bool> unnamedFilesNamed_;
  // Makes the names of replacements made by this service unique within the process.
  unsigned replacementSerial_ = 0;
};

}  // namespace mottario::platform
