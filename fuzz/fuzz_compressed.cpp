// A compressed phrase file through the compressed line source: the phrase count of the index
// build, the reading up to a chosen phrase and its display, and the line count of the report.
// Input: one byte that chooses the heap budget, then the file's bytes.
#include <algorithm>

#include "app/run_context.h"
#include "compressed/char_coder.h"
#include "fuzz_support.h"
#include "phrases/phrase_display.h"
#include "phrases/phrase_index.h"
#include "phrases/phrase_reader.h"
#include "platform_testing/fake_host.h"

using namespace mottario;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader input(data, size);
  const std::uint8_t selector = input.Byte();
  const std::string name = fuzz::WriteScratch("FRASI.CMP", input.Rest());

  testing::FakeHost host(fuzz::HeapBudget(selector));
  app::RunContext ctx(host.services);
  ctx.compressed = true;
  ctx.givenName = name;
  ctx.fullName = name;
  ctx.indexName = fuzz::ScratchDir() + "/FRASI.USS";
  ctx.testMode = (selector & 0x40) != 0;

  phrases::OpenSource(ctx);
  host.files.FetchError();
  phrases::BuildIndex(ctx);
  const std::int32_t count = ctx.usage.phraseCount;
  FUZZ_CHECK(count >= 0);

  // As a run does for its chosen phrase, and the test mode for a jump: read from the start up
  // to the phrase and show it.
  const std::int32_t chosen = std::min<std::int32_t>(count, 1 + selector % 16);
  phrases::OpenSource(ctx);
  for (std::int32_t n = 0; n < chosen; ++n)
    phrases::ReadPhrase(ctx, ctx.phrase);
  FUZZ_CHECK(ctx.phrase.count >= 0 && ctx.phrase.count <= phrases::kMaxPhraseLines);
  phrases::ShowPhrase(ctx, ctx.phrase);

  phrases::CountLines(ctx);
  FUZZ_CHECK(ctx.lineCount >= 0);
  phrases::CloseSource(ctx);
  FUZZ_CHECK(!ctx.coder.open);
  FUZZ_CHECK(host.heap.Used() == 0);
  return 0;
}
