#include "app/run_sequence.h"

#include <optional>
#include <string>

#include "app/file_names.h"
#include "app/run_context.h"
#include "compressed/char_coder.h"
#include "console/markup.h"
#include "phrases/phrase_display.h"
#include "phrases/phrase_index.h"
#include "phrases/phrase_reader.h"
#include "testmode/test_mode.h"
#include "usage/phrase_selection.h"
#include "usage/usage_file.h"

namespace mottario::app {
namespace {

constexpr std::string_view kExtensionMessage =
    "Posso Leggere Solo i File Con Estensione \"^C11.MOT^C12/^C11.TXT^C12\" o \"^C11.CMP^C12\" %n";

// Reads the chosen phrase into the run's buffer: a text file through its index entry, a
// compressed file by reading every phrase up to it.
void ReadChosenPhrase(RunContext& ctx) {
  phrases::OpenSource(ctx);
  if (ctx.compressed) {
    for (std::int32_t n = 0; n < ctx.chosenPhrase; ++n)
      phrases::ReadPhrase(ctx, ctx.phrase);
  } else {
    phrases::SeekText(ctx, phrases::ReadIndexEntry(ctx, ctx.chosenPhrase));
    phrases::ReadPhrase(ctx, ctx.phrase);
  }
}

}  // namespace

void RunSequence(platform::Services& host, std::string_view givenName, std::int16_t textColour,
                 std::int16_t authorColour, std::int16_t backgroundColour, bool testMode,
                 bool resetUsage) {
  RunContext ctx(host);
  ctx.textColour = textColour;
  ctx.authorColour = authorColour;
  ctx.backgroundColour = backgroundColour;
  ctx.testMode = testMode;
  ctx.resetUsage = resetUsage;

  const std::optional<PhraseFileNames> names = DerivePhraseFileNames(givenName);
  if (!names)
    console::FatalError(host, kExtensionMessage);
  ctx.givenName = names->given;
  ctx.fullName = names->full;
  ctx.usageName = names->usage;
  ctx.indexName = names->index;
  ctx.compressed = names->kind == PhraseFileKind::Compressed;

  if (!ctx.compressed) {
    ctx.textFile.name = ctx.fullName;
    phrases::SetupTextBuffer(ctx);
  }
  phrases::OpenSource(ctx);
  // A compressed file that does not open reads as one without phrases; only the text file's
  // failure is reported. Fetching clears the code either way.
  if (host.files.FetchError() != platform::fileerror::kNone && !ctx.compressed) {
    std::string message = "File \"";
    message += ctx.givenName.View();
    message += "\" Non Trovato";
    console::FatalError(host, message);
  }

  if (ctx.resetUsage) {
    host.files.Delete(ctx.usageName);
    host.files.Delete(ctx.indexName);
  }
  const usage::UsageFiles usageFiles{ctx.fullName.View(), ctx.usageName.View()};
  if (!usage::LoadUsageTable(ctx.usage, host.files, host.heap, usageFiles))
    console::FatalError(host, "Memoria Bassa Scarsa (servono 64k)!");
  if (usage::UsageTableStale(ctx.usage,
                             usage::TakePhraseFileStamp(host.files, usageFiles.phraseFile))) {
    // Taken before the count: a file changed while it is being counted keeps a table that
    // the next run finds stale.
    const usage::PhraseFileStamp stamp =
        usage::TakePhraseFileStamp(host.files, usageFiles.phraseFile);
    phrases::BuildIndex(ctx);
    ctx.usage.fileSize = stamp.size;
    ctx.usage.fileStamp = stamp.stamp;
  }
  if (usage::AllUsed(ctx.usage))
    usage::ClearUsedBits(ctx.usage);

  if (ctx.testMode) {
    // It waits for keys: other runs of the phrase file get their turn meanwhile.
    usage::ReleaseUsageLock(ctx.usage, host.files, usageFiles);
    testmode::RunTestMode(ctx);
  } else if (ctx.usage.phraseCount > 0) {
    // A file without phrases shows nothing; its usage table is still written back below.
    ctx.chosenPhrase = usage::PickUnusedPhrase(ctx.usage, host.random);
    ReadChosenPhrase(ctx);
    phrases::ShowPhrase(ctx, ctx.phrase);
  }

  phrases::CloseSource(ctx);
  usage::SaveUsageTable(ctx.usage, host.files, usageFiles);
  usage::ReleaseUsageTable(ctx.usage, host.files);
  phrases::ReleaseTextBuffer(ctx);
}

void ProgramMain(platform::Services& host, cmdline::Parameters params) {
  cmdline::Options options;
  cmdline::ReadCommandLine(host, params, options);
  RunSequence(host, options.fileName, options.textColour, options.authorColour,
              options.backgroundColour, options.testMode, options.resetUsage);
  platform::EndProgram(host, 0);
}

}  // namespace mottario::app
