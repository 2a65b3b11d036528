#include "usage/usage_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>

#include "platform/little_endian.h"
#include "usage/phrase_selection.h"

namespace mottario::usage {
namespace {

using platform::Files;

// The bit set plus the margin the run asks to be free in one block before taking it.
constexpr std::size_t kMemoryNeeded = kUsedBitsSize + 10;
constexpr std::size_t kHeaderSize = 16;
// How long a run waits for its turn before it goes on without the lock.
constexpr int kLockWaitMs = 2000;
// How long a run that went on without its turn waits for it once more at its save. The turn
// of a normal run lasts about a millisecond: this is enough for a queue of them to pass, and
// short, since a turn already missed for two seconds is most often held by a run that was
// stopped, which the user's prompt should not wait for twice.
constexpr int kLateLockWaitMs = 250;

using platform::LoadLE32;
using platform::StoreLE32;

using Header = std::array<std::uint8_t, kHeaderSize>;

// One 4-byte field of the usage file's header.
std::uint32_t Field(const Header& header, std::size_t at) {
  return LoadLE32(std::span<const std::uint8_t, 4>(header.data() + at, 4));
}

// The header of the usage file as it is written for the table.
void EncodeHeader(const UsageTable& table, std::span<std::uint8_t, kHeaderSize> into) {
  StoreLE32(into.subspan<0, 4>(), static_cast<std::uint32_t>(table.phraseCount));
  StoreLE32(into.subspan<4, 4>(),
            table.stampWithheld ? 0 : static_cast<std::uint32_t>(table.fileSize));
  StoreLE32(into.subspan<8, 4>(), table.stampWithheld ? 0 : table.fileStamp);
  StoreLE32(into.subspan<12, 4>(), UsedBytes(table));
}

// The whole usage file as it is written: the header, then the bytes of the bit set in use,
// taken where they are rather than copied into one buffer (of up to 64 KB).
struct UsageFileBytes {
  std::span<const std::uint8_t> header;
  std::span<const std::uint8_t> bits;
  std::size_t length = 0;  // header and bytes in use; past the bit set's bytes, zeros

  // Bytes from `at` on, into `into`.
  void CopyOut(std::size_t at, std::span<std::uint8_t> into) const {
    for (std::size_t i = 0; i < into.size(); ++i) {
      const std::size_t from = at + i;
      into[i] = from < header.size()                 ? header[from]
                : from - header.size() < bits.size() ? bits[from - header.size()]
                                                     : std::uint8_t{0};
    }
  }
};

UsageFileBytes DescribeUsageFile(const UsageTable& table, const Header& header) {
  const std::uint16_t usedBytes = UsedBytes(table);
  const auto bits = std::span<const std::uint8_t>(table.usedBits.Bytes());
  return {header, bits.first(std::min<std::size_t>(usedBytes, bits.size())),
          kHeaderSize + usedBytes};
}

// A disk writes a sector whole or not at all, and a run killed while it writes a few bytes
// inside one page has written all of them or none: bytes that all lie in one such block of
// the file can be changed in place as safely as by a replacement.
constexpr std::size_t kWholeWriteBlock = 512;

// A usage file changed in place may have replacements beside it that a run killed before
// committing them left there. They go before the run's first change of the file in place, as
// they go when a replacement of it is made, or a file only ever changed in place would keep
// them for good. The sweep is this step of the save, not a part of the write: whoever
// reshapes the save keeps it before the first write in place (the service sweeps a file once
// a run, so a second call costs nothing).
void SweepBeforeChangingInPlace(platform::FileReplacements& files, Files::Handle handle) {
  files.SweepReplacements(handle);
}

// A normal run's save changes one byte of the usage file, the one that holds its new mark.
// When the file on disk has the length of these bytes and every byte that differs lies in one
// block of kWholeWriteBlock bytes, only those bytes are written, where they are, and the file
// is dated with stamp. This spares the replacement's new file, which a file system may write
// out at once when it takes the old one's place (ext4 does). False, with the file as it was
// or holding no more than a part of those bytes, when it cannot be done so: no such file, a
// read-only one, another length, a failed read or write, or changes in more than one block.
bool UpdateUsageFileInPlace(Files& files, std::string_view name, const UsageFileBytes& bytes,
                            std::uint32_t stamp) {
  const Files::Handle handle = files.Open(name, platform::OpenMode::ReadWrite);
  if (handle == Files::kNoHandle)
    return false;
  bool same = files.Size(handle).value_or(-1) == static_cast<std::int64_t>(bytes.length);
  std::size_t first = bytes.length;
  std::size_t last = 0;
  std::array<std::uint8_t, 4096> chunk;
  std::array<std::uint8_t, 4096> ourChunk;
  for (std::size_t at = 0; same && at < bytes.length;) {
    const std::size_t n = std::min(chunk.size(), bytes.length - at);
    const auto disk = std::span(chunk).first(n);
    const auto ours = std::span(ourChunk).first(n);
    bytes.CopyOut(at, ours);
    same = files.ReadRecord(handle, disk) == n;
    if (same && std::memcmp(disk.data(), ours.data(), n) != 0) {
      const auto from = std::mismatch(disk.begin(), disk.end(), ours.begin()).first;
      const auto to = std::mismatch(disk.rbegin(), disk.rend(), ours.rbegin()).first;
      first = std::min(first, at + static_cast<std::size_t>(from - disk.begin()));
      last = at + n - 1 - static_cast<std::size_t>(to - disk.rbegin());
    }
    at += n;
  }
  bool done = same;
  if (done && first < bytes.length) {
    // Written in one call: the bytes of one block.
    std::array<std::uint8_t, kWholeWriteBlock> block;
    const auto changed = std::span(block).first(std::min(last - first + 1, block.size()));
    bytes.CopyOut(first, changed);
    done = first / kWholeWriteBlock == last / kWholeWriteBlock;
    if (done)
      SweepBeforeChangingInPlace(files, handle);
    done = done &&
           files.Seek(handle, static_cast<std::int64_t>(first), platform::SeekFrom::Start) ==
               static_cast<std::int64_t>(first) &&
           files.Write(handle, changed) == changed.size();
  }
  // After the write, which dates the file itself.
  if (done)
    files.SetStamp(handle, stamp);
  files.Close(handle);
  return done;
}

// Puts these bytes, dated with stamp, in the usage file's place in one step: changed in place
// where that is as safe, else written to a new file beside it, which then takes its place, so
// that a reader, or a run killed at any moment, finds the old file or the new one and never a
// part of either. Nothing is reported: a file that cannot be replaced (a read-only one among
// others), or whose bytes cannot all be written, is left as it was. True when the new bytes
// are in place. Only a run that holds the lock writes.
bool WriteUsageFile(Files& files, std::string_view name, const UsageFileBytes& bytes,
                    std::uint32_t stamp) {
  {
    // Whatever the attempt in place fails at, the error pending before stays the one pending.
    const platform::ErrorScope scope(files);
    if (UpdateUsageFileInPlace(files, name, bytes, stamp))
      return true;
  }
  const Files::Handle handle = files.CreateReplacement(name);
  if (handle == Files::kNoHandle)
    return false;
  bool written = files.Write(handle, bytes.header) == bytes.header.size() &&
                 files.Write(handle, bytes.bits) == bytes.bits.size();
  // Zeros for any bytes in use beyond the bit set's.
  std::array<std::uint8_t, 512> zeros{};
  for (std::size_t at = bytes.header.size() + bytes.bits.size(); written && at < bytes.length;) {
    const std::size_t n = std::min(zeros.size(), bytes.length - at);
    written = files.Write(handle, std::span(zeros).first(n)) == n;
    at += n;
  }
  // After the write, which dates the file itself.
  files.SetStamp(handle, stamp);
  written = written && files.CommitReplacement(handle, name);
  files.Close(handle);
  return written;
}

// Runs of one phrase file take turns from loading the usage table to saving it. The turn is
// an exclusive flock on the phrase file itself, opened for reading on a handle of its own:
// every run of that phrase file opens it, it exists whenever a run gets this far, a read-only
// one can be locked as well, and no lock file appears beside it. The lock belongs to this one
// handle, so the phrase reader's own openings and closings of the file leave it alone: a
// second handle of the reader's opening where the run holds one (the opening then lives on in
// it), else an opening of its own. A run that does not get its turn in time goes on without
// it rather than hang, and asks for it again, more briefly, before it writes anything (waitMs).
// The lock and the merge are the run's own business with other runs: whatever they do, the
// error the run's next fetch finds is the one that was pending before.
void TakeUsageLock(UsageTable& table, Files& files, const UsageFiles& names, int waitMs) {
  if (table.lockHandle != Files::kNoHandle)
    return;
  const platform::ErrorScope scope(files);
  Files::Handle handle = Files::kNoHandle;
  if (names.phraseHandle != Files::kNoHandle)
    handle = files.Duplicate(names.phraseHandle);
  if (handle == Files::kNoHandle)
    handle = files.Open(names.phraseFile, platform::OpenMode::Read);
  if (handle == Files::kNoHandle)
    return;
  if (files.Lock(handle, true, waitMs)) {
    table.lockHandle = handle;
  } else {
    files.Close(handle);
  }
}

void LetGoOfUsageLock(UsageTable& table, Files& files) {
  if (table.lockHandle == Files::kNoHandle)
    return;
  {
    const platform::ErrorScope scope(files);
    files.Unlock(table.lockHandle);
    files.Close(table.lockHandle);
  }
  table.lockHandle = Files::kNoHandle;
}

// The field is 32-bit signed: a larger file reads as the largest size it can hold.
std::int32_t SizeField(std::int64_t size) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(size, 0, std::numeric_limits<std::int32_t>::max()));
}

// The whole usage file, written with the stamp the phrase count and the index were made for.
// The bytes of the bit set in use as the usage file on disk holds them, into `into`, when that
// file describes the phrase file as the table does (the same count, size, date and time, and
// length); false otherwise.
bool ReadMarksOnDisk(const UsageTable& table, platform::FileHandles& files,
                     std::string_view usageFile, std::span<std::uint8_t> into) {
  const std::uint16_t usedBytes = UsedBytes(table);
  const Files::Handle handle = files.Open(usageFile, platform::OpenMode::Read);
  if (handle == Files::kNoHandle)
    return false;
  Header header{};
  const auto field = [&header](std::size_t at) { return Field(header, at); };
  const bool same =
      files.Size(handle).value_or(-1) == static_cast<std::int64_t>(kHeaderSize + usedBytes) &&
      files.ReadRecord(handle, header) == header.size() &&
      field(0) == static_cast<std::uint32_t>(table.phraseCount) &&
      field(4) == static_cast<std::uint32_t>(table.fileSize) && field(8) == table.fileStamp &&
      field(12) == usedBytes && files.ReadRecord(handle, into.first(usedBytes)) == usedBytes;
  files.Close(handle);
  return same;
}

// Whether the bytes hold a mark for every phrase of the count the bit set can mark.
bool EveryMarkSet(std::span<const std::uint8_t> bits, std::int32_t count) {
  const std::int32_t marked = std::min(count, kMaxMarkedPhrases);
  for (std::int32_t r = 0; r < marked; ++r) {
    if ((bits[static_cast<std::size_t>(r / 8)] & (1u << (r % 8))) == 0)
      return false;
  }
  return true;
}

// Other runs may have saved since this one loaded its table: this run went on without its
// turn, and the runs that had it saved meanwhile. When the file on disk still describes the
// phrase file as the table does, the table takes its marks and adds those of this run, so that
// none of either is lost. A new cycle this run began stands where that file is still of the
// cycle this run read, which was full; where it is not full any more another run began a new
// cycle too, and this run's marks join that one. Marks of another cycle never mix in. False,
// with the table as it was, when the file cannot be merged with: another phrase count, size,
// date or time, a file that cannot be read whole, or too many marks of this run to tell.
bool TakeMarksOnDisk(UsageTable& table, platform::FileHandles& files, std::string_view usageFile) {
  if (table.ownMarkCount > table.ownMarks.size() || table.phraseCount <= 0)
    return false;
  std::array<std::uint8_t, kUsedBitsSize> disk;
  {
    const platform::ErrorScope scope(files);
    if (!ReadMarksOnDisk(table, files, usageFile, disk))
      return false;
  }
  const std::size_t usedBytes = UsedBytes(table);
  const auto onDisk = std::span<const std::uint8_t>(disk).first(usedBytes);
  if (table.clearedThisRun && EveryMarkSet(onDisk, table.phraseCount))
    return true;
  const auto bits = table.usedBits.Bytes();
  std::copy(onDisk.begin(), onDisk.end(), bits.begin());
  for (std::size_t i = 0; i < table.ownMarkCount; ++i) {
    const std::int32_t r = table.ownMarks[i];
    bits[static_cast<std::size_t>(r / 8)] |= static_cast<std::uint8_t>(1u << (r % 8));
  }
  return true;
}

bool WriteTable(const UsageTable& table, Files& files, std::string_view usageFile) {
  Header header{};
  EncodeHeader(table, header);
  return WriteUsageFile(files, usageFile, DescribeUsageFile(table, header), table.fileStamp);
}

// What lies under the usage file's name as the file service tells it apart: a regular file's
// version, or nothing (no file, or one of another kind).
std::optional<platform::FileVersion> VersionUnderName(platform::FileStamps& files,
                                                      std::string_view usageFile) {
  const platform::ErrorScope scope(files);
  return files.VersionOf(usageFile);
}

void CloseUsageFile(UsageTable& table, platform::FileHandles& files) {
  if (table.usageHandle == Files::kNoHandle)
    return;
  {
    const platform::ErrorScope scope(files);
    files.Close(table.usageHandle);
  }
  table.usageHandle = Files::kNoHandle;
  table.loadedVersion.reset();
}

// The save of a run that has held the lock since its load, when the usage file under the name
// is still the one it loaded, untouched (every other save under the lock waits for it, and a
// save without the lock puts a new file in place), and the table differs from it by this
// run's marks alone: the bytes that hold them are written through the handle the load
// opened, where they lie in one block written whole (kWholeWriteBlock), and the file is dated
// again. False, with nothing or only some of those bytes written, when it cannot be done so:
// the save then reads the file and writes it as any other.
bool SaveOwnMarksInPlace(const UsageTable& table, Files& files, std::string_view usageFile) {
  if (table.usageHandle == Files::kNoHandle || table.lockHandle == Files::kNoHandle ||
      !table.loadedVersion || table.clearedThisRun || table.ownMarkCount > table.ownMarks.size())
    return false;
  Header header{};
  EncodeHeader(table, header);
  const std::size_t usedBytes = UsedBytes(table);
  if (header != table.loadedHeader ||
      table.loadedVersion->size != static_cast<std::int64_t>(kHeaderSize + usedBytes))
    return false;
  const platform::ErrorScope scope(files);
  if (files.VersionOf(usageFile) != table.loadedVersion)
    return false;
  if (table.ownMarkCount == 0)
    return files.SetStamp(table.usageHandle, table.fileStamp);
  std::size_t first = usedBytes;
  std::size_t last = 0;
  for (std::size_t i = 0; i < table.ownMarkCount; ++i) {
    const auto at = static_cast<std::size_t>(table.ownMarks[i] / 8);
    first = std::min(first, at);
    last = std::max(last, at);
  }
  if (last >= usedBytes ||
      (kHeaderSize + first) / kWholeWriteBlock != (kHeaderSize + last) / kWholeWriteBlock)
    return false;
  const auto changed =
      std::span<const std::uint8_t>(table.usedBits.Bytes()).subspan(first, last - first + 1);
  const auto offset = static_cast<std::int64_t>(kHeaderSize + first);
  SweepBeforeChangingInPlace(files, table.usageHandle);
  if (files.Seek(table.usageHandle, offset, platform::SeekFrom::Start) != offset ||
      files.Write(table.usageHandle, changed) != changed.size())
    return false;
  // After the write, which dates the file itself.
  files.SetStamp(table.usageHandle, table.fileStamp);
  return true;
}

// TakePhraseFileStamp, with what a loaded table holds: the lock's handle, an opening of the
// phrase file of its own, and the usage file, open and dated with the stamp it stores, which
// spares converting the phrase file's date and time when it vouches for them.
PhraseFileStamp TakeStamp(Files& files, std::string_view phraseFile, const UsageTable* table) {
  // Fetched, so cleared: an error left by the usage file's reads (one cut short) makes the
  // size 0, and the table is then found stale.
  const bool errorBefore = files.FetchError() != platform::fileerror::kNone;
  PhraseFileStamp result;
  const Files::Handle open = table != nullptr ? table->lockHandle : Files::kNoHandle;
  const Files::Handle handle =
      open != Files::kNoHandle ? open : files.Open(phraseFile, platform::OpenMode::Read);
  if (handle == Files::kNoHandle)
    return result;
  if (!errorBefore)
    result.size = SizeField(files.Size(handle).value_or(0));
  if (table != nullptr && table->usageHandle != Files::kNoHandle &&
      files.StampVouchedFor(handle, table->fileStamp, table->usageHandle)) {
    result.stamp = table->fileStamp;
  } else {
    result.stamp = files.GetStamp(handle).value_or(0);
  }
  if (handle != open)
    files.Close(handle);
  return result;
}

// The usage file under the name is the one the load found (or there was none then and there
// is none now): no run has saved since, and writing the table over it loses no mark.
bool FileAsLoaded(const UsageTable& table, Files& files, std::string_view usageFile) {
  return VersionUnderName(files, usageFile) == table.foundVersion;
}

// The save of the table in the run's turn, taken again, briefly, by a run that went on without
// it. A run without its turn writes nothing: it never read the marks that the runs which had
// it saved meanwhile. In its turn, the table is merged with the file on disk (TakeMarksOnDisk)
// or, where that file is not of the same count and stamp (the table was counted again, say),
// written over it when it is the file the load found. The merge comes first, since a file
// written within the tick of the file system's clock in which the load looked at it still
// looks as loaded. False when the run's marks are not on disk for want of its turn, or of a
// file it can merge with; a table without marks of the run's own is never reported so, though
// it is left unwritten too.
bool SaveInTurn(UsageTable& table, Files& files, const UsageFiles& names) {
  CloseUsageFile(table, files);
  TakeUsageLock(table, files, names, kLateLockWaitMs);
  const bool inTurn =
      table.lockHandle != Files::kNoHandle && (TakeMarksOnDisk(table, files, names.usageFile) ||
                                               FileAsLoaded(table, files, names.usageFile));
  if (inTurn)
    WriteTable(table, files, names.usageFile);
  return inTurn || table.ownMarkCount == 0;
}

}  // namespace

bool LoadUsageTable(UsageTable& table, Files& files, platform::Heap& heap,
                    const UsageFiles& names) {
  if (heap.LargestFreeBlock() < kMemoryNeeded || !table.usedBits.Take(heap, kUsedBitsSize))
    return false;
  table.fileSize = 0;
  table.fileStamp = 0;
  table.letGoEarly = false;
  table.ownMarkCount = 0;
  table.clearedThisRun = false;
  table.stampWithheld = false;
  table.countedThisRun = false;
  // The bit set is clear as the heap hands it out: its pages are touched only where marks are
  // read in and looked at.
  TakeUsageLock(table, files, names, kLockWaitMs);

  const Files::Handle handle = files.Open(names.usageFile, platform::OpenMode::ReadWrite);
  if (files.FetchError() != platform::fileerror::kNone) {
    // No usage file, no access to it, or an error left over from the reset's deletions.
    if (handle != Files::kNoHandle)
      files.Close(handle);
    table.phraseCount = 0;
    table.foundVersion = VersionUnderName(files, names.usageFile);
    return true;
  }
  // Before the reads: a write by anyone after this moves the version on.
  const std::optional<platform::FileVersion> version = files.Version(handle);
  table.foundVersion = version;
  // Bytes a short read leaves out count as 0, and the short read itself stays pending.
  Header header{};
  files.ReadRecord(handle, header);
  table.phraseCount = static_cast<std::int32_t>(Field(header, 0));
  table.fileSize = static_cast<std::int32_t>(Field(header, 4));
  table.fileStamp = Field(header, 8);
  const std::uint32_t byteCount = Field(header, 12);
  // Only the low half counts; 0xFFFF never exceeds the bit set, the bound keeps it so.
  const std::size_t bitBytes = std::min<std::size_t>(byteCount & 0xFFFF, kUsedBitsSize);
  files.ReadRecord(handle, table.usedBits.Bytes().first(bitBytes));
  if (table.lockHandle != Files::kNoHandle && version && !files.ErrorPending()) {
    table.usageHandle = handle;
    table.loadedVersion = version;
    table.loadedHeader = header;
  } else {
    files.Close(handle);
  }
  return true;
}

PhraseFileStamp TakePhraseFileStamp(Files& files, std::string_view phraseFile) {
  return TakeStamp(files, phraseFile, nullptr);
}

PhraseFileStamp TakePhraseFileStamp(const UsageTable& table, Files& files,
                                    std::string_view phraseFile) {
  return TakeStamp(files, phraseFile, &table);
}

bool UsageTableStale(const UsageTable& table, const PhraseFileStamp& now) {
  // A count the bit set cannot mark was never written by a run: the file is counted again.
  return !(table.fileStamp == now.stamp && table.fileSize == now.size && table.phraseCount > 0 &&
           table.phraseCount <= kMaxMarkedPhrases);
}

void ClearUsedBits(UsageTable& table) {
  const auto bits = table.usedBits.Bytes();
  std::fill(bits.begin(), bits.end(), std::uint8_t{0});
  table.ownMarkCount = 0;
  table.clearedThisRun = true;
}

std::uint16_t UsedBytes(const UsageTable& table) {
  const std::int32_t count = table.phraseCount;
  if (count <= 0)
    return 0;
  // Counts beyond what the bit set can mark use the whole bit set and no more, so nothing
  // that reads or writes the bytes in use can leave it.
  const std::int32_t bytes = count / 8 + (count % 8 != 0 ? 1 : 0);
  return static_cast<std::uint16_t>(
      std::min<std::int32_t>(bytes, static_cast<std::int32_t>(kUsedBitsSize)));
}

bool SaveUsageTable(UsageTable& table, Files& files, const UsageFiles& names) {
  // A table is written only within the turn it was loaded in, so the file never gets marks
  // of a cycle that other runs have since ended. A run that let go of its turn early has no
  // marks of its own to add, and the file now holds its early write or what other runs saved
  // after it (marks of the cycle they are in, a table they counted again): it is left so.
  bool saved = true;
  if (!table.letGoEarly) {
    // The size and the date and time written are those the phrase count and the index were
    // made for, not the phrase file's at the end of the run: a phrase file changed while the
    // run lasted is then found stale by the next run and counted again, instead of being
    // read through an index of its old text.
    if (!SaveOwnMarksInPlace(table, files, names.usageFile))
      saved = SaveInTurn(table, files, names);
  }
  CloseUsageFile(table, files);
  table.letGoEarly = false;
  NoteEndOfTurn(table, files, names.usageFile);
  LetGoOfUsageLock(table, files);
  return saved;
}

void ReleaseUsageLock(UsageTable& table, Files& files, const UsageFiles& names) {
  // Written as it stands, with the stamp it was brought into step with: the phrase file is
  // not looked at again here, so nothing the run's next operations find is changed. A write
  // that fails, or cannot be made in turn, is not tried again at the end, when other runs may
  // have saved since.
  {
    const platform::ErrorScope scope(files);
    SaveInTurn(table, files, names);
  }
  CloseUsageFile(table, files);
  table.letGoEarly = true;
  LetGoOfUsageLock(table, files);
}

void NoteEndOfTurn(UsageTable& table, platform::FileStamps& files, std::string_view usageFile) {
  // Taken while the lock is held, or not at all: another run may write the file at any moment.
  table.endOfTurn.reset();
  if (!table.noteEndOfTurn || table.lockHandle == Files::kNoHandle)
    return;
  table.endOfTurn = UsageTable::EndOfTurn{files.VersionOf(usageFile), CountUnused(table)};
}

void ReleaseUsageTable(UsageTable& table, Files& files) {
  CloseUsageFile(table, files);
  LetGoOfUsageLock(table, files);
  table.letGoEarly = false;
  table.usedBits.Release();
}

}  // namespace mottario::usage
