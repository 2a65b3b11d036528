#include "app/draw_run.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/collection_summary.h"
#include "app/daily.h"
#include "app/opened_file.h"
#include "app/run_messages.h"
#include "app/run_output.h"
#include "app/saying_kind.h"
#include "usage/phrase_selection.h"

namespace mottario::app {
namespace {

// The steps of a share draw: far finer than any share the command line can give.
constexpr std::uint32_t kShareSteps = 1'000'000;

// A draw run's files, what their fitting found, and the single named file's opening, which is
// kept from its fitting to its save so that its run opens it once.
struct DrawFiles {
  const RunFiles& files;
  std::vector<FileCount> counts;
  std::optional<OpenedFile> kept;
  // Of several files: what the collection's summary is to hold of each when the run ends
  // (nothing for a file the run cannot vouch for), and whether any of it changed.
  std::vector<std::optional<SummaryMember>> members;
  bool summaryChanged = false;
};

// A file of the run reached for reading: open, and where it lies.
struct Reached {
  Opening opening = Opening::NotOpened;
  OpenedFile* file = nullptr;
};

// File i of the run, opened for reading into slot, or the file the run keeps open.
Reached ReachFile(platform::Services& host, DrawFiles& run, std::size_t i,
                  std::optional<OpenedFile>& slot) {
  if (run.kept)
    return {Opening::Opened, &*run.kept};
  slot.emplace(run.files.collection.files[i].names);
  slot->table.noteEndOfTurn = true;
  const Opening opening = OpenPhraseFile(host, *slot, false);
  return {opening, opening == Opening::Opened ? &*slot : nullptr};
}

// What the summary is to hold of file i after its table's turn, from what the turn's end
// noted (nothing where it could not be noted, or the file's version is unknown).
void NoteMember(DrawFiles& run, std::size_t i, const OpenedFile& file) {
  const CollectedFile& collected = run.files.collection.files[i];
  run.summaryChanged = true;
  if (!file.table.endOfTurn || !collected.version) {
    run.members[i].reset();
    return;
  }
  run.members[i] =
      SummaryMember{file.names.full, file.names.usage, file.names.index, file.names.kind,
                    MemberState{*collected.version, file.table.endOfTurn->usageVersion,
                                file.table.phraseCount, file.table.endOfTurn->unmarked}};
}

// Closes file i of several, its table saved when asked, and notes it for the summary. False
// when the run's mark was left unsaved (ClosePhraseFile).
bool CloseMember(platform::Services& host, DrawFiles& run, std::size_t i, OpenedFile& file,
                 bool save) {
  const bool saved = ClosePhraseFile(host, file, save);
  NoteMember(run, i, file);
  return saved;
}

// Whether the file is the single named one that the run keeps open.
bool Kept(const DrawFiles& run, const OpenedFile& file) {
  return run.kept && &file == &*run.kept;
}

// Lets file i go, its table saved when asked, unless the run keeps it.
void LeaveFile(platform::Services& host, DrawFiles& run, std::size_t i, OpenedFile& file,
               bool save) {
  if (!Kept(run, file))
    CloseMember(host, run, i, file, save);
}

// Closes file i drawn from, the one kept open included, its table saved when asked. False when
// the run's mark was left unsaved (ClosePhraseFile).
bool CloseDrawnFile(platform::Services& host, DrawFiles& run, std::size_t i, OpenedFile& file,
                    bool save) {
  if (Kept(run, file))
    return ClosePhraseFile(host, file, save);
  return CloseMember(host, run, i, file, save);
}

// File i as the summary has it, when its usage file is the one the summary saw at the end of
// the last turn a run of the collection took: no other run has shown a saying of it since.
bool TakeFromSummary(platform::Files& files, DrawFiles& run, std::size_t i) {
  const CollectedFile& collected = run.files.collection.files[i];
  if (!collected.known || files.VersionOf(collected.names.usage) != collected.known->usageVersion)
    return false;
  run.counts[i] = {true, collected.known->count, collected.known->unshown};
  run.members[i] = SummaryMember{collected.names.full, collected.names.usage, collected.names.index,
                                 collected.names.kind, *collected.known};
  return true;
}

// Fits each file's state to it and counts its sayings. A single named file is opened for
// reading and kept open for the draw. Of several, a file the summary vouches for is taken as it
// has it; the others are looked at in turn, each table loaded, counted again when it does not
// fit, and let go again: no more than one table is held at a time, and a table that changed is
// saved. False when memory is short.
bool FitFiles(platform::Services& host, DrawFiles& run, bool reset) {
  const Collection& collection = run.files.collection;
  run.counts.assign(collection.files.size(), {});
  run.members.assign(collection.files.size(), std::nullopt);
  if (run.files.single) {
    run.kept.emplace(collection.files.front().names);
    const Opening opening = OpenPhraseFile(host, *run.kept, reset);
    if (opening == Opening::Opened) {
      // Its weight is drawn against no other: whether a saying is left unshown is enough, and
      // spares counting the marks of every run.
      run.counts.front() = {true, run.kept->table.phraseCount,
                            usage::AllUsed(run.kept->table) ? 0 : 1};
    } else {
      run.kept.reset();
    }
    return opening != Opening::LowMemory;
  }
  for (std::size_t i = 0; i < collection.files.size(); ++i) {
    if (!reset && TakeFromSummary(host.files, run, i))
      continue;
    OpenedFile file(collection.files[i].names);
    file.table.noteEndOfTurn = true;
    const Opening opening = OpenPhraseFile(host, file, reset, usage::FitFor::Counting);
    if (opening == Opening::LowMemory)
      return false;
    run.summaryChanged = true;
    if (opening == Opening::NotOpened)
      continue;
    run.counts[i] = CountOf(file);
    CloseMember(host, run, i, file, usage::CountedThisRun(file.table) || reset);
  }
  return true;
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

// The share drawn by its percent; a share without a saying gives its runs to the others. None
// when no file has a saying.
std::optional<std::size_t> ChooseShare(platform::Random& random, const DrawFiles& run) {
  const Collection& collection = run.files.collection;
  std::vector<double> shares(collection.groupPercents.size(), 0.0);
  for (std::size_t i = 0; i < collection.files.size(); ++i) {
    if (run.counts[i].count > 0)
      shares[collection.files[i].group] = collection.groupPercents[collection.files[i].group];
  }
  return DrawWeighted(random, shares);
}

// The weight of each file of the share: its sayings not yet shown.
std::vector<std::int64_t> FileWeights(const DrawFiles& run, std::size_t group) {
  const Collection& collection = run.files.collection;
  std::vector<std::int64_t> unshown(collection.files.size(), 0);
  for (std::size_t i = 0; i < collection.files.size(); ++i) {
    if (collection.files[i].group == group && run.counts[i].count > 0)
      unshown[i] = run.counts[i].unshown;
  }
  return unshown;
}

// The end of a run without a saying: the file kept open is let go, a new count of a file with
// sayings kept, and the run ends with the message.
RunStatus EndWithoutSaying(platform::Services& host, DrawFiles& run, cmdline::LengthKind kind) {
  const bool opened = run.counts.empty() || run.counts.front().read;
  if (run.kept) {
    ClosePhraseFile(host, *run.kept,
                    usage::CountedThisRun(run.kept->table) && run.kept->table.phraseCount > 0);
  }
  return Failure(NoSayingsMessage(host.messages, run.files, opened, kind));
}

// The end of a run that drew a saying: shown, kept as the day's saying where the day's run asks
// for it, and the table saved, then the wait -w asks for. When the output is gone, the usage file
// is left as it was: without the mark, and never half written.
RunStatus ShowAndSave(platform::Services& host, const cmdline::Options& options,
                      const phrases::Colours& colours, DrawFiles& run, OpenedFile& file,
                      const DrawnSaying& drawn, const DailyRun* keepFor, std::size_t i) {
  if (!ShowDrawn(host, drawn, colours, options.showFile, file.names.given)) {
    CloseDrawnFile(host, run, i, file, false);
    return {kExitOutputGone, {}};
  }
  if (keepFor != nullptr)
    KeepDailyPhrase(*keepFor, host.files, DailyFileOf(file, keepFor->phraseFiles[i]), drawn.chosen);
  const bool saved = CloseDrawnFile(host, run, i, file, true);
  // Once the mark is saved and the lock let go: a wait holds no other run back.
  if (options.waitAfter)
    host.clock.Wait(WaitAfterSaying(drawn.phrase));
  // The saying is out either way: the run did what was asked, and its status stays 0 for the
  // scripts that greet a session with one; the note tells why it may come again.
  if (!saved)
    return DoneWithNote(host.messages.Text(kUnmarkedMessage));
  return {};
}

// Once a day: the saying of today's record, from the file it names, when that file is as it
// was; nothing when there is none, and the draw then makes the day's saying.
std::optional<RunStatus> ShowTodaysSaying(platform::Services& host, const cmdline::Options& options,
                                          const phrases::Colours& colours, DrawFiles& run,
                                          const DailyRun& daily) {
  if (options.resetUsage)
    return std::nullopt;  // the reset forgets the record
  const std::optional<DailyRecord> record = TodaysRecord(daily, host.files);
  if (!record)
    return std::nullopt;
  const auto named =
      std::find(daily.phraseFiles.begin(), daily.phraseFiles.end(), record->phraseFile);
  if (named == daily.phraseFiles.end())
    return std::nullopt;
  const auto i = static_cast<std::size_t>(named - daily.phraseFiles.begin());
  std::optional<OpenedFile> slot;
  const Reached reached = ReachFile(host, run, i, slot);
  if (reached.opening == Opening::LowMemory)
    return Failure(host.messages.Text(kLowMemoryMessage));
  if (reached.file == nullptr)
    return std::nullopt;
  const DrawnSaying drawn = RecordedSaying(host, *reached.file, *record, daily.phraseFiles[i]);
  if (drawn.chosen > 0)
    return ShowAndSave(host, options, colours, run, *reached.file, drawn, nullptr, i);
  LeaveFile(host, run, i, *reached.file, usage::CountedThisRun(reached.file->table));
  return std::nullopt;
}

// A new cycle of one share: the marks of every file of it cleared (of the kind drawn alone,
// where one is asked for), one file at a time. The weights become the sayings now unshown.
// False when memory is short.
bool BeginShareCycle(platform::Services& host, DrawFiles& run, std::size_t group,
                     const SayingKind& kind, std::vector<std::int64_t>& unshown) {
  const Collection& collection = run.files.collection;
  for (std::size_t i = 0; i < collection.files.size(); ++i) {
    unshown[i] = 0;
    if (collection.files[i].group != group || run.counts[i].count <= 0)
      continue;
    std::optional<OpenedFile> slot;
    const Reached reached = ReachFile(host, run, i, slot);
    if (reached.opening == Opening::LowMemory)
      return false;
    if (reached.file == nullptr)
      continue;
    OpenedFile& file = *reached.file;
    bool ofKind = true;
    if (kind.kind == cmdline::LengthKind::Any)
      usage::ClearUsedBits(file.table);
    else
      ofKind = ClearUsedOfKind(file.KindFile(host.files), kind) > 0;
    if (ofKind)
      unshown[i] = usage::CountUnused(file.table);
    LeaveFile(host, run, i, file, true);
  }
  return true;
}

// A file of the share drawn by its unshown sayings, and a saying of it: shown and saved. Each
// turn that draws no saying takes a file out of the draw; when none is left, a new cycle of
// the share begins once, and after it the run ends without a saying.
RunStatus DrawFromShare(platform::Services& host, const cmdline::Options& options,
                        const phrases::Colours& colours, DrawFiles& run, std::size_t group,
                        const std::optional<DailyRun>& daily) {
  std::vector<std::int64_t> unshown = FileWeights(run, group);
  const SayingKind kind{options.lengthKind, options.lengthLimit};
  bool cycled = false;
  for (;;) {
    const std::optional<std::size_t> chosen = DrawWeighted(host.random, unshown);
    if (!chosen) {
      if (cycled)
        return EndWithoutSaying(host, run, kind.kind);
      if (!BeginShareCycle(host, run, group, kind, unshown))
        return Failure(host.messages.Text(kLowMemoryMessage));
      cycled = true;
      continue;
    }
    std::optional<OpenedFile> slot;
    const Reached reached = ReachFile(host, run, *chosen, slot);
    if (reached.opening == Opening::LowMemory)
      return Failure(host.messages.Text(kLowMemoryMessage));
    DrawnSaying drawn;
    // Another run may have shown the last of its sayings meanwhile.
    if (reached.file != nullptr &&
        (kind.kind != cmdline::LengthKind::Any || !usage::AllUsed(reached.file->table)))
      drawn = DrawSaying(host, *reached.file, kind);
    if (drawn.chosen > 0)
      return ShowAndSave(host, options, colours, run, *reached.file, drawn,
                         daily ? &*daily : nullptr, *chosen);
    unshown[*chosen] = 0;
    if (reached.file != nullptr)
      LeaveFile(host, run, *chosen, *reached.file, usage::CountedThisRun(reached.file->table));
  }
}

// Fits the files' state, every name of several accounted for first: each must stand for a
// saying before any file's marks are forgotten (/R) or made. The refusal, where there is one.
std::optional<RunStatus> FitAccountedFiles(platform::Services& host,
                                           const cmdline::Options& options, DrawFiles& run) {
  const bool accountFirst = !run.files.single;
  if (!FitFiles(host, run, options.resetUsage && !accountFirst))
    return Failure(host.messages.Text(kLowMemoryMessage));
  if (!accountFirst)
    return std::nullopt;
  std::vector<std::int32_t> sayings;
  for (const FileCount& count : run.counts)
    sayings.push_back(count.read ? count.count : 0);
  if (std::optional<std::string> fault =
          EntryWithoutSayings(host.messages, run.files.collection, options.entries, sayings))
    return Failure(std::move(*fault));
  if (options.resetUsage && !FitFiles(host, run, true))
    return Failure(host.messages.Text(kLowMemoryMessage));
  return std::nullopt;
}

// The paths of the run's files, as the day's run takes them.
std::vector<std::string> PathsOf(const Collection& collection) {
  std::vector<std::string> paths;
  for (const CollectedFile& collected : collection.files)
    paths.push_back(collected.names.full);
  return paths;
}

// The summary of several files written again where the run changed what it holds: the files
// it vouches for, in the collection's order, then the files of its folders that are none.
void KeepSummary(platform::Files& files, DrawFiles& run) {
  const Collection& collection = run.files.collection;
  if (run.files.single || !run.files.summary ||
      !(run.summaryChanged || collection.passedOverChanged))
    return;
  CollectionSummary summary;
  summary.key = run.files.summary->key;
  summary.members.reserve(run.members.size() + collection.passedOver.size());
  for (std::optional<SummaryMember>& member : run.members) {
    if (member)
      summary.members.push_back(std::move(*member));
  }
  summary.members.insert(summary.members.end(), collection.passedOver.begin(),
                         collection.passedOver.end());
  WriteSummary(files, run.files.summary->fileName, summary);
}

RunStatus Draw(platform::Services& host, const cmdline::Options& options, DrawFiles& run,
               const phrases::Colours& colours) {
  const RunFiles& files = run.files;
  if (std::optional<RunStatus> refused = FitAccountedFiles(host, options, run))
    return std::move(*refused);
  // Drawn before the day's saying is looked for, which draws nothing: a run without a saying
  // to show ends before it looks.
  const std::optional<std::size_t> group = ChooseShare(host.random, run);
  if (!group)
    return EndWithoutSaying(host, run, cmdline::LengthKind::Any);
  // Once a day: today's saying, when the record of the day has one, is shown again and marks
  // nothing; else the draw's saying becomes the day's once it is out.
  std::optional<DailyRun> daily;
  if (options.daily)
    daily = StartDailyRun(host.clock, host.process, PathsOf(files.collection));
  if (daily) {
    if (std::optional<RunStatus> shown = ShowTodaysSaying(host, options, colours, run, *daily))
      return std::move(*shown);
  }
  return DrawFromShare(host, options, colours, run, *group, daily);
}

}  // namespace

RunStatus RunDraw(platform::Services& host, const cmdline::Options& options, const RunFiles& files,
                  const phrases::Colours& colours) {
  DrawFiles run{files, {}, std::nullopt, {}, false};
  RunStatus status = Draw(host, options, run, colours);
  // A run refused (a name without sayings, too little memory) leaves the summary as it was.
  if (status.error.empty())
    KeepSummary(host.files, run);
  return status;
}

RunStatus RunListing(platform::Services& host, const cmdline::Options& options,
                     const RunFiles& files) {
  DrawFiles run{files, {}, std::nullopt, {}, false};
  if (std::optional<RunStatus> refused = FitAccountedFiles(host, options, run))
    return std::move(*refused);
  KeepSummary(host.files, run);
  ListFiles(host.console, host.messages, files.collection, run.counts);
  if (host.console.FlushScreen() == platform::OutputState::kFailed)
    return {kExitOutputGone, {}};
  return {};
}

}  // namespace mottario::app
