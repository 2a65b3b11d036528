// The phrase reader: phrases from the run's phrase source, text or compressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "phrases/line_source.h"
#include "phrases/phrase_types.h"
#include "platform/files.h"
#include "platform/heap.h"

namespace mottario::phrases {

// The phrase source of a text phrase file, with its read buffer taken from the heap now, and
// of a compressed phrase file, whose buffer is taken when it is opened. Neither is open yet.
PhraseSource TextPhraseSource(platform::FileHandles& files, platform::Heap& heap,
                              std::string_view name);
PhraseSource CompressedPhraseSource(platform::FileHandles& files, platform::Heap& heap,
                                    std::string_view name);
// The phrase source of a fortune cookie file (cookie_source.h), its read buffer taken now.
PhraseSource CookiePhraseSource(platform::FileHandles& files, platform::Heap& heap,
                                std::string_view name);

// OpenSource, CloseSource, PhraseFollows and ReadPhrase are in line_source.h.

// What a line is to the phrase grammar, by its first character as code page 437 gives it: a
// start line, a continuation line ("^"), a note (";"), or an empty line (nothing, or only
// characters without a code page 437 form, which old collections never showed). markEnd: the
// bytes up to and with the "^" of a continuation line.
enum class LineKind : std::uint8_t { Empty, Start, Continuation, Note };
struct LineMark {
  LineKind kind = LineKind::Empty;
  std::size_t markEnd = 0;
};
LineMark MarkOfLine(std::string_view text);

// Rewinds the source and counts all its lines.
std::int32_t CountLines(PhraseSource& source);

// The phrase grammar, one line at a time through lookAhead: notes (";") are dropped, a line
// that begins with "^" continues the phrase (without its "^"), any other line starts one; a
// phrase keeps its lines within the bounds of phrase_types.h, and the start line of the next
// phrase stays in lookAhead.
// Whether another phrase follows.
bool ReadPhraseLineByLine(LineSource& lines, std::string& lookAhead, PhraseBuffer& buffer);
// Its one step that keeps a line: lookAhead (without a leading "^") becomes the phrase's next
// line while the phrase has room (else the phrase is marked cut), and is empty afterwards
// either way. lookAhead is not empty.
void TakeLookAhead(std::string& lookAhead, PhraseBuffer& buffer);

}  // namespace mottario::phrases
