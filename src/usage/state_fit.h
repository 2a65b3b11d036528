// The state of one phrase file fitted to the file: the one owner that decides whether the usage
// table's stamp and count and the index file are those of the phrase file now, and counts the
// phrases again where they are not.
#pragma once

#include <cstdint>
#include <string_view>

#include "phrases/line_source.h"
#include "platform/files.h"
#include "usage/usage_file.h"
#include "usage/usage_table.h"

namespace mottario::usage {

// One phrase file as a run holds it: the source that reads it, the names of the phrase file and
// of its usage and index files, its usage table, and the name of its prints file
// (saying_prints.h; empty where no state folder is known: the marks then stay on their numbers).
struct PhraseFileState {
  phrases::PhraseSource& source;
  std::string_view phraseFile;
  std::string_view usageFile;
  std::string_view indexFile;
  UsageTable& table;
  std::string_view printsFile;
};

// What the state is fitted for: reading sayings from the file, or its count alone (the index is
// then not looked at: a file drawn from is fitted again to be read, and that fitting checks it).
enum class FitFor { Reading, Counting };

// The names the usage file operations take, the phrase file's opening by the source included.
UsageFiles UsageNamesOf(const PhraseFileState& state);

// Brings the loaded table into step with the phrase file: counts the phrases again and writes
// the index afresh where the table is stale (another size, date and time, or a count the bit set
// cannot mark), where the prints file tells of another version of the phrase file (another
// file, size, time of change of status or of content: an edit that kept the size and the date,
// a file put in its place), where a prints file is missing and can be made, or, fitted for
// reading, where the index does not hold together with the count and the file. A fitting for a
// count looks at the prints file only when the table is stale. A count writes
// the prints file afresh. The marks follow their sayings where the prints file is that of the
// table's count: a saying whose print was marked is marked wherever it now lies (of several
// sayings of one print, as many as were marked), new sayings are unmarked, removed ones are
// forgotten. Without such a prints file the marks stay on their numbers.
void FitStateToFile(const PhraseFileState& state, platform::Files& files, FitFor purpose);

// Where saying n was looked for. StartsHere: the source is at it, the next phrase read is n.
// Recounted: its entry was off its saying, or there is no saying n; the phrases have been
// counted again (once a run) and the caller chooses its saying anew from the new count, which
// GoToSaying then reaches by reading through. Missing: the same after the run's count, nothing
// counted again; the source was read through and stands at saying n where the file has one.
enum class SayingPlace { StartsHere, Recounted, Missing };

SayingPlace GoToSaying(const PhraseFileState& state, platform::Files& files, std::int32_t n);

// Whether the count and the index are those of the file now, made by this run.
bool CountedThisRun(const UsageTable& table);

// Closes the source, writes the usage table back when asked (or, unsaved, notes the end of its
// turn where the table asks for it, as the save does), lets the table go and leaves no error
// pending, so that the next file starts afresh. False when the run's marks were left unsaved
// because another run held the usage file's turn (SaveUsageTable).
bool ReleasePhraseFileState(const PhraseFileState& state, platform::Files& files, bool save);

}  // namespace mottario::usage
