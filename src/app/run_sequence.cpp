#include "app/run_sequence.h"

#include <optional>
#include <string>

#include "app/file_names.h"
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

phrases::PhraseSource PhraseSourceFor(platform::Services& host, const PhraseFileNames& names) {
  if (names.kind == PhraseFileKind::Compressed)
    return phrases::CompressedPhraseSource(host.files, host.heap, names.full);
  if (names.kind == PhraseFileKind::Cookie)
    return phrases::CookiePhraseSource(host.files, host.heap, names.full);
  return phrases::TextPhraseSource(host.files, host.heap, names.full);
}

}  // namespace

void RunSequence(platform::Services& host, const cmdline::Options& options) {
  std::optional<PhraseFileNames> names =
      DerivePhraseFileNames(host.files, options.typedName, options.fileName);
  if (!names)
    console::FatalError(host, kExtensionMessage);
  const phrases::Colours colours{options.textColour, options.authorColour,
                                 options.backgroundColour};

  // The text file's read buffer is taken here, a compressed file's at its opening: both
  // before the usage table's bit set.
  phrases::PhraseSource source = PhraseSourceFor(host, *names);
  phrases::OpenSource(source);
  // A compressed file that does not open reads as one without phrases; only a text or cookie
  // file's failure is reported. Fetching clears the code either way.
  if (host.files.FetchError() != platform::fileerror::kNone &&
      names->kind != PhraseFileKind::Compressed) {
    std::string message = "File \"";
    message += console::MarkupLiteral(names->given);
    message += "\" Non Trovato";
    console::FatalError(host, message);
  }
  // Beside the phrase file, or in the user's state directory where they cannot be kept there.
  PlaceStateFiles(host.files, host.process, *names);

  if (options.resetUsage) {
    host.files.Delete(names->usage);
    host.files.Delete(names->index);
  }
  const usage::UsageFiles usageFiles{names->full, names->usage};
  usage::UsageTable table;
  if (!usage::LoadUsageTable(table, host.files, host.heap, usageFiles))
    console::FatalError(host, kLowMemoryMessage);
  bool counted = false;  // in this run: the count and the index are those of the file now
  const auto countAgain = [&] {
    // Taken again, before the count: a file changed while it is being counted keeps a table
    // that the next run finds stale. (The first stamp is taken with whatever error the load
    // left pending, which gives a size of 0; this one is not.)
    const usage::PhraseFileStamp stamp = usage::TakePhraseFileStamp(table, host.files, names->full);
    const phrases::IndexBuild build = phrases::BuildPhraseIndex(source, host.files, names->index);
    table.phraseCount = build.phraseCount;
    table.fileSize = stamp.size;
    table.fileStamp = stamp.stamp;
    table.stampWithheld = !build.indexWhole;
    counted = true;
    if (usage::AllUsed(table))
      usage::ClearUsedBits(table);
  };
  // A table whose index does not fit it, or the file, is counted again as a stale one is.
  if (usage::UsageTableStale(table, usage::TakePhraseFileStamp(table, host.files, names->full)) ||
      !phrases::IndexHoldsTogether(source, host.files, names->index, table.phraseCount))
    countAgain();
  if (usage::AllUsed(table))
    usage::ClearUsedBits(table);

  if (table.phraseCount <= 0 && !options.testMode) {
    // Nothing to show: said so, and nothing is kept of the run.
    phrases::CloseSource(source);
    usage::ReleaseUsageTable(table, host.files);
    console::FatalError(
        host, "Il File \"" + console::MarkupLiteral(names->given) + "\" Non Contiene Frasi");
  }

  if (options.testMode) {
    // It waits for keys: other runs of the phrase file get their turn meanwhile.
    usage::ReleaseUsageLock(table, host.files, usageFiles);
    // The title names the file tested as it was found: where the search found it, in the
    // case it has on disk.
    testmode::RunTestMode(host.console, host.keyboard, host.speaker, host.clock, host.files,
                          {names->full, names->index, source, table}, colours);
  } else {
    std::int32_t chosen = usage::PickUnusedPhrase(table, host.random);
    if (!phrases::GoToPhrase(source, host.files, names->index, chosen) && !counted) {
      // An entry off its phrase, or no such phrase: the table is counted again and the draw
      // made anew. Read through, the phrase is then reached whatever the index holds.
      usage::UnmarkUsed(table, chosen - 1);
      countAgain();
      chosen = usage::PickUnusedPhrase(table, host.random);
      phrases::GoToPhrase(source, host.files, names->index, chosen);
    }
    phrases::PhraseBuffer phrase;
    if (chosen > 0)
      phrases::ReadPhrase(source, phrase);
    phrases::ShowPhrase(host.console, host.speaker, host.clock, host.keyboard, phrase, colours,
                        false);
    // The saying counts as shown once it is out; a reader that quit early had what it wanted.
    if (host.console.FlushScreen() == platform::OutputState::kFailed) {
      // The usage file is left as it was: without the mark, and never half written.
      phrases::CloseSource(source);
      usage::ReleaseUsageTable(table, host.files);
      platform::EndProgram(host, 1);
    }
  }

  phrases::CloseSource(source);
  usage::SaveUsageTable(table, host.files, usageFiles);
  usage::ReleaseUsageTable(table, host.files);
  // The text file's read buffer goes back to the heap with the source.
}

void ProgramMain(platform::Services& host, cmdline::Parameters params) {
  cmdline::Options options;
  cmdline::ReadCommandLine(host, params, options);
  RunSequence(host, options);
  platform::EndProgram(host, 0);
}

}  // namespace mottario::app
