#include "phrases/phrase_reader.h"

#include <limits>
#include <memory>
#include <utility>

#include "phrases/compressed_source.h"
#include "phrases/cookie_source.h"
#include "phrases/text_source.h"
#include "platform/cp437.h"
#include "platform/unicode.h"

namespace mottario::phrases {

bool LineSource::ReadPhrase(std::string& lookAhead, PhraseBuffer& buffer) {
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
  std::string scratch;
  while (!source.lines->AtEnd()) {
    source.lines->ReadLine(scratch);
    if (count < std::numeric_limits<std::int32_t>::max())
      ++count;
  }
  return count;
}

LineMark MarkOfLine(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const platform::Utf8Char c = platform::DecodeUtf8At(text, pos);
    pos += c.length;
    const std::string_view form = platform::Cp437FromUnicode(c.codePoint).text;
    if (form.empty())
      continue;
    if (form.front() == '^')
      return {LineKind::Continuation, pos};
    return {form.front() == ';' ? LineKind::Note : LineKind::Start, 0};
  }
  return {};
}

void TakeLookAhead(std::string& lookAhead, PhraseBuffer& buffer) {
  const LineMark mark = MarkOfLine(lookAhead);
  const std::size_t skip = mark.kind == LineKind::Continuation ? mark.markEnd : 0;
  if (buffer.count < kMaxPhraseLines &&
      buffer.TextBytes() + lookAhead.size() - skip <= kMaxSayingBytes) {
    // The line's storage changes places with the look-ahead's: nothing is copied but the "^".
    PhraseLine& line = buffer.AddLine();
    std::swap(line.text, lookAhead);
    if (skip > 0)
      line.text.erase(0, skip);
  } else {
    buffer.cut = true;
  }
  lookAhead.clear();
}

void SplitTextAuthor(PhraseBuffer& buffer) {
  if (buffer.count == 0 || buffer.authorApart || !buffer.author.empty())
    return;
  std::string& last = buffer.lines[static_cast<std::size_t>(buffer.count - 1)].text;
  const std::size_t open = last.rfind('(');
  if (open == std::string::npos)
    return;
  buffer.author.assign(last, open);
  last.resize(open);
}

std::string ShownText(const PhraseBuffer& buffer) {
  std::string text;
  for (std::int32_t i = 0; i < buffer.count; ++i) {
    if (i > 0)
      text += '\n';
    text += buffer.Line(i);
  }
  if (!buffer.author.empty()) {
    if (buffer.authorApart && buffer.count > 0)
      text += ' ';
    text += buffer.author;
  }
  return text;
}

bool ReadPhraseLineByLine(LineSource& lines, std::string& lookAhead, PhraseBuffer& buffer) {
  buffer.Clear();
  bool going = true;
  while (going && (!lines.AtEnd() || !lookAhead.empty())) {
    if (!lookAhead.empty()) {
      switch (MarkOfLine(lookAhead).kind) {
        case LineKind::Continuation:
          TakeLookAhead(lookAhead, buffer);
          break;
        case LineKind::Note:
        case LineKind::Empty:
          lookAhead.clear();
          break;
        case LineKind::Start:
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
