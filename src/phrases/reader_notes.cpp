/*
 * Reads a source from start to end and gathers its line counts, encoding and cut sayings. The type
 * of the line source picks the way: cookies are read phrase by phrase and the source's own
 * counters copied afterwards, while text is read line by line and its sayings told apart by the
 * grammar's marks. Any other source is left unopened and gives default notes.
 */
#include "phrases/reader_notes.h"

#include <cstddef>
#include <limits>
#include <string>

#include "phrases/cookie_source.h"
#include "phrases/phrase_reader.h"
#include "phrases/phrase_types.h"
#include "phrases/text_source.h"

namespace mottario::phrases {
namespace {

void Note(NoteList& list, std::int32_t number) {
  // Seven notes leave count at 7 but only the first five numbers stored.
  if (list.count < static_cast<std::int32_t>(list.first.size()))
    list.first[static_cast<std::size_t>(list.count)] = number;
  ++list.count;
}

// A cookie file: every saying read, and what the cookie reader counted of its lines.
ReaderNotes ScanCookieNotes(PhraseSource& source, CookieSource& cookies) {
  ReaderNotes notes;
  OpenSource(source);
  PhraseBuffer buffer;
  std::int32_t saying = 0;
  // ReadPhrase tells whether another phrase follows the one just delivered, so the last one is
  // still noted before the loop ends.
  for (bool follows = PhraseFollows(source); follows;) {
    follows = ReadPhrase(source, buffer);
    if (buffer.count == 0)
      break;
    if (saying < std::numeric_limits<std::int32_t>::max())
      ++saying;
    if (buffer.cut)
      Note(notes.cutSayings, saying);
  }
  const CookieSource::FileLines& lines = cookies.LinesRead();
  notes.lines = lines.crLf + lines.lf + lines.unended;
  notes.crLfLines = lines.crLf;
  notes.lfLines = lines.lf;
  notes.encoding = cookies.Encoding();
  notes.byteOrderMark = lines.byteOrderMark;
  notes.bytesBeyondCharacters = lines.bytesBeyondCharacters;
  source.lookAhead.clear();
  return notes;
}

}  // namespace

ReaderNotes ScanReaderNotes(PhraseSource& source) {
  ReaderNotes notes;
  if (auto* cookies = dynamic_cast<CookieSource*>(source.lines.get()))
    return ScanCookieNotes(source, *cookies);
  auto* text = dynamic_cast<TextSource*>(source.lines.get());
  if (text == nullptr)
    return notes;
  OpenSource(source);
  // Decided before the first line, so that every line's report is of the file's encoding.
  notes.encoding = text->Encoding();
  std::int32_t line = 0;
  std::int32_t saying = 0;
  std::int32_t sayingLines = 0;
  std::size_t sayingBytes = 0;
  std::int32_t lastCut = 0;  // the last saying noted as cut
  std::string read;
  while (!text->AtEnd()) {
    text->ReadLine(read);
    if (line < std::numeric_limits<std::int32_t>::max())
      ++line;
    switch (text->file.lastEnd) {
      case LineEnd::CrLf:
        ++notes.crLfLines;
        break;
      case LineEnd::Lf:
        ++notes.lfLines;
        break;
      case LineEnd::Cr:
        ++notes.crLines;
        break;
      case LineEnd::None:
        break;
    }
    const LineDecoding& decoding = text->file.lastDecoding;
    notes.bytesBeyondCharacters += static_cast<std::int64_t>(decoding.continuationBytes);
    // The grammar's kinds: a continuation line before any start line begins a saying too.
    const LineMark mark = MarkOfLine(read);
    // Such lines are already in the line and line-end counts, but neither begin a saying nor use
    // up its bounds.
    if (mark.kind == LineKind::Empty || mark.kind == LineKind::Note)
      continue;
    if (mark.kind != LineKind::Continuation || saying == 0) {
      ++saying;
      sayingLines = 0;
      sayingBytes = 0;
    }
    const std::size_t shown = read.size() - mark.markEnd;
    // Every line here uses up a number, but only kept ones add bytes: at 65,000 bytes a 1,000-byte
    // line is dropped (66,000 is over 65,536), yet a 500-byte one after it still fits.
    const bool kept = ++sayingLines <= kMaxPhraseLines && sayingBytes + shown <= kMaxSayingBytes;
    if (!kept) {
      // A saying is noted once however many of its lines are dropped; sayings count from 1, so the
      // initial 0 matches none.
      if (lastCut != saying)
        Note(notes.cutSayings, saying);
      lastCut = saying;
      continue;
    }
    sayingBytes += shown;
    if (decoding.cut)
      Note(notes.cutLines, line);
    if (decoding.invalidBytes > 0)
      Note(notes.invalidBytes, line);
  }
  notes.lines = line;
  notes.byteOrderMark = text->file.byteOrderMark;
  // The mark is three bytes but one character.
  if (notes.byteOrderMark)
    notes.bytesBeyondCharacters += 2;
  source.lookAhead.clear();
  return notes;
}

}  // namespace mottario::phrases
