// One phrase file as a run has it open, its state fitted to it, and the draw of a saying from
// it.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "app/daily.h"
#include "app/file_names.h"
#include "app/saying_kind.h"
#include "phrases/line_source.h"
#include "platform/services.h"
#include "usage/state_fit.h"
#include "usage/usage_table.h"

namespace mottario::app {

struct OpenedFile {
  explicit OpenedFile(PhraseFileNames fileNames) : names(std::move(fileNames)) {}

  usage::PhraseFileState State() {
    return {source, names.full, names.usage, names.index, table, names.prints};
  }
  KindDrawFile KindFile(platform::Files& files) { return {source, files, names.index, table}; }

  PhraseFileNames names;
  phrases::PhraseSource source;
  usage::UsageTable table;
};

// How an opening went: the file is open and its state fitted to it; it did not open; or there
// was too little memory for its usage table (nothing is then held).
enum class Opening { Opened, NotOpened, LowMemory };

// What a look at one file found.
struct FileCount {
  bool read = false;  // it opened
  std::int32_t count = 0;
  // Its sayings not shown yet in this cycle; of a file named alone, 1 when any is left.
  std::int32_t unshown = 0;
};

// Opens the phrase file's source, puts its state files in place (deleted first with reset),
// loads its usage table and fits it to the file (usage::FitStateToFile). A compressed file
// that does not open reads as one without phrases; a text or cookie file that does not open is
// NotOpened.
Opening OpenPhraseFile(platform::Services& host, OpenedFile& file, bool reset,
                       usage::FitFor purpose = usage::FitFor::Reading);

// Closes the source, writes the usage table back when asked, and lets the table go. False when
// the run's mark was left unsaved because another run held the usage file's turn.
bool ClosePhraseFile(platform::Services& host, OpenedFile& file, bool save);

// The count of an open file, its unshown sayings counted.
FileCount CountOf(const OpenedFile& file);

// A new cycle of every saying once all of them have been shown: the marks are cleared.
void NewCycleWhenAllShown(usage::UsageTable& table);

// Draws an unmarked saying (of the kind asked for) and reads it; 0 when there is none. A draw
// whose saying is not where the index says is made anew once the file has been counted again.
DrawnSaying DrawSaying(platform::Services& host, OpenedFile& file, const SayingKind& kind);

// What the run knows of a phrase file, for the record of the day's saying.
DailyPhraseFile DailyFileOf(const OpenedFile& file, std::string_view absolutePath);

// The saying today's record names in this file, read, when the file is as it was when the
// record was made; 0 otherwise. The file is open, so its usage lock is held: runs started
// together on a new day take their turns, and the later ones find the record the first kept.
DrawnSaying RecordedSaying(platform::Services& host, OpenedFile& file, const DailyRecord& record,
                           std::string_view absolutePath);

}  // namespace mottario::app
