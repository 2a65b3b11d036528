// A usage file through its load and validity test, then what a run does with the table: the
// all-used test and clearing, the count of marks, the draw of an unused phrase, and the save.
// The phrase file beside it has a fixed size and date and time (see the seeds' header bytes),
// so that inputs can match it and reach the paths of a valid table.
// Input: the usage file's bytes.
#include <string>

#include "app/run_context.h"
#include "fuzz_support.h"
#include "phrases/phrase_reader.h"
#include "platform_testing/fake_host.h"
#include "usage/phrase_selection.h"
#include "usage/usage_file.h"

using namespace mottario;

namespace {

// The phrase file: 2 phrases, 24 bytes.
constexpr std::string_view kPhraseFile = "Uno (Primo)\r\nDue (Sec)\r\n";

const std::string& PhraseFile(testing::FakeHost& host) {
  static const std::string name = [&] {
    const std::string path = fuzz::ScratchDir() + "/FRASI.MOT";
    testing::WriteBytes(path, kPhraseFile);
    const auto handle = host.files.Open(path, platform::OpenMode::ReadWrite);
    host.files.SetStamp(handle, platform::PackDateTime(fuzz::kFixedWhen));
    host.files.Close(handle);
    host.files.FetchError();
    return path;
  }();
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing::FakeHost host;
  const std::string& name = PhraseFile(host);
  const std::string usageName = fuzz::WriteScratch("FRASI.USO", {data, size});

  app::RunContext ctx(host.services);
  ctx.compressed = false;
  ctx.givenName = name;
  ctx.fullName = name;
  ctx.textFile.name = name;
  ctx.usageName = usageName;
  ctx.indexName = fuzz::ScratchDir() + "/FRASI.USS";
  phrases::SetupTextBuffer(ctx);

  usage::LoadUsageTable(ctx);
  const bool stale = usage::UsageTableStale(ctx);
  host.files.FetchError();
  if (stale) {
    // The run counts the phrases again; the marks stay.
    ctx.usage.phraseCount = 2;
    const usage::PhraseFileStamp stamp = usage::TakePhraseFileStamp(ctx);
    ctx.usage.fileSize = stamp.size;
    ctx.usage.fileStamp = stamp.stamp;
    FUZZ_CHECK(stamp.size == static_cast<std::int32_t>(kPhraseFile.size()));
  }
  if (usage::AllUsed(ctx)) {
    usage::ClearUsedBits(ctx);
    FUZZ_CHECK(usage::CountUsed(ctx) == 0);
  }
  const std::int32_t used = usage::CountUsed(ctx);
  FUZZ_CHECK(used >= 0 && used <= 8 * static_cast<std::int32_t>(usage::UsedBytes(ctx)));
  if (ctx.usage.phraseCount > 0) {
    const std::int32_t before = used;
    ctx.chosenPhrase = usage::PickUnusedPhrase(ctx);
    FUZZ_CHECK(ctx.chosenPhrase >= 1 && ctx.chosenPhrase <= ctx.usage.phraseCount);
    FUZZ_CHECK(usage::IsUsed(ctx, ctx.chosenPhrase - 1) == 1);
    if (ctx.usage.phraseCount <= 65535)
      FUZZ_CHECK(usage::CountUsed(ctx) == before + 1);
  }
  usage::SaveUsageTable(ctx);
  host.files.FetchError();
  usage::ReleaseUsageTable(ctx);
  phrases::ReleaseTextBuffer(ctx);
  FUZZ_CHECK(host.heap.Used() == 0);
  return 0;
}
