// A text phrase file and its index file: positioning through entries of an index as found
// (shorter than the phrases, or holding any offsets), the index build, positioning through the
// new index, phrase reading and display, and the line count.
// Input: one byte of options (heap budget, test mode), two bytes (low first) giving the length
// of the index file's bytes, those bytes, then the phrase file's bytes.
#include <algorithm>
#include <vector>

#include "fuzz_support.h"
#include "phrases/line_source.h"
#include "phrases/phrase_display.h"
#include "phrases/phrase_index.h"
#include "phrases/phrase_reader.h"
#include "platform_testing/fake_host.h"

using namespace mottario;

namespace {

constexpr std::int32_t kMaxPositionings = 48;

struct Session {
  testing::FakeHost& host;
  phrases::PhraseSource& source;
  const std::string& indexName;
  bool testMode;
};

void ShowPhraseAt(const Session& s, std::int32_t n) {
  phrases::GoToPhrase(s.source, s.host.files, s.indexName, n);
  phrases::PhraseBuffer phrase;
  phrases::ReadPhrase(s.source, phrase);
  FUZZ_CHECK(phrase.count >= 0 && phrase.count <= phrases::kMaxPhraseLines);
  phrases::ShowPhrase(s.host.console, s.host.speaker, s.host.clock, s.host.keyboard, phrase, {},
                      s.testMode);
  // Each positioning starts clean, as each run does.
  s.host.files.FetchError();
}

// Every phrase reached through the index built is the phrase read in order: the same lines.
void CheckIndexAgainstOrder(const Session& s, std::int32_t upTo) {
  std::vector<phrases::PhraseBuffer> inOrder(static_cast<std::size_t>(upTo));
  phrases::OpenSource(s.source);
  for (phrases::PhraseBuffer& phrase : inOrder)
    phrases::ReadPhrase(s.source, phrase);
  for (std::int32_t n = 1; n <= upTo; ++n) {
    const phrases::PhraseBuffer& expected = inOrder[static_cast<std::size_t>(n - 1)];
    // An entry that fails its check is read through, to the same phrase.
    phrases::GoToPhrase(s.source, s.host.files, s.indexName, n);
    phrases::PhraseBuffer reached;
    phrases::ReadPhrase(s.source, reached);
    FUZZ_CHECK(reached.count == expected.count);
    for (std::size_t i = 0; i < static_cast<std::size_t>(expected.count); ++i)
      FUZZ_CHECK(reached.lines[i].View() == expected.lines[i].View());
  }
  s.host.files.FetchError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader input(data, size);
  const std::uint8_t options = input.Byte();
  const auto index = input.Take(input.Le16());
  const std::string indexName = fuzz::WriteScratch("FRASI.USS", index);
  const std::string name = fuzz::WriteScratch("FRASI.MOT", input.Rest());

  testing::FakeHost host(fuzz::HeapBudget(options));
  {
    phrases::PhraseSource source = phrases::TextPhraseSource(host.files, host.heap, name);
    const Session session{host, source, indexName, (options & 0x40) != 0};
    phrases::OpenSource(source);
    host.files.FetchError();

    // The index as found: every entry it holds and two past its end.
    const std::int32_t found =
        std::min<std::int32_t>(static_cast<std::int32_t>(index.size() / 4) + 2, kMaxPositionings);
    for (std::int32_t n = 1; n <= found; ++n)
      ShowPhraseAt(session, n);

    const std::int32_t count = phrases::BuildIndex(source, host.files, indexName);
    host.files.FetchError();
    FUZZ_CHECK(count >= 0);
    for (std::int32_t n = 1; n <= std::min(count, kMaxPositionings); ++n)
      ShowPhraseAt(session, n);
    if (count > kMaxPositionings)
      ShowPhraseAt(session, count);
    CheckIndexAgainstOrder(session, std::min(count, kMaxPositionings));

    FUZZ_CHECK(phrases::CountLines(source) >= 0);
    phrases::CloseSource(source);
  }
  FUZZ_CHECK(host.heap.Used() == 0);
  return 0;
}
