// A fortune cookie file of any bytes: every saying read in order, the index build, and every
// saying reached through the new index equal to the one read in order, within a saying's
// bounds; and the count and index, which skip plain cookies by their bytes, agree with every
// saying read in order. Input: one byte of options (heap budget), then the file.
#include <algorithm>
#include <vector>

#include "fuzz_support.h"
#include "phrases/line_source.h"
#include "phrases/phrase_index.h"
#include "phrases/phrase_reader.h"
#include "platform_testing/fake_host.h"

using namespace mottario;

namespace {

constexpr std::size_t kMaxSayings = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader input(data, size);
  const std::uint8_t options = input.Byte();
  const std::string name = fuzz::WriteScratch("biscotti", input.Rest());
  const std::string indexName = fuzz::WriteScratch("biscotti.uss", {});

  testing::FakeHost host(fuzz::HeapBudget(options));
  {
    phrases::PhraseSource source = phrases::CookiePhraseSource(host.files, host.heap, name);
    phrases::OpenSource(source);
    host.files.FetchError();
    std::vector<phrases::PhraseBuffer> inOrder;
    while (inOrder.size() < kMaxSayings && phrases::PhraseFollows(source)) {
      phrases::PhraseBuffer phrase;
      phrases::ReadPhrase(source, phrase);
      FUZZ_CHECK(phrase.count >= 0 && phrase.count <= phrases::kMaxPhraseLines);
      // The head within a saying's bound, its last lines (the author's) after it.
      FUZZ_CHECK(phrase.TextBytes() <= phrases::kMaxSayingBytes + 9 * phrases::kMaxLineBytes);
      for (std::size_t i = 0; i < static_cast<std::size_t>(phrase.count); ++i)
        FUZZ_CHECK(phrase.lines[i].Size() <= phrases::kMaxLineBytes);
      if (phrase.count > 0)
        inOrder.push_back(phrase);
    }
    host.files.FetchError();

    // Every saying's start, as reading them all in order finds it.
    std::vector<std::int32_t> starts;
    phrases::OpenSource(source);
    host.files.FetchError();
    for (bool follows = phrases::PhraseFollows(source);
         follows && starts.size() < static_cast<std::size_t>(phrases::kMaxCountedPhrases);) {
      const std::int32_t start = source.lines->Position();
      phrases::PhraseBuffer phrase;
      follows = phrases::ReadPhrase(source, phrase);
      if (phrase.count == 0)
        break;
      starts.push_back(start);
    }
    host.files.FetchError();

    const phrases::IndexBuild built = phrases::BuildPhraseIndex(source, host.files, indexName);
    host.files.FetchError();
    FUZZ_CHECK(built.phraseCount == static_cast<std::int32_t>(starts.size()));
    for (std::size_t n = 1; built.indexWhole && n <= starts.size(); ++n) {
      FUZZ_CHECK(phrases::ReadIndexEntry(host.files, indexName, static_cast<std::int32_t>(n)) ==
                 starts[n - 1]);
      host.files.FetchError();
    }
    const std::size_t reachable = std::min<std::size_t>(
        inOrder.size(), static_cast<std::size_t>(std::max<std::int32_t>(built.phraseCount, 0)));
    for (std::size_t n = 1; n <= reachable; ++n) {
      phrases::GoToPhrase(source, host.files, indexName, static_cast<std::int32_t>(n));
      phrases::PhraseBuffer reached;
      phrases::ReadPhrase(source, reached);
      const phrases::PhraseBuffer& expected = inOrder[n - 1];
      FUZZ_CHECK(reached.count == expected.count);
      for (std::size_t i = 0; i < static_cast<std::size_t>(expected.count); ++i)
        FUZZ_CHECK(reached.lines[i].View() == expected.lines[i].View());
      FUZZ_CHECK(reached.author == expected.author);
      host.files.FetchError();
    }
    phrases::CloseSource(source);
  }
  FUZZ_CHECK(host.heap.Used() == 0);
  return 0;
}
