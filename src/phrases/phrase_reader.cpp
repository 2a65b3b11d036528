#include "phrases/phrase_reader.h"

#include <limits>
#include <memory>

#include "phrases/compressed_source.h"
#include "phrases/cookie_source.h"
#include "phrases/text_source.h"

namespace mottario::phrases {

bool LineSource::ReadPhrase(Line80& lookAhead, PhraseBuffer& buffer) {
  return ReadPhraseLineByLine(*this, lookAhead, buffer);
}

PhraseSource TextPhraseSource(platform::FileHandles& files, platform::Heap& heap,
                              std::string_view name) {
  return PhraseSource{std::make_unique<TextSource>(files, heap, name), {}, {}};
}

PhraseSource CompressedPhraseSource(platform::FileHandles& files, platform::Heap& heap,
                                    std::string_view name) {
  return PhraseSource{std::make_unique<CompressedSource>(files, heap, name), {}, {}};
}

PhraseSource CookiePhraseSource(platform::FileHandles& files, platform::Heap& heap,
                                std::string_view name) {
  return PhraseSource{std::make_unique<CookieSource>(files, heap, name), {}, {}};
}

std::int32_t CountLines(PhraseSource& source) {
  OpenSource(source);
  std::int32_t count = 0;
  Line80 scratch;
  while (!source.lines->AtEnd()) {
    source.lines->ReadLine(scratch);
    if (count < std::numeric_limits<std::int32_t>::max())
      ++count;
  }
  return count;
}

void TakeLookAhead(Line80& lookAhead, PhraseBuffer& buffer) {
  if (buffer.count < kMaxPhraseLines) {
    // Only the characters in use are copied, the "^" left behind.
    const std::size_t skip = lookAhead.Front() == '^' ? 1 : 0;
    buffer.lines[static_cast<std::size_t>(buffer.count)].Assign(lookAhead.View().substr(skip));
    ++buffer.count;
  }
  lookAhead.Clear();
}

bool ReadPhraseLineByLine(LineSource& lines, Line80& lookAhead, PhraseBuffer& buffer) {
  buffer.count = 0;
  bool going = true;
  while (going && (!lines.AtEnd() || !lookAhead.Empty())) {
    if (!lookAhead.Empty()) {
      switch (lookAhead.Front()) {
        case '^':
          TakeLookAhead(lookAhead, buffer);
          break;
        case ';':
          lookAhead.Clear();
          break;
        default:
          if (buffer.count == 0) {
            TakeLookAhead(lookAhead, buffer);
          } else {
            going = false;  // the start line of the next phrase stays in lookAhead
          }
          break;
      }
    }
    if (going)
      lines.ReadLine(lookAhead);
  }
  // Stopped at the start line of the next phrase, or else at the end.
  return !going;
}

}  // namespace mottario::phrases
