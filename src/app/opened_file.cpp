#include "app/opened_file.h"

#include "usage/phrase_selection.h"
#include "usage/usage_file.h"

namespace mottario::app {
namespace {

// Whether the phrase file opens: for reading, through its source; for a count, without reading
// it (its text is read only where it is counted again).
bool PhraseFileOpened(platform::Files& files, OpenedFile& file, usage::FitFor purpose) {
  if (purpose == usage::FitFor::Counting)
    return phrases::PhraseFileOpens(files, file.names.full);
  // A compressed file that does not open reads as one without phrases; only a text or cookie
  // file's failure counts.
  return phrases::OpenSourceFile(file.source, files) ||
         file.names.kind == PhraseFileKind::Compressed;
}

}  // namespace

Opening OpenPhraseFile(platform::Services& host, OpenedFile& file, bool reset,
                       usage::FitFor purpose) {
  // The text file's read buffer is taken here, a compressed file's at its opening: both
  // before the usage table's bit set.
  file.source = PhraseSourceFor(host.files, host.heap, file.names);
  if (!PhraseFileOpened(host.files, file, purpose))
    return Opening::NotOpened;
  // Beside the phrase file, or in the user's state directory where they cannot be kept there.
  PlaceStateFiles(host.files, host.process, file.names);
  if (reset) {
    host.files.Delete(file.names.usage);
    host.files.Delete(file.names.index);
    if (!file.names.prints.empty())
      host.files.Delete(file.names.prints);
  }
  if (!usage::LoadUsageTable(file.table, host.files, host.heap,
                             usage::UsageNamesOf(file.State()))) {
    phrases::CloseSource(file.source);
    return Opening::LowMemory;
  }
  usage::FitStateToFile(file.State(), host.files, purpose);
  return Opening::Opened;
}

bool ClosePhraseFile(platform::Services& host, OpenedFile& file, bool save) {
  return usage::ReleasePhraseFileState(file.State(), host.files, save);
}

FileCount CountOf(const OpenedFile& file) {
  return {true, file.table.phraseCount, usage::CountUnused(file.table)};
}

void NewCycleWhenAllShown(usage::UsageTable& table) {
  if (usage::AllUsed(table))
    usage::ClearUsedBits(table);
}

DrawnSaying DrawSaying(platform::Services& host, OpenedFile& file, const SayingKind& kind) {
  if (kind.kind != cmdline::LengthKind::Any)
    return PickUnusedOfKind(file.KindFile(host.files), host.random, kind);
  DrawnSaying drawn;
  drawn.chosen = usage::PickUnusedPhrase(file.table, host.random);
  if (usage::GoToSaying(file.State(), host.files, drawn.chosen) == usage::SayingPlace::Recounted) {
    // An entry off its phrase, or no such phrase: the draw is made anew from the new count.
    usage::UnmarkUsed(file.table, drawn.chosen - 1);
    NewCycleWhenAllShown(file.table);
    drawn.chosen = usage::PickUnusedPhrase(file.table, host.random);
    usage::GoToSaying(file.State(), host.files, drawn.chosen);
  }
  if (drawn.chosen > 0)
    phrases::ReadPhrase(file.source, drawn.phrase);
  return drawn;
}

DailyPhraseFile DailyFileOf(const OpenedFile& file, std::string_view absolutePath) {
  return {absolutePath, file.table.fileSize, file.table.fileStamp, file.table.phraseCount};
}

DrawnSaying RecordedSaying(platform::Services& host, OpenedFile& file, const DailyRecord& record,
                           std::string_view absolutePath) {
  DrawnSaying drawn;
  drawn.chosen = RecordedPhraseIn(record, DailyFileOf(file, absolutePath));
  if (drawn.chosen > 0 &&
      usage::GoToSaying(file.State(), host.files, drawn.chosen) != usage::SayingPlace::StartsHere) {
    // The index is off: counted again, the saying is reached by reading through.
    drawn.chosen = RecordedPhraseIn(record, DailyFileOf(file, absolutePath));
    if (drawn.chosen > 0 &&
        usage::GoToSaying(file.State(), host.files, drawn.chosen) != usage::SayingPlace::StartsHere)
      drawn.chosen = 0;
  }
  if (drawn.chosen > 0)
    phrases::ReadPhrase(file.source, drawn.phrase);
  return drawn;
}

}  // namespace mottario::app
