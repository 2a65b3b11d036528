// DOS-style file services: handles, packed date and time, read-only attribute, names matched
// without regard to case, and one pending error code that stays until it is fetched. The
// service comes in parts (handles, names, replacements, locks, stamps), so that an operation's
// parameters say which of them it may use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mottario::platform {

// Error codes as DOS and its runtime numbered them.
namespace fileerror {
inline constexpr int kNone = 0;
inline constexpr int kInvalidFunction = 1;  // an operation this file service does not offer
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kSeekError = 25;
inline constexpr int kLockViolation = 33;
inline constexpr int kReadFault = 100;   // a record read that came up short
inline constexpr int kWriteFault = 101;  // a write that came up short
inline constexpr int kNotOpen = 103;
}  // namespace fileerror

enum class OpenMode { Read, ReadWrite };
enum class SeekFrom { Start, Current };

// One version of a file: the file itself (device and number), its length and its time of last
// change of status, which every write, renaming, change of date or of permissions moves on and
// no one can set back. Two versions are equal only when nothing was done to the file between
// them (or within one tick of a file system whose clock for it is coarse). Its time of last
// change of content, which anyone may set, comes with it for a record that keeps it; it takes
// no part in the comparison, since every change of it moves the time of change of status too.
struct FileVersion {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  std::int64_t size = 0;
  std::int64_t changedSeconds = 0;
  std::int64_t changedNanoseconds = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  bool operator==(const FileVersion& other) const {
    return device == other.device && number == other.number && size == other.size &&
           changedSeconds == other.changedSeconds && changedNanoseconds == other.changedNanoseconds;
  }
};

// What a name leads to, a symbolic link followed: a directory or a file, whether it may be
// written, and its version where the service can tell it (what a run keeps to tell later
// whether the file has changed, from the one look that gives the attributes).
struct FileAttributes {
  bool directory = false;
  bool readOnly = false;
  std::optional<FileVersion> version;
};

// What lies under a name where a run is to keep its own file (a usage or an index file):
// nothing at all (not even a symbolic link); a regular file of this user's own, named without
// a symbolic link, that may be written; anything else.
enum class OwnFile { Missing, Usable, Unusable };

// What every part of a file service shares: the type of its handles, which any part takes
// once another part opened them, and one pending error. Each operation that fails records its
// code as the pending error and returns kNoHandle, false, 0 or nothing; none of them looks at
// a code already pending. The parts below derive from it virtually, so that the one object
// that offers several parts keeps one pending error for all of them.
class FileService {
 public:
  using Handle = int;
  static constexpr Handle kNoHandle = -1;

  // The pending error: fetching returns it and clears it.
  int FetchError() {
    const int code = pendingError_;
    pendingError_ = fileerror::kNone;
    return code;
  }
  bool ErrorPending() const { return pendingError_ != fileerror::kNone; }
  void RecordError(int code) { pendingError_ = code; }

 protected:
  FileService() = default;
  ~FileService() = default;
  FileService(const FileService&) = default;
  FileService& operator=(const FileService&) = default;

 private:
  int pendingError_ = fileerror::kNone;
};

// Reading and writing files through handles. Nothing is written through a symbolic link or
// into a file another user owns: opening for writing and creating refuse both
// (kAccessDenied), whoever runs the program.
class FileHandles : public virtual FileService {
 public:
  virtual Handle Open(std::string_view name, OpenMode mode) = 0;
  // Creates the file, or empties it; open for reading and writing.
  virtual Handle Create(std::string_view name) = 0;
  // Bytes read, 0 at the end of the file or on failure.
  virtual std::size_t Read(Handle handle, std::span<std::uint8_t> into) = 0;
  // Reads exactly into.size() bytes; a short read records kReadFault.
  std::size_t ReadRecord(Handle handle, std::span<std::uint8_t> into);
  // Bytes read from the offset on, the handle's position left where it was; 0 at or past the
  // end of the file or on failure. This default seeks there and back.
  virtual std::size_t ReadAt(Handle handle, std::int64_t offset, std::span<std::uint8_t> into);
  // Bytes written; a short write records kWriteFault.
  virtual std::size_t Write(Handle handle, std::span<const std::uint8_t> from) = 0;
  // The new position from the start of the file.
  virtual std::optional<std::int64_t> Seek(Handle handle, std::int64_t offset, SeekFrom from) = 0;
  virtual bool Close(Handle handle) = 0;
  virtual bool Delete(std::string_view name) = 0;
  virtual std::optional<std::int64_t> Size(Handle handle) = 0;
  // A second handle of the same opening of a file: it shares the first one's position and
  // lock, and stays open when the first is closed. Reports through its result alone. This
  // default makes none.
  virtual Handle Duplicate(Handle handle);

 protected:
  ~FileHandles() = default;
};

// Names and folders: what lies under a name, the name an entry is found under, and the
// folders themselves. Unless told otherwise, each reports through its result alone and
// leaves the pending error as it was, like the DOS call for attributes.
class FileNames : public virtual FileService {
 public:
  // Attributes of a name, nothing when there is no such entry (or it is neither a file nor
  // a directory).
  virtual std::optional<FileAttributes> Attributes(std::string_view name) = 0;
  // The name under which an existing entry is found: the name itself when it exists as
  // written, else each component as it lies on disk; nothing when there is no such entry.
  // This default knows only names as written.
  virtual std::optional<std::string> FoundName(std::string_view name);
  // The name under which Open(name, mode) would open a file now, as FoundName gives it;
  // nothing when it would not.
  virtual std::optional<std::string> OpenableAs(std::string_view name, OpenMode mode) = 0;
  // What the name is to a run that keeps its own file under it. This default: a file without
  // the read-only attribute is usable.
  virtual OwnFile OwnFileStatus(std::string_view name);
  // The same for a name the program makes itself and always spells alike (a file of the state
  // folder): looked for as written alone. This default is OwnFileStatus.
  virtual OwnFile OwnFileStatusAsWritten(std::string_view name);
  // Where a file the program names itself after its phrase file (a usage or index file) lies:
  // under the name as written, else with its last component all in capitals or all in small
  // letters, as an old collection's files may be; nothing when in none. A name found in none
  // of them is taken as missing by the service's later lookups too, without looking for it in
  // other cases (no directory is listed for it). This default is FoundName.
  virtual std::optional<std::string> FoundOwnName(std::string_view name);
  // From now on the service takes the name as written alone: where nothing lies under it, it
  // is missing (and is made as written), whatever lies there in another case. For a file the
  // program names itself whose other cases belong to another file. This default knows only
  // names as written anyway.
  virtual void KeepAsWritten(std::string_view name);
  // Whether a regular file (or a symbolic link to one) lies under the name as written, never
  // another case of it: a cheap look for a file the program names itself. This default asks
  // Attributes.
  virtual bool FileAsWritten(std::string_view name);
  // The entries of the name's directory whose last component is the name's own without regard
  // to case (the name itself among them where it exists), each as the name's directory part
  // followed by the entry as the directory holds it, sorted byte by byte. This default knows
  // only the name as written.
  virtual std::vector<std::string> CaseVariants(std::string_view name);
  // Whether this user may make new files in the directory (empty: the current one). This
  // default says yes.
  virtual bool CanCreateIn(std::string_view directory);
  // Whether the name is a directory (through symbolic links) that belongs to this user. This
  // default says yes for any directory.
  virtual bool OwnDirectory(std::string_view name);
  // Creates the directory and every missing directory on the way to it, each open to its
  // owner alone (mode 0700); true when it exists as a directory afterwards. A failure is
  // recorded.
  virtual bool CreateDirectories(std::string_view name);
  // The names of the entries directly in the directory, "." and ".." left out, sorted byte by
  // byte: at most limit of them (the first ones in that order), each as the directory holds
  // it. Nothing when the name is no directory or it cannot be read. This default lists
  // nothing.
  virtual std::optional<std::vector<std::string>> ListDirectory(std::string_view name,
                                                                std::size_t limit);
  // Whether the name is a directory that can be listed, as ListDirectory would list it, told
  // without reading all of it. This default lists it.
  virtual bool CanListDirectory(std::string_view name);
  // Where the entry under the name really is: its absolute path with every symbolic link on
  // the way to it, and the name itself where it is one, followed, and every "." and ".." taken
  // as the file system takes them. Nothing when that cannot be told (nothing lies there, a
  // link leads nowhere). This default cannot tell.
  virtual std::optional<std::string> ResolvedPath(std::string_view name);

 protected:
  ~FileNames() = default;
};

// Writing a whole file in one step. CreateReplacement fails where Create would (a read-only
// file under the name, a missing directory) and otherwise opens, for reading and writing, a
// new file of its own beside the named one; CommitReplacement then puts it in place of the
// named file in one step (refused, like Delete, over a read-only file) and leaves the handle
// open. A replacement closed uncommitted is gone and the named file stays as it was.
// Nothing is put in place of a symbolic link or of a file another user owns (kAccessDenied).
class FileReplacements : public virtual FileService {
 public:
  // Making a replacement first removes those of the same file that a process no longer
  // running left behind (one killed between making its replacement and committing it).
  virtual Handle CreateReplacement(std::string_view name) = 0;
  // This default has nothing to commit.
  virtual bool CommitReplacement(Handle handle, std::string_view name);
  // Removes the replacements of the file open under handle (opened for reading and writing
  // by Open) that processes no longer running left beside it: a file only ever changed in
  // place would otherwise keep them for good. Its directory is listed only when it has
  // changed since the file did when it was opened, as naming a replacement changes it.
  // Reports through nothing: what cannot be removed stays. This default removes nothing.
  virtual void SweepReplacements(Handle handle);

 protected:
  ~FileReplacements() = default;
};

// Locks on open files, against other processes.
class FileLocks : public virtual FileService {
 public:
  // Locks an open file (shared or exclusive), trying again until timeoutMs has passed; a lock
  // that cannot be had records kLockViolation. This default has no locks: kInvalidFunction.
  virtual bool Lock(Handle handle, bool exclusive, int timeoutMs);
  virtual void Unlock(Handle handle);

 protected:
  ~FileLocks() = default;
};

// What tells one state of a file from another: its packed date and time, and its version.
class FileStamps : public virtual FileService {
 public:
  // Date and time of last change, packed: time in the low word, date in the high word.
  virtual std::optional<std::uint32_t> GetStamp(Handle handle) = 0;
  virtual bool SetStamp(Handle handle, std::uint32_t stamp) = 0;
  // True when the open file's date and time are known to pack to stamp without converting
  // them: `dated`, an open handle of a file that SetStamp dated with stamp, vouches for the
  // instants that pack to it. False when that cannot be told so (GetStamp then tells); it
  // reports through its result alone. This default cannot tell.
  virtual bool StampVouchedFor(Handle handle, std::uint32_t stamp, Handle dated);
  // The version of an open file, and of the file under a name (not through a symbolic link,
  // which is no file of a run's own); nothing when it cannot be told. Both report through
  // their result alone. These defaults cannot tell.
  virtual std::optional<FileVersion> Version(Handle handle);
  virtual std::optional<FileVersion> VersionOf(std::string_view name);

 protected:
  ~FileStamps() = default;
};

// A whole file service, every part of it in one object with one pending error: what the host
// hands over. An operation takes the part it uses, or this when it uses several. The
// defaults here are those that take one part's operations to do another's.
class Files : public FileHandles,
              public FileNames,
              public FileReplacements,
              public FileLocks,
              public FileStamps {
 public:
  virtual ~Files() = default;

  // This default opens the file and closes it again.
  std::optional<std::string> OpenableAs(std::string_view name, OpenMode mode) override;
  // This default writes in place: Create, and nothing to commit.
  Handle CreateReplacement(std::string_view name) override;
};

// The one way an operation keeps the pending error out of its business: for the lifetime of
// the scope the code pending before is set aside, whatever the operations inside record is
// dropped at the end, and the code set aside is pending again. Used by the steps a run takes
// with other runs or for itself (the lock, a merge, a position request, the compressed
// file's own reads) so that the run's next fetch finds what the phrase file's reads left.
class ErrorScope {
 public:
  explicit ErrorScope(FileService& files) : files_(files), saved_(files.FetchError()) {}
  ~ErrorScope() {
    files_.FetchError();
    if (saved_ != fileerror::kNone)
      files_.RecordError(saved_);
  }
  ErrorScope(const ErrorScope&) = delete;
  ErrorScope& operator=(const ErrorScope&) = delete;

 private:
  FileService& files_;
  int saved_;
};

// Packed date and time: bits 0-4 seconds / 2, 5-10 minutes, 11-15 hours; then bits 16-20 day,
// 21-24 month, 25-31 years since 1980.
struct DateTime {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
std::uint32_t PackDateTime(const DateTime& when);
DateTime UnpackDateTime(std::uint32_t stamp);

}  // namespace mottario::platform
