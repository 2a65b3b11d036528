// A compressed phrase file through the compressed line source: the phrase count of the index
// build, the reading up to a chosen phrase and its display, and the line count of the report.
// Input: one byte that chooses the heap budget, then the file's bytes.
#include <algorithm>

#include "fuzz_support.h"
#include "phrases/line_source.h"
#include "phrases/phrase_display.h"
#include "phrases/phrase_index.h"
#include "phrases/phrase_reader.h"
#include "platform_testing/fake_host.h"

using namespace mottario;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader input(data, size);
  const std::uint8_t selector = input.Byte();
  const std::string name = fuzz::WriteScratch("FRASI.CMP", input.Rest());
  const std::string indexName = fuzz::ScratchDir() + "/FRASI.USS";

  testing::FakeHost host(fuzz::HeapBudget(selector));
  phrases::PhraseSource source = phrases::CompressedPhraseSource(host.files, host.heap, name);
  phrases::OpenSource(source);
  host.files.FetchError();
  const std::int32_t count = phrases::BuildIndex(source, host.files, indexName);
  FUZZ_CHECK(count >= 0);

  // As a run does for its chosen phrase, and the test mode for a jump: read from the start up
  // to the phrase and show it.
  const std::int32_t chosen = std::min<std::int32_t>(count, 1 + selector % 16);
  phrases::GoToPhrase(source, host.files, indexName, chosen);
  phrases::PhraseBuffer phrase;
  phrases::ReadPhrase(source, phrase);
  FUZZ_CHECK(phrase.count >= 0 && phrase.count <= phrases::kMaxPhraseLines);
  phrases::ShowPhrase(host.console, host.speaker, host.clock, host.keyboard, phrase, {},
                      (selector & 0x40) != 0);

  FUZZ_CHECK(phrases::CountLines(source) >= 0);
  phrases::CloseSource(source);
  // Closed, the file holds no memory.
  FUZZ_CHECK(host.heap.Used() == 0);
  return 0;
}
