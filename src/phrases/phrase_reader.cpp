/*
 * Makes the phrase sources of text, compressed and cookie files, and works on the phrases they
 * deliver. Each factory returns a PhraseSource holding a new line source. SayingPrint belongs
 * before SplitTextAuthor: once the author has moved out of the last line, the same saying hashes
 * differently.
 */
#include "phrases/phrase_reader.h"

#include <limits>
#include <memory>
#include <utility>

#include "phrases/compressed_source.h"
#include "phrases/cookie_source.h"
#include "phrases/text_source.h"
#include "platform/byte_hash.h"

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
                                std::string_view name, CookieCoding coding) {
  return PhraseSource{std::make_unique<CookieSource>(files, heap, name, coding), {}, {}};
}

std::int32_t CountLines(PhraseSource& source) {
  OpenSource(source);
  std::int32_t count = 0;
  std::string scratch;
  while (!source.lines->AtEnd()) {
    source.lines->ReadLine(scratch);
    // At the limit the count stays put while reading goes on to the end.
    if (count < std::numeric_limits<std::int32_t>::max())
      ++count;
  }
  return count;
}

void SplitTextAuthor(PhraseBuffer& buffer) {
  // An empty phrase has no last line to index, and an author already found is kept.
  if (buffer.count == 0 || buffer.authorApart || !buffer.author.empty())
    return;
  std::string& last = buffer.lines[static_cast<std::size_t>(buffer.count - 1)].text;
  const std::size_t open = last.rfind('(');
  if (open == std::string::npos)
    return;
  // Copied before the line is cut: "Be (very) kind (Anon)" gives the author "(Anon)" and leaves
  // "Be (very) kind " with its trailing blank.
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
    // An author split from its line gets no blank, so that joining restores the line as it was.
    if (buffer.authorApart && buffer.count > 0)
      text += ' ';
    text += buffer.author;
  }
  return text;
}

std::uint64_t SayingPrint(const PhraseBuffer& buffer) {
  // The count first: a saying and the same with an empty line more hash apart.
  std::uint64_t print = static_cast<std::uint64_t>(buffer.count);
  // Each hash seeds the next, so the order of the lines counts too.
  for (std::int32_t i = 0; i < buffer.count; ++i)
    print = platform::HashBytes(buffer.Line(i), print);
  return platform::HashBytes(buffer.author, print);
}

}  // namespace mottario::phrases
