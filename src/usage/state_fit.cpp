#include "usage/state_fit.h"

#include "phrases/phrase_index.h"

namespace mottario::usage {
namespace {

// Counts the phrases again and writes the index afresh.
void CountAgain(const PhraseFileState& state, platform::Files& files) {
  // Taken again, before the count: a file changed while it is being counted keeps a table
  // that the next run finds stale. (The first stamp is taken with whatever error the load
  // left pending, which gives a size of 0; this one is not.)
  const PhraseFileStamp stamp = TakePhraseFileStamp(state.table, files, state.phraseFile);
  const phrases::IndexBuild build = phrases::BuildPhraseIndex(state.source, files, state.indexFile);
  state.table.phraseCount = build.phraseCount;
  state.table.fileSize = stamp.size;
  state.table.fileStamp = stamp.stamp;
  state.table.stampWithheld = !build.indexWhole;
  state.table.countedThisRun = true;
}

}  // namespace

UsageFiles UsageNamesOf(const PhraseFileState& state) {
  return {state.phraseFile, state.usageFile,
          state.source.lines ? state.source.lines->OpenFile() : platform::Files::kNoHandle};
}

void FitStateToFile(const PhraseFileState& state, platform::Files& files, FitFor purpose) {
  // A table whose index does not fit it, or the file, is counted again as a stale one is.
  if (UsageTableStale(state.table, TakePhraseFileStamp(state.table, files, state.phraseFile)) ||
      (purpose == FitFor::Reading &&
       !phrases::IndexHoldsTogether(state.source, files, state.indexFile, state.table.phraseCount)))
    CountAgain(state, files);
}

SayingPlace GoToSaying(const PhraseFileState& state, platform::Files& files, std::int32_t n) {
  if (phrases::GoToPhrase(state.source, files, state.indexFile, n))
    return SayingPlace::StartsHere;
  if (state.table.countedThisRun)
    return SayingPlace::Missing;
  // Read through once counted again, a saying is reached whatever the index holds.
  CountAgain(state, files);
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
