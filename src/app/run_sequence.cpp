#include "app/run_sequence.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/daily.h"
#include "app/file_names.h"
#include "app/phrase_collection.h"
#include "app/saying_kind.h"
#include "app/search_run.h"
#include "console/markup.h"
#include "phrases/line_source.h"
#include "phrases/phrase_display.h"
#include "phrases/phrase_index.h"
#include "phrases/phrase_reader.h"
#include "testmode/test_mode.h"
#include "usage/phrase_selection.h"
#include "usage/usage_file.h"
#include "usage/usage_table.h"

namespace mottario::app {
namespace {

constexpr std::string_view kExtensionMessage =
    "Posso Leggere Solo i File Con Estensione \"^C11.MOT^C12/^C11.TXT^C12\" o \"^C11.CMP^C12\" %n";
constexpr std::string_view kLowMemoryMessage = "Memoria Bassa Scarsa (servono 64k)!";

// The steps of a share draw: far finer than any share the command line can give.
constexpr std::uint32_t kShareSteps = 1'000'000;

// One phrase file as the run has it open: its names, its source, and its usage table.
struct OpenedFile {
  explicit OpenedFile(PhraseFileNames fileNames) : names(std::move(fileNames)) {}

  usage::UsageFiles UsageNames() const {
    return {names.full, names.usage,
            source.lines ? source.lines->OpenFile() : platform::Files::kNoHandle};
  }
  KindDrawFile KindFile(platform::Files& files) { return {source, files, names.index, table}; }

  PhraseFileNames names;
  phrases::PhraseSource source;
  usage::UsageTable table;
  bool counted = false;  // in this run: the count and the index are those of the file now
};

// Counts the phrases again and writes the index afresh.
void CountAgain(platform::Files& files, OpenedFile& file) {
  // Taken again, before the count: a file changed while it is being counted keeps a table
  // that the next run finds stale. (The first stamp is taken with whatever error the load
  // left pending, which gives a size of 0; this one is not.)
  const usage::PhraseFileStamp stamp =
      usage::TakePhraseFileStamp(file.table, files, file.names.full);
  const phrases::IndexBuild build = phrases::BuildPhraseIndex(file.source, files, file.names.index);
  file.table.phraseCount = build.phraseCount;
  file.table.fileSize = stamp.size;
  file.table.fileStamp = stamp.stamp;
  file.table.stampWithheld = !build.indexWhole;
  file.counted = true;
}

// What opening a phrase file is for: reading sayings from it, or its count alone (the index
// is then not looked at: a file drawn from is opened again to be read, and that opening
// checks it).
enum class OpenFor { Reading, Counting };

// Opens the phrase file's source, puts its state files in place (deleted first with reset),
// loads its usage table and counts the phrases again where the table, or for reading the
// index, does not fit the file. False, with the pending error fetched, when a text or cookie
// file does not open. Low memory ends the run.
bool OpenPhraseFile(platform::Services& host, OpenedFile& file, bool reset,
                    OpenFor purpose = OpenFor::Reading) {
  // The text file's read buffer is taken here, a compressed file's at its opening: both
  // before the usage table's bit set.
  file.source = PhraseSourceFor(host.files, host.heap, file.names);
  if (purpose == OpenFor::Counting) {
    // Whether it opens at all: its text is read only where it is counted again.
    const platform::Files::Handle handle =
        host.files.Open(file.names.full, platform::OpenMode::Read);
    if (handle == platform::Files::kNoHandle) {
      host.files.FetchError();
      return false;
    }
    host.files.Close(handle);
  } else {
    phrases::OpenSource(file.source);
    // A compressed file that does not open reads as one without phrases; only a text or
    // cookie file's failure counts. Fetching clears the code either way.
    if (host.files.FetchError() != platform::fileerror::kNone &&
        file.names.kind != PhraseFileKind::Compressed)
      return false;
  }
  // Beside the phrase file, or in the user's state directory where they cannot be kept there.
  PlaceStateFiles(host.files, host.process, file.names);
  if (reset) {
    host.files.Delete(file.names.usage);
    host.files.Delete(file.names.index);
  }
  if (!usage::LoadUsageTable(file.table, host.files, host.heap, file.UsageNames()))
    console::FatalError(host, kLowMemoryMessage);
  // A table whose index does not fit it, or the file, is counted again as a stale one is.
  if (usage::UsageTableStale(file.table,
                             usage::TakePhraseFileStamp(file.table, host.files, file.names.full)) ||
      (purpose == OpenFor::Reading &&
       !phrases::IndexHoldsTogether(file.source, host.files, file.names.index,
                                    file.table.phraseCount)))
    CountAgain(host.files, file);
  return true;
}

// Closes the source, writes the usage table back when asked, and lets the table go.
void ClosePhraseFile(platform::Services& host, OpenedFile& file, bool save) {
  phrases::CloseSource(file.source);
  if (save)
    usage::SaveUsageTable(file.table, host.files, file.UsageNames());
  usage::ReleaseUsageTable(file.table, host.files);
  host.files.FetchError();  // the next file starts with nothing pending
}

// Draws an unmarked saying (of the kind asked for) and reads it; 0 when there is none.
DrawnSaying DrawSaying(platform::Services& host, OpenedFile& file, const SayingKind& kind) {
  if (kind.kind != cmdline::LengthKind::Any)
    return PickUnusedOfKind(file.KindFile(host.files), host.random, kind);
  DrawnSaying drawn;
  drawn.chosen = usage::PickUnusedPhrase(file.table, host.random);
  if (!phrases::GoToPhrase(file.source, host.files, file.names.index, drawn.chosen) &&
      !file.counted) {
    // An entry off its phrase, or no such phrase: the table is counted again and the draw
    // made anew. Read through, the phrase is then reached whatever the index holds.
    usage::UnmarkUsed(file.table, drawn.chosen - 1);
    CountAgain(host.files, file);
    if (usage::AllUsed(file.table))
      usage::ClearUsedBits(file.table);
    drawn.chosen = usage::PickUnusedPhrase(file.table, host.random);
    phrases::GoToPhrase(file.source, host.files, file.names.index, drawn.chosen);
  }
  if (drawn.chosen > 0)
    phrases::ReadPhrase(file.source, drawn.phrase);
  return drawn;
}

// What the run knows of a phrase file, for the record of the day's saying.
DailyPhraseFile DailyFileOf(const OpenedFile& file, std::string_view absolutePath) {
  return {absolutePath, file.table.fileSize, file.table.fileStamp, file.table.phraseCount};
}

// The saying today's record names in this file, read, when the file is as it was when the
// record was made; 0 otherwise. The file is open, so its usage lock is held: runs started
// together on a new day take their turns, and the later ones find the record the first kept.
DrawnSaying RecordedSaying(platform::Services& host, OpenedFile& file, const DailyRecord& record,
                           std::string_view absolutePath) {
  DrawnSaying drawn;
  drawn.chosen = RecordedPhraseIn(record, DailyFileOf(file, absolutePath));
  if (drawn.chosen > 0 &&
      !phrases::GoToPhrase(file.source, host.files, file.names.index, drawn.chosen)) {
    // The index is off: counted again, the saying is reached by reading through.
    if (!file.counted)
      CountAgain(host.files, file);
    drawn.chosen = RecordedPhraseIn(record, DailyFileOf(file, absolutePath));
    if (drawn.chosen > 0 &&
        !phrases::GoToPhrase(file.source, host.files, file.names.index, drawn.chosen))
      drawn.chosen = 0;
  }
  if (drawn.chosen > 0)
    phrases::ReadPhrase(file.source, drawn.phrase);
  return drawn;
}

// The day's run and its record of today, when --daily asks for them and one can be kept; the
// reset forgets the record.
std::optional<DailyRun> StartDaily(platform::Services& host, const cmdline::Options& options,
                                   std::span<const std::string> phraseFiles) {
  if (!options.daily)
    return std::nullopt;
  return StartDailyRun(host.clock, host.process, phraseFiles);
}

std::optional<DailyRecord> RecordOfToday(platform::Services& host, const cmdline::Options& options,
                                         const std::optional<DailyRun>& daily) {
  if (!daily || options.resetUsage)
    return std::nullopt;
  return TodaysRecord(*daily, host.files);
}

// The line that names the file a saying comes from, then a "%" line, in the author colour.
void ShowFileName(platform::Console& console, std::string_view name,
                  const phrases::Colours& colours) {
  const std::uint16_t attribute = console.Attribute();
  console.SetTextColour(colours.author);
  console.SetBackground(colours.background);
  console.Write('(');
  console.WriteText(name);
  console.Write(')');
  console.SetAttribute(attribute);
  console.LineBreak();
  console.Write('%');
  console.LineBreak();
}

// Shows the saying drawn; the run ends with exit code 1, the file left unmarked, when the
// output is gone.
void ShowDrawn(platform::Services& host, OpenedFile& file, const DrawnSaying& drawn,
               const cmdline::Options& options, std::string_view shownName) {
  const phrases::Colours colours{options.textColour, options.authorColour,
                                 options.backgroundColour};
  if (options.showFile)
    ShowFileName(host.console, shownName, colours);
  phrases::ShowPhrase(host.console, host.speaker, host.clock, host.keyboard, drawn.phrase, colours,
                      false);
  // The saying counts as shown once it is out; a reader that quit early had what it wanted.
  if (host.console.FlushScreen() == platform::OutputState::kFailed) {
    // The usage file is left as it was: without the mark, and never half written.
    phrases::CloseSource(file.source);
    usage::ReleaseUsageTable(file.table, host.files);
    platform::EndProgram(host, 1);
  }
}

SayingKind KindOf(const cmdline::Options& options) {
  return {options.lengthKind, options.lengthLimit};
}

std::string NoSayingsOfKind(const cmdline::Options& options) {
  return options.lengthKind == cmdline::LengthKind::Short ? " Brevi" : " Lunghe";
}

// The run over one phrase file named alone: its messages are about that file.
void RunOneFile(platform::Services& host, const cmdline::Options& options,
                const PhraseFileNames& names, std::string_view shownName) {
  const phrases::Colours colours{options.textColour, options.authorColour,
                                 options.backgroundColour};
  OpenedFile file(names);
  if (!OpenPhraseFile(host, file, options.resetUsage)) {
    std::string message = "File \"";
    message += console::MarkupLiteral(names.given);
    message += "\" Non Trovato";
    console::FatalError(host, message);
  }
  usage::UsageTable& table = file.table;
  const SayingKind kind = KindOf(options);
  const bool anyKind = kind.kind == cmdline::LengthKind::Any || options.testMode;
  // The marks of one kind are cleared only when none of that kind is left (see below).
  if (anyKind && usage::AllUsed(table))
    usage::ClearUsedBits(table);

  if (table.phraseCount <= 0 && !options.testMode) {
    // Nothing to show: said so, and nothing is kept of the run.
    ClosePhraseFile(host, file, false);
    console::FatalError(
        host, "Il File \"" + console::MarkupLiteral(names.given) + "\" Non Contiene Frasi");
  }

  if (options.testMode) {
    // It waits for keys: other runs of the phrase file get their turn meanwhile.
    usage::ReleaseUsageLock(table, host.files, file.UsageNames());
    // The title names the file tested as it was found: where the search found it, in the
    // case it has on disk.
    testmode::RunTestMode(host.console, host.keyboard, host.speaker, host.clock, host.files,
                          {file.names.full, file.names.index, file.source, table}, colours);
  } else {
    // Once a day: today's saying, when the record of the day has one, is shown again and
    // marks nothing; else the draw's saying becomes the day's once it is out.
    const std::optional<DailyRun> daily = StartDaily(host, options, std::span(&file.names.full, 1));
    const std::optional<DailyRecord> record = RecordOfToday(host, options, daily);
    DrawnSaying drawn;
    if (record)
      drawn = RecordedSaying(host, file, *record, daily->phraseFiles.front());
    const bool fresh = drawn.chosen == 0;
    if (fresh) {
      drawn = DrawSaying(host, file, kind);
      if (drawn.chosen == 0 && !anyKind) {
        // Every saying of the kind shown: their cycle begins anew, the other kind's marks stay.
        if (ClearUsedOfKind(file.KindFile(host.files), kind) == 0) {
          ClosePhraseFile(host, file, file.counted);
          console::FatalError(host, "Il File \"" + console::MarkupLiteral(names.given) +
                                        "\" Non Contiene Frasi" + NoSayingsOfKind(options));
        }
        drawn = DrawSaying(host, file, kind);
      }
    }
    ShowDrawn(host, file, drawn, options, shownName);
    if (daily && fresh && drawn.chosen > 0)
      KeepDailyPhrase(*daily, host.files, DailyFileOf(file, daily->phraseFiles.front()),
                      drawn.chosen);
  }
  ClosePhraseFile(host, file, true);
  // The text file's read buffer goes back to the heap with the source.
}

// What a look at one file of several found.
struct FileCount {
  bool read = false;  // it opened
  std::int32_t count = 0;
  std::int32_t unshown = 0;
};

// Each file in turn, its table loaded, counted again when it does not fit, and let go again:
// no more than one table is held at a time. A file whose table changed is saved.
std::vector<FileCount> CountFiles(platform::Services& host, const Collection& collection,
                                  bool reset) {
  std::vector<FileCount> counts(collection.files.size());
  for (std::size_t i = 0; i < collection.files.size(); ++i) {
    OpenedFile file(collection.files[i].names);
    if (!OpenPhraseFile(host, file, reset, OpenFor::Counting)) {
      host.files.FetchError();
      continue;
    }
    counts[i] = {true, file.table.phraseCount, usage::CountUnused(file.table)};
    ClosePhraseFile(host, file, file.counted || reset);
  }
  return counts;
}

// A number right-aligned in a field of width characters (never cut).
std::string RightAligned(std::string text, std::size_t width) {
  if (text.size() < width)
    text.insert(0, width - text.size(), ' ');
  return text;
}

// A percent with two decimals ("33.33"), rounded to the nearest hundredth.
std::string PercentText(double percent) {
  const std::int64_t hundredths = std::llround(percent * 100.0);
  const std::int64_t cents = hundredths % 100;
  return std::to_string(hundredths / 100) + (cents < 10 ? ".0" : ".") + std::to_string(cents);
}

// The files with their counts, one line each, and the share of each where shares are given.
// (Put together by hand: printf's formatting of numbers would weigh on every run's memory.)
void ListFiles(platform::Console& console, const Collection& collection,
               const std::vector<FileCount>& counts, bool sharesGiven) {
  console.Write(sharesGiven ? "  Quota    Frasi  Da Mostrare  File"
                            : "   Frasi  Da Mostrare  File");
  console.LineBreak();
  for (std::size_t i = 0; i < collection.files.size(); ++i) {
    if (!counts[i].read)
      continue;
    std::string numbers;
    if (sharesGiven)
      numbers =
          RightAligned(PercentText(collection.groupPercents[collection.files[i].group]), 6) + "% ";
    numbers += RightAligned(std::to_string(counts[i].count), 8) + " " +
               RightAligned(std::to_string(counts[i].unshown), 12) + "  ";
    console.Write(numbers);
    console.WriteText(collection.files[i].names.given);
    console.LineBreak();
  }
}

// An index drawn with a chance in proportion to its weight; none when every weight is 0. With
// one weight above 0 there is nothing to draw.
template <typename Weight>
std::optional<std::size_t> DrawWeighted(platform::Random& random,
                                        const std::vector<Weight>& weights) {
  double total = 0;
  std::size_t weighed = 0;
  std::optional<std::size_t> only;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    total += static_cast<double>(weights[i]);
    if (weights[i] > 0) {
      ++weighed;
      only = i;
    }
  }
  if (weighed <= 1)
    return only;  // no choice to draw
  double at = 0;
  if constexpr (std::is_integral_v<Weight>) {
    // Counts of sayings: one draw below their sum, which a draw's bound holds for any
    // collection of a few thousand files.
    const auto bound = static_cast<std::uint32_t>(
        std::min(total, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
    at = static_cast<double>(random.Below(bound) % bound);
  } else {
    at = (static_cast<double>(random.Below(kShareSteps) % kShareSteps) + 0.5) /
         static_cast<double>(kShareSteps) * total;
  }
  std::optional<std::size_t> last;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    if (weights[i] <= 0)
      continue;
    last = i;
    at -= static_cast<double>(weights[i]);
    if (at < 0)
      break;
  }
  return last;
}

// A new cycle of one share: the marks of every file of it cleared (of the kind drawn alone,
// where one is asked for), one file at a time. The weights become the sayings now unshown.
void BeginShareCycle(platform::Services& host, const Collection& collection,
                     const std::vector<FileCount>& counts, std::size_t group,
                     const SayingKind& kind, std::vector<std::int64_t>& unshown) {
  for (std::size_t i = 0; i < collection.files.size(); ++i) {
    unshown[i] = 0;
    if (collection.files[i].group != group || counts[i].count <= 0)
      continue;
    OpenedFile file(collection.files[i].names);
    if (!OpenPhraseFile(host, file, false)) {
      host.files.FetchError();
      continue;
    }
    bool ofKind = true;
    if (kind.kind == cmdline::LengthKind::Any)
      usage::ClearUsedBits(file.table);
    else
      ofKind = ClearUsedOfKind(file.KindFile(host.files), kind) > 0;
    if (ofKind)
      unshown[i] = usage::CountUnused(file.table);
    ClosePhraseFile(host, file, true);
  }
}

// The run over several files (or a folder): the files are counted one by one, a share drawn by
// its percent, and a file of it by its number of sayings not yet shown, so that the draw is
// even over every unshown saying of the share.
void RunCollection(platform::Services& host, const cmdline::Options& options) {
  const Collection collection =
      CollectPhraseFiles(host.files, options.entries, options.sharesGiven);
  const bool oneFolder = options.entries.size() == 1 && options.entries.front().folder;
  const std::string noSayings =
      oneFolder ? "La Cartella \"" + console::MarkupLiteral(options.entries.front().typedName) +
                      "\" Non Contiene Frasi"
                : std::string("Nessuno dei File Indicati Contiene Frasi");
  if (options.testMode) {
    // The test mode looks at the first file alone.
    if (collection.files.empty())
      console::FatalError(host, noSayings);
    const PhraseFileNames& first = collection.files.front().names;
    RunOneFile(host, options, first, first.given);
    return;
  }

  std::vector<FileCount> counts = CountFiles(host, collection, options.resetUsage);
  if (options.listFiles) {
    ListFiles(host.console, collection, counts, options.sharesGiven);
    return;
  }
  // Once a day: the saying of today's record, from the file it names, when that file is as it
  // was; else the draw below makes the day's saying.
  std::vector<std::string> paths;
  for (const CollectedFile& collected : collection.files)
    paths.push_back(collected.names.full);
  const std::optional<DailyRun> daily = StartDaily(host, options, paths);
  if (const std::optional<DailyRecord> record = RecordOfToday(host, options, daily)) {
    for (std::size_t i = 0; i < collection.files.size(); ++i) {
      if (daily->phraseFiles[i] != record->phraseFile)
        continue;
      OpenedFile file(collection.files[i].names);
      if (OpenPhraseFile(host, file, false)) {
        const DrawnSaying drawn = RecordedSaying(host, file, *record, daily->phraseFiles[i]);
        if (drawn.chosen > 0) {
          ShowDrawn(host, file, drawn, options, file.names.given);
          ClosePhraseFile(host, file, true);
          return;
        }
        ClosePhraseFile(host, file, file.counted);
      }
      host.files.FetchError();
      break;
    }
  }

  // A share without a saying gives its runs to the others.
  std::vector<double> shares(collection.groupPercents.size(), 0.0);
  for (std::size_t i = 0; i < collection.files.size(); ++i) {
    if (counts[i].count > 0)
      shares[collection.files[i].group] = collection.groupPercents[collection.files[i].group];
  }
  const std::optional<std::size_t> group = DrawWeighted(host.random, shares);
  if (!group)
    console::FatalError(host, noSayings);

  // The weight of each file of the share drawn: its sayings not yet shown.
  std::vector<std::int64_t> unshown(collection.files.size(), 0);
  for (std::size_t i = 0; i < collection.files.size(); ++i) {
    if (collection.files[i].group == *group && counts[i].count > 0)
      unshown[i] = counts[i].unshown;
  }
  const SayingKind kind = KindOf(options);
  // Each turn that draws no saying takes a file out of the draw: the loop ends.
  bool cycled = false;
  for (;;) {
    const std::optional<std::size_t> chosen = DrawWeighted(host.random, unshown);
    if (!chosen) {
      if (cycled) {
        console::FatalError(host, kind.kind == cmdline::LengthKind::Any
                                      ? noSayings
                                      : noSayings + NoSayingsOfKind(options));
      }
      BeginShareCycle(host, collection, counts, *group, kind, unshown);
      cycled = true;
      continue;
    }
    const PhraseFileNames& names = collection.files[*chosen].names;
    OpenedFile file(names);
    if (!OpenPhraseFile(host, file, false)) {
      unshown[*chosen] = 0;
      host.files.FetchError();
      continue;
    }
    DrawnSaying drawn;
    // Another run may have shown the last of its sayings meanwhile.
    if (kind.kind != cmdline::LengthKind::Any || !usage::AllUsed(file.table))
      drawn = DrawSaying(host, file, kind);
    if (drawn.chosen == 0) {
      unshown[*chosen] = 0;
      ClosePhraseFile(host, file, file.counted);
      continue;
    }
    ShowDrawn(host, file, drawn, options, names.given);
    if (daily)
      KeepDailyPhrase(*daily, host.files, DailyFileOf(file, daily->phraseFiles[*chosen]),
                      drawn.chosen);
    ClosePhraseFile(host, file, true);
    return;
  }
}

// The search: every file the run would read, each saying matched in file order; nothing is
// marked, and no state file is looked for, read or made.
[[noreturn]] void RunSearchOver(platform::Services& host, const cmdline::Options& options,
                                bool oneFile) {
  std::vector<PhraseFileNames> files;
  if (oneFile) {
    std::optional<PhraseFileNames> names =
        DerivePhraseFileNames(host.files, options.typedName, options.fileName);
    if (!names)
      console::FatalError(host, kExtensionMessage);
    files.push_back(std::move(*names));
  } else {
    const Collection collection =
        CollectPhraseFiles(host.files, options.entries, options.sharesGiven);
    for (const CollectedFile& collected : collection.files)
      files.push_back(collected.names);
  }
  const phrases::Colours colours{options.textColour, options.authorColour,
                                 options.backgroundColour};
  platform::EndProgram(host,
                       RunSearch(host, files, *options.matchPattern, options.ignoreCase, colours));
}

}  // namespace

void RunSequence(platform::Services& host, const cmdline::Options& options) {
  const bool oneName =
      options.entries.size() <= 1 && (options.entries.empty() || !options.entries.front().folder);
  if (options.matchPattern)
    RunSearchOver(host, options, oneName);
  const bool oneFile = oneName && !options.listFiles;
  if (!oneFile) {
    RunCollection(host, options);
    return;
  }
  std::optional<PhraseFileNames> names =
      DerivePhraseFileNames(host.files, options.typedName, options.fileName);
  if (!names)
    console::FatalError(host, kExtensionMessage);
  RunOneFile(host, options, *names, options.typedName);
}

void ProgramMain(platform::Services& host, cmdline::Parameters params) {
  cmdline::Options options;
  cmdline::ReadCommandLine(host, params, options);
  RunSequence(host, options);
  platform::EndProgram(host, 0);
}

}  // namespace mottario::app
