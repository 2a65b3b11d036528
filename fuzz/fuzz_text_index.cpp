// A text phrase file and its index file: positioning through entries of an index as found
// (shorter than the phrases, or holding any offsets), the index build, positioning through the
// new index, phrase reading and display, and the line count.
// Input: one byte of options (heap budget, test mode), two bytes (low first) giving the length
// of the index file's bytes, those bytes, then the phrase file's bytes.
#include <algorithm>

#include "app/run_context.h"
#include "fuzz_support.h"
#include "phrases/phrase_display.h"
#include "phrases/phrase_index.h"
#include "phrases/phrase_reader.h"
#include "platform_testing/fake_host.h"

using namespace mottario;

namespace {

constexpr std::int32_t kMaxPositionings = 48;

void ShowPhraseAt(app::RunContext& ctx, std::int32_t n) {
  phrases::OpenSource(ctx);
  phrases::SeekText(ctx, phrases::ReadIndexEntry(ctx, n));
  phrases::ReadPhrase(ctx, ctx.phrase);
  FUZZ_CHECK(ctx.phrase.count >= 0 && ctx.phrase.count <= phrases::kMaxPhraseLines);
  phrases::ShowPhrase(ctx, ctx.phrase);
  // Each positioning starts clean, as each run does.
  ctx.host.files.FetchError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader input(data, size);
  const std::uint8_t options = input.Byte();
  const auto index = input.Take(input.Le16());
  const std::string indexName = fuzz::WriteScratch("FRASI.USS", index);
  const std::string name = fuzz::WriteScratch("FRASI.MOT", input.Rest());

  testing::FakeHost host(fuzz::HeapBudget(options));
  app::RunContext ctx(host.services);
  ctx.compressed = false;
  ctx.givenName = name;
  ctx.fullName = name;
  ctx.indexName = indexName;
  ctx.textFile.name = name;
  ctx.testMode = (options & 0x40) != 0;
  phrases::SetupTextBuffer(ctx);
  phrases::OpenSource(ctx);
  host.files.FetchError();

  // The index as found: every entry it holds and two past its end.
  const std::int32_t found =
      std::min<std::int32_t>(static_cast<std::int32_t>(index.size() / 4) + 2, kMaxPositionings);
  for (std::int32_t n = 1; n <= found; ++n)
    ShowPhraseAt(ctx, n);

  phrases::BuildIndex(ctx);
  host.files.FetchError();
  const std::int32_t count = ctx.usage.phraseCount;
  FUZZ_CHECK(count >= 0);
  for (std::int32_t n = 1; n <= std::min(count, kMaxPositionings); ++n)
    ShowPhraseAt(ctx, n);
  if (count > kMaxPositionings)
    ShowPhraseAt(ctx, count);

  phrases::CountLines(ctx);
  FUZZ_CHECK(ctx.lineCount >= 0);
  phrases::CloseSource(ctx);
  phrases::ReleaseTextBuffer(ctx);
  FUZZ_CHECK(host.heap.Used() == 0);
  return 0;
}
