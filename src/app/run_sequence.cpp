#include "app/run_sequence.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/collection_summary.h"
#include "app/draw_run.h"
#include "app/file_names.h"
#include "app/opened_file.h"
#include "app/phrase_collection.h"
#include "app/run_messages.h"
#include "app/run_status.h"
#include "app/saying_kind.h"
#include "app/search_run.h"
#include "console/markup.h"
#include "phrases/phrase_display.h"
#include "testmode/test_mode.h"
#include "usage/state_fit.h"
#include "usage/usage_file.h"

namespace mottario::app {
namespace {

// One phrase file named alone (or none: the default one), for a draw, the test mode or a
// search; a listing is always of a collection.
bool SingleNamedFile(const cmdline::Options& options) {
  const bool oneName =
      options.entries.size() <= 1 && (options.entries.empty() || !options.entries.front().folder);
  return oneName && (options.matchPattern || !options.listFiles);
}

// Whether the run keeps a summary of its files: a draw or a listing of several.
bool KeepsSummary(const cmdline::Options& options) {
  return !options.matchPattern && !options.testMode;
}

// The run's phrase files: a single named file, whose extension must be one of the program's
// (nothing otherwise), or the files named and those of the folders named, taken as their
// summary has them where it vouches for them (not when their state is to be forgotten).
std::optional<RunFiles> GatherFiles(platform::Services& host, const cmdline::Options& options) {
  platform::Files& files = host.files;
  RunFiles gathered;
  gathered.single = SingleNamedFile(options);
  if (gathered.single) {
    std::optional<PhraseFileNames> names =
        DerivePhraseFileNames(files, options.typedName, options.fileName);
    if (!names)
      return std::nullopt;
    gathered.collection.files.push_back({std::move(*names), 0, std::nullopt, std::nullopt});
    gathered.collection.groupPercents.push_back(100);
    return gathered;
  }
  std::optional<CollectionSummary> summary;
  if (KeepsSummary(options)) {
    const std::string stateHome =
        StateHome(host.process.Environment("XDG_STATE_HOME"), host.process.Environment("HOME"));
    const bool relative = std::any_of(options.entries.begin(), options.entries.end(),
                                      [](const auto& e) { return !e.foundName.starts_with('/'); });
    gathered.summary =
        PlaceSummary(stateHome, relative ? host.process.CurrentDirectory() : "", options.entries);
    if (gathered.summary && !options.resetUsage)
      summary = ReadSummary(files, gathered.summary->fileName, gathered.summary->key);
  }
  gathered.collection = CollectPhraseFiles(files, options.entries, options.sharesGiven,
                                           summary ? &*summary : nullptr);
  if (options.equalShares)
    GiveEqualShares(gathered.collection, options.entries);
  // One folder named alone, its offensive cookies (-a) with it.
  const auto alone = std::count_if(options.entries.begin(), options.entries.end(),
                                   [](const cmdline::NamedEntry& e) { return !e.joinsPrevious; });
  if (alone == 1 && options.entries.front().folder)
    gathered.folder = options.entries.front().typedName;
  return gathered;
}

// The search: every file the run would read, each saying matched in file order; nothing is
// marked, and no state file is looked for, read or made.
RunStatus RunSearchOver(platform::Services& host, const cmdline::Options& options,
                        const RunFiles& files, const phrases::Colours& colours) {
  if (!files.single) {
    if (std::optional<std::string> fault =
            EntryWithoutSayings(host.messages, files.collection, options.entries, std::nullopt))
      return Failure(std::move(*fault));
  }
  std::vector<PhraseFileNames> names;
  for (const CollectedFile& collected : files.collection.files)
    names.push_back(collected.names);
  const SayingKind kind{options.lengthKind, options.lengthLimit};
  return RunSearch(host, names, *options.matchPattern, options.ignoreCase, kind, colours);
}

// The test mode, on the first file: its title names the file tested as it was found (where
// the search found it, in the case it has on disk). Marks nothing.
RunStatus RunTestModeOn(platform::Services& host, const cmdline::Options& options,
                        const RunFiles& files, const phrases::Colours& colours) {
  if (files.collection.files.empty())
    return Failure(NoSayingsMessage(host.messages, files, false, cmdline::LengthKind::Any));
  OpenedFile file(files.collection.files.front().names);
  const Opening opening = OpenPhraseFile(host, file, options.resetUsage);
  if (opening == Opening::LowMemory)
    return Failure(host.messages.Text(kLowMemoryMessage));
  if (opening == Opening::NotOpened)
    return Failure(NotFoundMessage(host.messages, file.names.given));
  NewCycleWhenAllShown(file.table);
  // It waits for keys: other runs of the phrase file get their turn meanwhile.
  usage::ReleaseUsageLock(file.table, host.files, usage::UsageNamesOf(file.State()));
  testmode::RunTestMode(
      {host.console, host.keyboard, host.speaker, host.clock, host.files, host.messages},
      {file.names.full, file.names.index, file.source, file.table}, colours);
  ClosePhraseFile(host, file, true);
  // The text file's read buffer goes back to the heap with the source.
  if (host.console.FlushScreen() == platform::OutputState::kFailed)
    return {kExitOutputGone, {}};  // the report could not be written out
  return {};
}

// The steps of the run after the options: the files gathered, then the run mode asked for.
RunStatus RunSteps(platform::Services& host, const cmdline::Options& options) {
  const std::optional<RunFiles> files = GatherFiles(host, options);
  if (!files)
    return Failure(ExtensionMessage(host.messages, options.typedName));
  // A folder with more entries than a run reads is refused by its name, never read in part.
  if (const std::optional<std::string>& overfull = files->collection.overfullFolder)
    return Failure(platform::Translate(
        host.messages, "La Cartella \"{1}\" Ha Oltre {2} Voci",
        {console::MarkupLiteral(*overfull), std::to_string(kMostFolderEntries)}));
  const phrases::Colours colours = phrases::ColoursOfSwitches(
      options.textColour, options.authorColour, options.backgroundColour);
  if (options.matchPattern)
    return RunSearchOver(host, options, *files, colours);
  if (options.testMode)
    return RunTestModeOn(host, options, *files, colours);
  if (options.listFiles)
    return RunListing(host, options, *files);
  return RunDraw(host, options, *files, colours);
}

}  // namespace

int EndOfRun(platform::Services& host, const RunStatus& status) {
  if (status.error.empty())
    return status.exitCode;
  host.console.Finish();
  platform::Console& messageConsole = host.messageConsole.Open();
  if (status.exitCode == kExitDone)
    console::WriteNoteMessage(messageConsole, host.messages, status.error);
  else
    console::WriteFatalMessage(messageConsole, host.messages, status.error);
  host.messageConsole.Finish();
  return status.exitCode;
}

int RunSequence(platform::Services& host, const cmdline::Options& options) {
  // As fortune's -u: no saying is turned into the locale's character set.
  if (options.keepUtf8)
    host.console.ChooseOutputForm(platform::OutputForm::kUtf8);
  return EndOfRun(host, RunSteps(host, options));
}

int ProgramMain(platform::Services& host, cmdline::Parameters params) {
  cmdline::Options options;
  if (const std::optional<cmdline::CommandLineEnd> end =
          cmdline::ReadCommandLine(host, params, options, IsPhraseFile))
    return EndOfRun(host, {end->exitCode, end->message});
  return RunSequence(host, options);
}

}  // namespace mottario::app
