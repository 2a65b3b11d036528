// The phrase grammar of text phrase files, in one place: which lines start a phrase, continue
// it ("^"), are notes (";") or are empty, and where a phrase ends. The line-by-line reader is
// its reference; the text source's fast reads and the reader's notes take their decisions
// from the same functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "phrases/line_source.h"
#include "phrases/phrase_types.h"

namespace mottario::phrases {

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

// What the grammar does with a line of a kind, in a phrase that has lines (begun) or none yet:
// keeps it as the phrase's next line (a start line that begins the phrase, or a continuation
// line), drops it (a note, an empty line), or ends the phrase before it (a start line, which
// begins the next phrase).
enum class LineStep : std::uint8_t { Keep, Drop, EndPhrase };
constexpr LineStep StepOfLine(LineKind kind, bool begun) {
  switch (kind) {
    case LineKind::Continuation:
      return LineStep::Keep;
    case LineKind::Start:
      return begun ? LineStep::EndPhrase : LineStep::Keep;
    case LineKind::Note:
    case LineKind::Empty:
      break;
  }
  return LineStep::Drop;
}

// The kind of a line of a text file told by its first byte alone, where the byte tells it: in
// either encoding, "^", ";", CR and LF (the end of an empty line) and the other bytes below
// 0x80; in code page 437, every byte. Decode: a byte that may begin a UTF-8 character, or the
// end-of-file byte (0x1A), which lines never reach: the line must be decoded to be told.
enum class FirstByte : std::uint8_t { Start, Continuation, Note, Empty, Decode };
using FirstByteTable = std::array<FirstByte, 256>;

constexpr FirstByteTable FirstByteKinds(bool cp437) {
  FirstByteTable kinds{};
  for (std::size_t b = 0; b < kinds.size(); ++b) {
    if (b == '^')
      kinds[b] = FirstByte::Continuation;
    else if (b == ';')
      kinds[b] = FirstByte::Note;
    else if (b == 0x0D || b == 0x0A)
      kinds[b] = FirstByte::Empty;
    else if (b == 0x1A || (b >= 0x80 && !cp437))
      kinds[b] = FirstByte::Decode;
    else
      kinds[b] = FirstByte::Start;
  }
  return kinds;
}

inline constexpr FirstByteTable kCp437FirstBytes = FirstByteKinds(true);
inline constexpr FirstByteTable kOtherFirstBytes = FirstByteKinds(false);

// The line kind a first byte tells; not for FirstByte::Decode.
constexpr LineKind KindOfFirstByte(FirstByte first) {
  switch (first) {
    case FirstByte::Start:
      return LineKind::Start;
    case FirstByte::Continuation:
      return LineKind::Continuation;
    case FirstByte::Note:
      return LineKind::Note;
    case FirstByte::Empty:
    case FirstByte::Decode:
      break;
  }
  return LineKind::Empty;
}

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
// The step of a line held in lookAhead (not empty): kept, dropped (lookAhead emptied), or
// left in lookAhead as the start line of the next phrase. Which step it was.
LineStep StepLookAhead(std::string& lookAhead, PhraseBuffer& buffer);

}  // namespace mottario::phrases
