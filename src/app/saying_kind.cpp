#include "app/saying_kind.h"

#include <algorithm>
#include <string>

#include "phrases/phrase_index.h"
#include "usage/phrase_selection.h"

namespace mottario::app {
namespace {

// Draws read before the file is read through: with half the unmarked sayings of the kind,
// eight draws miss them all once in 256 runs.
constexpr int kKindDraws = 8;

// The wait after a saying: a second for so many characters, never shorter than the least.
constexpr std::int32_t kCharactersPerSecond = 20;
constexpr std::int32_t kLeastWaitSeconds = 6;

// Reads phrases 1 to the count in order, each handed to seen with its 0-based number.
template <typename Seen>
void ReadThrough(const KindDrawFile& file, Seen seen) {
  phrases::OpenSource(file.source);
  phrases::PhraseBuffer phrase;
  bool follows = phrases::PhraseFollows(file.source);
  for (std::int32_t r = 0; r < file.table.phraseCount && follows; ++r) {
    follows = phrases::ReadPhrase(file.source, phrase);
    if (phrase.count == 0)
      break;
    seen(r, phrase);
  }
}

}  // namespace

std::int32_t SayingLength(const phrases::PhraseBuffer& phrase) {
  if (phrase.count == 0)
    return 0;
  // Characters, each line ended by one: the bytes that begin a UTF-8 character.
  const std::string text = phrases::ShownText(phrase);
  const auto starts = std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<std::uint8_t>(c) & 0xC0) != 0x80;
  });
  return static_cast<std::int32_t>(starts) + 1;
}

int WaitAfterSaying(const phrases::PhraseBuffer& phrase) {
  return std::max(kLeastWaitSeconds, SayingLength(phrase) / kCharactersPerSecond) * 1000;
}

bool OfKind(const phrases::PhraseBuffer& phrase, const SayingKind& kind) {
  switch (kind.kind) {
    case cmdline::LengthKind::Short:
      // The limit itself is short: with 100, a length of 100 is short and 101 long.
      return SayingLength(phrase) <= kind.limit;
    case cmdline::LengthKind::Long:
      return SayingLength(phrase) > kind.limit;
    case cmdline::LengthKind::Any:
      break;
  }
  return true;
}

DrawnSaying PickUnusedOfKind(const KindDrawFile& file, platform::Random& random,
                             const SayingKind& kind) {
  DrawnSaying drawn;
  for (int draw = 0; draw < kKindDraws; ++draw) {
    const std::int32_t n = usage::PickUnusedPhrase(file.table, random);
    if (n == 0)
      return drawn;
    drawn.phrase = {};
    const bool reached = phrases::GoToPhrase(file.source, file.files, file.indexName, n);
    if (reached)
      phrases::ReadPhrase(file.source, drawn.phrase);
    if (reached && drawn.phrase.count > 0 && OfKind(drawn.phrase, kind)) {
      drawn.chosen = n;
      return drawn;
    }
    // The pick has already marked it; unless unmarked, the pass below would skip it.
    usage::UnmarkUsed(file.table, n - 1);
    if (!reached)
      break;  // the index does not fit: the file is read through
  }
  std::uint32_t met = 0;
  ReadThrough(file, [&](std::int32_t r, const phrases::PhraseBuffer& phrase) {
    if (usage::IsUsed(file.table, r) != 0 || !OfKind(phrase, kind))
      return;
    ++met;
    // The first met is always kept, the second replaces it with chance 1/2, the third with 1/3, so
    // each of three ends with 1/3.
    if (random.Below(met) % met == 0) {
      drawn.chosen = r + 1;
      drawn.phrase = phrase;
    }
  });
  if (drawn.chosen > 0)
    usage::MarkUsed(file.table, drawn.chosen - 1);
  else
    drawn.phrase = {};
  return drawn;
}

std::int32_t ClearUsedOfKind(const KindDrawFile& file, const SayingKind& kind) {
  std::int32_t ofKind = 0;
  ReadThrough(file, [&](std::int32_t r, const phrases::PhraseBuffer& phrase) {
    if (!OfKind(phrase, kind))
      return;
    ++ofKind;
    if (usage::IsUsed(file.table, r) != 0)
      usage::UnmarkForNewCycle(file.table, r);
  });
  // Sayings already unmarked count too, so 0 means the file has none of this kind.
  return ofKind;
}

}  // namespace mottario::app
