// A text phrase file and its index file: positioning through entries of an index as found
// (shorter than the phrases, or holding any offsets), the index build, positioning through the
// new index, phrase reading and display, and the line count. An entry that GoToPhrase takes
// as proven always leads to a whole phrase of the file; one it refuses leaves the phrase to be
// read through, and an index just built is always proven.
// Input: one byte of options (heap budget, test mode), two bytes (low first) giving the length
// of the index file's bytes, those bytes, then the phrase file's bytes.
#include <algorithm>
#include <utility>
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
// Phrases of the file read in order, to tell a whole phrase of it.
constexpr std::size_t kMaxPhrasesInOrder = 4096;

bool SamePhrase(const phrases::PhraseBuffer& a, const phrases::PhraseBuffer& b) {
  if (a.count != b.count)
    return false;
  for (std::size_t i = 0; i < static_cast<std::size_t>(a.count); ++i) {
    if (a.lines[i].View() != b.lines[i].View())
      return false;
  }
  return true;
}

struct Session {
  testing::FakeHost& host;
  phrases::PhraseSource& source;
  const std::string& indexName;
  bool testMode;
  // The file's phrases in order (its first kMaxPhrasesInOrder), and whether that is all.
  std::vector<phrases::PhraseBuffer> inOrder;
  bool allInOrder = false;
  // The text goes on past an end-of-file byte.
  bool strayEnd = false;
};

void ReadInOrder(Session& s) {
  phrases::OpenSource(s.source);
  for (bool follows = phrases::PhraseFollows(s.source); follows;) {
    if (s.inOrder.size() == kMaxPhrasesInOrder)
      return;
    phrases::PhraseBuffer phrase;
    follows = phrases::ReadPhrase(s.source, phrase);
    if (phrase.count == 0)
      break;
    s.inOrder.push_back(phrase);
  }
  s.allInOrder = true;
  s.host.files.FetchError();
}

// A phrase reached through a proven entry is one of the file's phrases, whole; one reached
// after a refused entry is read through, so it is phrase n.
void CheckReached(const Session& s, std::int32_t n, bool proven,
                  const phrases::PhraseBuffer& phrase) {
  if (proven) {
    FUZZ_CHECK(phrase.count > 0);
    if (s.allInOrder && !s.strayEnd) {
      FUZZ_CHECK(
          std::any_of(s.inOrder.begin(), s.inOrder.end(),
                      [&](const phrases::PhraseBuffer& p) { return SamePhrase(p, phrase); }));
    }
  } else if (n >= 1 && std::cmp_less_equal(n, s.inOrder.size())) {
    FUZZ_CHECK(SamePhrase(phrase, s.inOrder[static_cast<std::size_t>(n - 1)]));
  }
}

// Whether the file's text goes on past an end-of-file byte (0x1A). An index entry behind it is
// followed as found, since proving that no such byte stands before an entry would mean reading
// the file up to it: the phrase reached is whole, but the reader in order never meets it.
template <typename Bytes>
bool TextGoesOnPastAnEndOfFileByte(const Bytes& text) {
  const auto end = std::find(text.begin(), text.end(), std::uint8_t{0x1A});
  return end != text.end() && end + 1 != text.end();
}

void ShowPhraseAt(const Session& s, std::int32_t n) {
  const bool proven = phrases::GoToPhrase(s.source, s.host.files, s.indexName, n);
  phrases::PhraseBuffer phrase;
  phrases::ReadPhrase(s.source, phrase);
  FUZZ_CHECK(phrase.count >= 0 && phrase.count <= phrases::kMaxPhraseLines);
  CheckReached(s, n, proven, phrase);
  phrases::ShowPhrase(s.host.console, s.host.speaker, s.host.clock, s.host.keyboard, phrase, {},
                      s.testMode);
  // Each positioning starts clean, as each run does.
  s.host.files.FetchError();
}

// Every phrase reached through the index built is the phrase read in order: the same lines,
// and its entry, written whole, is proven.
void CheckIndexAgainstOrder(const Session& s, std::int32_t upTo, bool indexWhole) {
  for (std::int32_t n = 1; n <= upTo && std::cmp_less_equal(n, s.inOrder.size()); ++n) {
    const phrases::PhraseBuffer& expected = s.inOrder[static_cast<std::size_t>(n - 1)];
    const bool proven = phrases::GoToPhrase(s.source, s.host.files, s.indexName, n);
    FUZZ_CHECK(proven || !indexWhole);
    phrases::PhraseBuffer reached;
    phrases::ReadPhrase(s.source, reached);
    FUZZ_CHECK(SamePhrase(reached, expected));
  }
  s.host.files.FetchError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader input(data, size);
  const std::uint8_t options = input.Byte();
  const auto index = input.Take(input.Le16());
  const std::string indexName = fuzz::WriteScratch("FRASI.USS", index);
  const auto text = input.Rest();
  const std::string name = fuzz::WriteScratch("FRASI.MOT", text);

  testing::FakeHost host(fuzz::HeapBudget(options));
  {
    phrases::PhraseSource source = phrases::TextPhraseSource(host.files, host.heap, name);
    Session session{host, source, indexName, (options & 0x40) != 0, {}, false};
    session.strayEnd = TextGoesOnPastAnEndOfFileByte(text);
    phrases::OpenSource(source);
    host.files.FetchError();
    ReadInOrder(session);

    // The index as found: every entry it holds and two past its end.
    const std::int32_t found =
        std::min<std::int32_t>(static_cast<std::int32_t>(index.size() / 4) + 2, kMaxPositionings);
    for (std::int32_t n = 1; n <= found; ++n)
      ShowPhraseAt(session, n);

    const phrases::IndexBuild build = phrases::BuildPhraseIndex(source, host.files, indexName);
    host.files.FetchError();
    const std::int32_t count = build.phraseCount;
    FUZZ_CHECK(count >= 0);
    for (std::int32_t n = 1; n <= std::min(count, kMaxPositionings); ++n)
      ShowPhraseAt(session, n);
    if (count > kMaxPositionings)
      ShowPhraseAt(session, count);
    CheckIndexAgainstOrder(session, std::min(count, kMaxPositionings), build.indexWhole);

    FUZZ_CHECK(phrases::CountLines(source) >= 0);
    phrases::CloseSource(source);
  }
  FUZZ_CHECK(host.heap.Used() == 0);
  return 0;
}
