/*
 * Splits lines into phrases: a line's kind and whether the phrase has begun decide if it is kept,
 * dropped or ends the phrase. The start line that ends one phrase waits in lookAhead and opens the
 * next, so successive reads must share that string.
 */
#include "phrases/phrase_grammar.h"

#include <utility>

#include "platform/cp437.h"
#include "platform/unicode.h"

namespace mottario::phrases {

LineMark MarkOfLine(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const platform::Utf8Char c = platform::DecodeUtf8At(text, pos);
    pos += c.length;
    const std::string_view form = platform::Cp437FromUnicode(c.codePoint).text;
    if (form.empty())
      continue;
    // Behind one three-byte character without a form, pos is 4 here, so that character is erased
    // along with the "^".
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
  // After the swap this holds the line's former storage, which must not pass for a pending line.
  lookAhead.clear();
}

LineStep StepLookAhead(std::string& lookAhead, PhraseBuffer& buffer) {
  const LineStep step = StepOfLine(MarkOfLine(lookAhead).kind, buffer.count > 0);
  if (step == LineStep::Keep)
    TakeLookAhead(lookAhead, buffer);
  else if (step == LineStep::Drop)
    lookAhead.clear();
  return step;
}

bool ReadPhraseLineByLine(LineSource& lines, std::string& lookAhead, PhraseBuffer& buffer) {
  buffer.Clear();
  while (!lines.AtEnd() || !lookAhead.empty()) {
    // The start line of the next phrase stays in lookAhead.
    if (!lookAhead.empty() && StepLookAhead(lookAhead, buffer) == LineStep::EndPhrase)
      return true;
    // Reached only with lookAhead empty, since keeping or dropping a line clears it.
    lines.ReadLine(lookAhead);
  }
  // The last phrase also ends here, so buffer.count tells whether one was read.
  return false;  // at the end
}

}  // namespace mottario::phrases
