#include "fuzz_support.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "phrases/phrase_display.h"
#include "phrases/phrase_index.h"
#include "phrases/phrase_reader.h"
#include "platform_testing/fake_host.h"

namespace mottario::fuzz {

const std::string& ScratchDir() {
  static const testing::TempDir dir;
  static const std::string path = dir.Path().string();
  return path;
}

std::string WriteScratch(std::string_view name, std::span<const std::uint8_t> bytes) {
  const std::string path = ScratchDir() + "/" + std::string(name);
  testing::WriteBytes(path,
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return path;
}

std::size_t HeapBudget(std::uint8_t selector) {
  switch (selector & 3) {
    case 0:
    case 1:
      return std::size_t{1} << 24;
    case 2:
      // Around the sizes where the buffers stop taking their full size.
      return 60000 + std::size_t{selector} * 64;
    default:
      // A few bytes to a few kilobytes: tiny buffers, or none.
      return static_cast<std::size_t>(selector >> 2) * (selector & 0x80 ? 40 : 1);
  }
}

IndexInput ReadIndexInput(InputReader& input) {
  IndexInput read;
  read.options = input.Byte();
  read.mode = input.Byte();
  read.indexBytes = input.Take(input.Le16());
  return read;
}

namespace {

constexpr std::int32_t kMaxPositionings = 48;
// Sayings of the file read in order, to tell a whole saying of it.
constexpr std::size_t kMaxSayingsInOrder = 4096;

bool SameSaying(const phrases::PhraseBuffer& a, const phrases::PhraseBuffer& b) {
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
  const IndexedFile& file;
  // The file's sayings in order (its first kMaxSayingsInOrder), and whether that is all.
  std::vector<phrases::PhraseBuffer> inOrder;
  bool allInOrder = false;
};

void ReadInOrder(Session& s) {
  phrases::OpenSource(s.source);
  for (bool follows = phrases::PhraseFollows(s.source); follows;) {
    if (s.inOrder.size() == kMaxSayingsInOrder)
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

// A saying reached through a proven entry is one of the file's sayings, whole; one reached
// after a refused entry is read through, so it is saying n.
void CheckReached(const Session& s, std::int32_t n, bool proven,
                  const phrases::PhraseBuffer& phrase) {
  if (proven) {
    FUZZ_CHECK(phrase.count > 0);
    if (s.allInOrder && !s.file.sayingsBeyondOrder) {
      FUZZ_CHECK(
          std::any_of(s.inOrder.begin(), s.inOrder.end(),
                      [&](const phrases::PhraseBuffer& p) { return SameSaying(p, phrase); }));
    }
  } else if (n >= 1 && std::cmp_less_equal(n, s.inOrder.size())) {
    FUZZ_CHECK(SameSaying(phrase, s.inOrder[static_cast<std::size_t>(n - 1)]));
  }
}

void ShowSayingAt(const Session& s, std::int32_t n) {
  const bool proven = phrases::GoToPhrase(s.source, s.host.files, s.file.indexName, n);
  phrases::PhraseBuffer phrase;
  phrases::ReadPhrase(s.source, phrase);
  FUZZ_CHECK(phrase.count >= 0 && phrase.count <= phrases::kMaxPhraseLines);
  CheckReached(s, n, proven, phrase);
  phrases::ShowPhrase(s.host.console, s.host.speaker, s.host.clock, s.host.keyboard, phrase, {},
                      s.file.testMode);
  // Each positioning starts clean, as each run does.
  s.host.files.FetchError();
}

// Every saying reached through the index built is the saying read in order: the same lines,
// and its entry, written whole, is proven.
void CheckIndexAgainstOrder(const Session& s, std::int32_t upTo, bool indexWhole) {
  for (std::int32_t n = 1; n <= upTo && std::cmp_less_equal(n, s.inOrder.size()); ++n) {
    const phrases::PhraseBuffer& expected = s.inOrder[static_cast<std::size_t>(n - 1)];
    const bool proven = phrases::GoToPhrase(s.source, s.host.files, s.file.indexName, n);
    FUZZ_CHECK(proven || !indexWhole);
    phrases::PhraseBuffer reached;
    phrases::ReadPhrase(s.source, reached);
    FUZZ_CHECK(SameSaying(reached, expected));
  }
  s.host.files.FetchError();
}

// The index as the input has it: its bytes as found, or the index built with the mask laid
// over it. The number of entries it holds.
std::size_t WriteIndexUnderTest(const Session& s, const IndexInput& input) {
  if ((input.mode & 1) == 0) {
    testing::WriteBytes(s.file.indexName,
                        std::string_view(reinterpret_cast<const char*>(input.indexBytes.data()),
                                         input.indexBytes.size()));
    return input.indexBytes.size() / s.file.entrySize;
  }
  phrases::BuildPhraseIndex(s.source, s.host.files, s.file.indexName);
  s.host.files.FetchError();
  std::string bytes;
  if (std::filesystem::is_regular_file(s.file.indexName))
    bytes = testing::ReadBytes(s.file.indexName);
  const std::size_t from = input.mode >> 1;
  for (std::size_t i = 0; i < input.indexBytes.size() && from + i < bytes.size(); ++i)
    bytes[from + i] = static_cast<char>(bytes[from + i] ^ input.indexBytes[i]);
  testing::WriteBytes(s.file.indexName, bytes);
  return bytes.size() / s.file.entrySize;
}

}  // namespace

void FuzzIndexAgainstFile(testing::FakeHost& host, phrases::PhraseSource& source,
                          const IndexedFile& file, const IndexInput& input) {
  Session session{host, source, file, {}, false};
  phrases::OpenSource(source);
  host.files.FetchError();
  ReadInOrder(session);

  // The index under test: every entry it holds and two past its end.
  const std::size_t entries = WriteIndexUnderTest(session, input);
  const auto found = static_cast<std::int32_t>(
      std::min<std::size_t>(entries + 2, static_cast<std::size_t>(kMaxPositionings)));
  for (std::int32_t n = 1; n <= found; ++n)
    ShowSayingAt(session, n);

  const phrases::IndexBuild build = phrases::BuildPhraseIndex(source, host.files, file.indexName);
  host.files.FetchError();
  const std::int32_t count = build.phraseCount;
  FUZZ_CHECK(count >= 0);
  for (std::int32_t n = 1; n <= std::min(count, kMaxPositionings); ++n)
    ShowSayingAt(session, n);
  if (count > kMaxPositionings)
    ShowSayingAt(session, count);
  CheckIndexAgainstOrder(session, std::min(count, kMaxPositionings), build.indexWhole);

  FUZZ_CHECK(phrases::CountLines(source) >= 0);
  phrases::CloseSource(source);
}

}  // namespace mottario::fuzz
