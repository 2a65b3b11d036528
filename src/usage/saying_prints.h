// The sayings' prints: a file of the program's own for each phrase file, kept in the state
// folder, that holds a fingerprint of each saying counted and the phrase file's version when it
// was counted. With it the marks follow the sayings when the file changes, and a change that
// keeps the size and the date is found by what no one can set back (the time of last change of
// status, the file's number).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "phrases/text_decoding.h"
#include "platform/files.h"
#include "usage/usage_table.h"

namespace mottario::usage {

// What a prints file tells beside its prints: the phrase file's version when its phrases were
// counted, and the header of the usage file written with that count (the phrase count, and the
// size and stamp fields as written), which ties the prints to the numbers its marks stand for.
struct PrintsRecord {
  platform::FileVersion phraseFile;
  std::int32_t phraseCount = 0;
  std::int32_t usageSize = 0;
  std::uint32_t usageStamp = 0;
  // The encoding the count found the file's head in; nothing where no line needed one (a file
  // of ASCII alone). A run that finds the same version of the file takes it from here, and
  // need not read the head again.
  std::optional<phrases::TextEncoding> encoding;
  std::uint64_t printsHash = 0;  // of the prints' bytes, so that damage to them is found
};

// The record of the prints file under the name, from one opening and one read of its header:
// nothing when there is no such file or it is not one of ours whole (another length, magic,
// version or header hash, a count the bit set cannot mark). Leaves the pending error as it was.
std::optional<PrintsRecord> LoadPrintsRecord(platform::FileHandles& files, std::string_view name);

// Whether the record describes the phrase file as it is now: the same file (device and number),
// size, time of last change of status and time of last change of content.
bool RecordFitsVersion(const PrintsRecord& record, const platform::FileVersion& now);

// Whether the prints are those of the numbers the table's marks stand for: the table was loaded
// from the usage file written with them.
bool RecordFitsTable(const PrintsRecord& record, const UsageTable& table);

// The prints of the sayings the table marks, each with how many of its sayings are marked, in
// order of print: what a new count marks again. Taken from the prints file whose record is
// given; nothing when its prints cannot be read whole or do not hash to the record's.
struct MarkedPrints {
  std::vector<std::pair<std::uint64_t, std::int32_t>> counts;

  // Whether a saying of this print is still to be marked; it then counts as marked.
  bool Take(std::uint64_t print);
};

std::optional<MarkedPrints> ReadMarkedPrints(platform::FileHandles& files, std::string_view name,
                                             const PrintsRecord& record, const UsageTable& table);

// Whether the folder of the prints file under the name is there, or made now, and takes new
// files from this user: the folder, or the nearest one on its way that is there, belongs to the
// user (a run as root with another user's home makes no folder of root's in it). Leaves the
// pending error as it was.
bool PrintsFolderReady(platform::FileNames& files, std::string_view name);

// A prints file being written: fed each saying's print in order, made beside the one under the
// name once its first block of prints is full or at the end (its folder made first when
// missing, as PrintsFolderReady tells), and put in its place whole by FinishPrints; a count
// without sayings makes nothing, not even the folder. Its failures are its own: they leave no
// error pending and the file under the name as it was.
struct PrintsWriter {
  std::string name;  // empty: no prints are kept
  platform::Files::Handle handle = platform::Files::kNoHandle;
  bool made = false;                // the new file was made, or its making tried
  std::vector<std::uint8_t> block;  // prints gathered before they are written in one go
  std::uint64_t hash = 0;
  std::int32_t count = 0;
  bool whole = true;
};

PrintsWriter BeginPrints(std::string_view name);
void AddPrint(PrintsWriter& writer, platform::Files& files, std::uint64_t print);
// Writes the header (the record with the count and hash of the prints added) and puts the file
// in place when every print was written; lets the writer go either way.
void FinishPrints(PrintsWriter& writer, platform::Files& files, PrintsRecord record);

}  // namespace mottario::usage
