#include "usage/state_fit.h"

#include <algorithm>
#include <optional>

#include "phrases/phrase_index.h"
#include "usage/saying_prints.h"

namespace mottario::usage {
namespace {

// The phrase file's version, through the lock's opening of it where the table holds one.
std::optional<platform::FileVersion> PhraseFileVersion(const PhraseFileState& state,
                                                       platform::Files& files) {
  const platform::ErrorScope scope(files);
  if (state.table.lockHandle != platform::Files::kNoHandle)
    return files.Version(state.table.lockHandle);
  const platform::Files::Handle handle = files.Open(state.phraseFile, platform::OpenMode::Read);
  if (handle == platform::Files::kNoHandle)
    return std::nullopt;
  std::optional<platform::FileVersion> version = files.Version(handle);
  files.Close(handle);
  return version;
}

// What the prints file tells the fitting: its record, when it is one of ours, and whether it is
// that of the table's count.
struct PrintsLook {
  std::optional<PrintsRecord> record;
  bool fitsTable = false;
};

// Marks the phrase (0-based), as the draw marks one.
void SetMark(UsageTable& table, std::int32_t r) {
  const auto bits = table.usedBits.Bytes();
  const auto at = static_cast<std::size_t>(r / 8);
  if (r >= 0 && at < bits.size())
    bits[at] = static_cast<std::uint8_t>(bits[at] | (1u << (r % 8)));
}

// Counts the phrases again and writes the index and the prints file afresh. Where the prints
// file is that of the table's count, the marks are taken off their numbers before the count
// and put on the sayings of their prints as the count finds them.
void CountAgain(const PhraseFileState& state, platform::Files& files, const PrintsLook& prints) {
  // Taken again, before the count: a file changed while it is being counted keeps a table
  // that the next run finds stale. (The first stamp is taken with whatever error the load
  // left pending, which gives a size of 0; this one is not.)
  const PhraseFileStamp stamp = TakePhraseFileStamp(state.table, files, state.phraseFile);
  const std::optional<platform::FileVersion> version = PhraseFileVersion(state, files);
  std::optional<MarkedPrints> marked;
  if (prints.record && prints.fitsTable)
    marked = ReadMarkedPrints(files, state.printsFile, *prints.record, state.table);
  if (marked) {
    const auto bits = state.table.usedBits.Bytes();
    std::fill(bits.begin(), bits.end(), std::uint8_t{0});
    // The marks no longer stand on the numbers of the usage file on disk, whose header may be
    // the same (an edit that kept the size and the date): the save writes the table whole and
    // takes no marks from that file.
    state.table.ownMarkCount = state.table.ownMarks.size() + 1;
  }
  PrintsWriter writer;
  if (version)
    writer = BeginPrints(state.printsFile);
  std::int32_t counted = 0;
  const auto follow = [&](std::uint64_t print) {
    AddPrint(writer, files, print);
    if (marked && marked->Take(print))
      SetMark(state.table, counted);
    ++counted;
  };
  const phrases::IndexBuild build =
      state.printsFile.empty()
          ? phrases::BuildPhraseIndex(state.source, files, state.indexFile)
          : phrases::BuildPhraseIndex(state.source, files, state.indexFile, follow);
  state.table.phraseCount = build.phraseCount;
  state.table.fileSize = stamp.size;
  state.table.fileStamp = stamp.stamp;
  state.table.stampWithheld = !build.indexWhole;
  state.table.countedThisRun = true;
  if (version) {
    PrintsRecord record;
    record.phraseFile = *version;
    // The header fields the usage file is written with (EncodeHeader).
    record.usageSize = state.table.stampWithheld ? 0 : state.table.fileSize;
    record.usageStamp = state.table.stampWithheld ? 0 : state.table.fileStamp;
    // Decided now where the count decoded no line, so that a run of the same version reads
    // no head for the saying it shows.
    record.encoding = state.source.lines->DecideEncoding();
    FinishPrints(writer, files, record);
  }
}

// Whether a prints file can be made where the name says: there is none, or one of the user's
// own that a new one may replace, and its folder is ready for one.
bool PrintsCanBeMade(platform::Files& files, std::string_view name) {
  return files.OwnFileStatusAsWritten(name) != platform::OwnFile::Unusable &&
         PrintsFolderReady(files, name);
}

// Whether a table that fits the phrase file's size and stamp is to be counted again for its
// prints file: that of the table's count, for another version of the phrase file; or none of
// the table's count (missing, damaged, foreign, or left by a save that failed), where one can be
// made (once, so that the next change finds the sayings' prints; the marks stay on their
// numbers).
bool PrintsCallForCount(const PhraseFileState& state, platform::Files& files,
                        const PrintsLook& prints) {
  if (state.printsFile.empty())
    return false;
  bool sameVersion = false;
  if (prints.record) {
    const std::optional<platform::FileVersion> now = PhraseFileVersion(state, files);
    sameVersion = now && RecordFitsVersion(*prints.record, *now);
    // The same version of the file has the same head: its encoding need not be read again.
    if (sameVersion && prints.record->encoding)
      state.source.lines->KnowEncoding(*prints.record->encoding);
  }
  if (!prints.fitsTable)
    return PrintsCanBeMade(files, state.printsFile);
  return !sameVersion;
}

}  // namespace

UsageFiles UsageNamesOf(const PhraseFileState& state) {
  return {state.phraseFile, state.usageFile,
          state.source.lines ? state.source.lines->OpenFile() : platform::Files::kNoHandle};
}

void FitStateToFile(const PhraseFileState& state, platform::Files& files, FitFor purpose) {
  const bool stale =
      UsageTableStale(state.table, TakePhraseFileStamp(state.table, files, state.phraseFile));
  // A fitting for a count looks at the prints only to follow the marks of a stale table: a
  // file drawn from is fitted again to be read, and that fitting finds a change that kept the
  // size and the date, as it finds an index that is off. So a run over a folder reads no
  // prints file of the files it only counts.
  if (!stale && purpose == FitFor::Counting)
    return;
  PrintsLook prints;
  prints.record = LoadPrintsRecord(files, state.printsFile);
  prints.fitsTable = prints.record && RecordFitsTable(*prints.record, state.table);
  // A table whose index does not fit it, or the file, is counted again as a stale one is.
  if (stale || PrintsCallForCount(state, files, prints) ||
      (purpose == FitFor::Reading &&
       !phrases::IndexHoldsTogether(state.source, files, state.indexFile, state.table.phraseCount)))
    CountAgain(state, files, prints);
}

SayingPlace GoToSaying(const PhraseFileState& state, platform::Files& files, std::int32_t n) {
  if (phrases::GoToPhrase(state.source, files, state.indexFile, n))
    return SayingPlace::StartsHere;
  if (state.table.countedThisRun)
    return SayingPlace::Missing;
  // Read through once counted again, a saying is reached whatever the index holds. The marks
  // stay on their numbers: the file is the one the prints were made of.
  CountAgain(state, files, {});
  return SayingPlace::Recounted;
}

bool CountedThisRun(const UsageTable& table) {
  return table.countedThisRun;
}

bool ReleasePhraseFileState(const PhraseFileState& state, platform::Files& files, bool save) {
  phrases::CloseSource(state.source);
  bool saved = true;
  if (save)
    saved = SaveUsageTable(state.table, files, UsageNamesOf(state));
  else
    NoteEndOfTurn(state.table, files, state.usageFile);
  ReleaseUsageTable(state.table, files);
  files.FetchError();  // the next file starts with nothing pending
  return saved;
}

}  // namespace mottario::usage
