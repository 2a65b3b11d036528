// Where phrase lines come from: a text or a compressed phrase file behind one interface, and
// the phrase source of a run, which reads phrases from it through one look-ahead line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "phrases/kept_index.h"
#include "phrases/phrase_types.h"
#include "phrases/text_decoding.h"

namespace mottario::phrases {

class LineSource {
 public:
  virtual ~LineSource() = default;

  // Starts over at the first line: the file is opened afresh, closed first when open.
  virtual void StartOver() = 0;
  // The next line as UTF-8 text (at most kMaxLineBytes of it kept); empty at the end.
  virtual void ReadLine(std::string& line) = 0;
  virtual bool AtEnd() = 0;
  virtual void Close() = 0;

  // A source with positions (a text file) gives the offset of the next byte a read delivers
  // (-1 when it is unknown) and moves there; the others have none.
  virtual bool HasPositions() const { return false; }
  virtual std::int32_t Position() { return -1; }
  virtual void MoveTo(std::int32_t /*offset*/) {}
  // The offset where the line held in the look-ahead begins, for a source with positions: the
  // line last read by ReadLine, or the start line of the next phrase that ReadPhrase left in
  // the look-ahead; -1 when unknown.
  virtual std::int32_t LookAheadStart() { return -1; }

  // The coding method read from a compressed file; nothing for a text file.
  virtual std::optional<std::uint8_t> CodingMethod() const { return std::nullopt; }
  // Whether the sayings come from a fortune cookie file.
  virtual bool Cookies() const { return false; }
  // The source's opening of its file while one is open, else kNoHandle: another step of the
  // run may take a second handle of it (Files::Duplicate) rather than open the file again.
  virtual platform::Files::Handle OpenFile() const { return platform::Files::kNoHandle; }

  // A text or cookie file's encoding as this opening decided it from the file's head, once a
  // line has needed it; nothing before that, and for a source that decodes no text.
  virtual std::optional<TextEncoding> DecidedEncoding() const { return std::nullopt; }
  // The encoding of the file's head as an earlier run decided it for the same version of the
  // file: every opening from now on takes it instead of reading the head. A source that decodes
  // no text ignores it.
  virtual void KnowEncoding(TextEncoding /*encoding*/) {}
  // The encoding of the file's head as DecidedEncoding tells it, decided now from the head
  // while the file is open where no line has needed it yet (a count that decoded no line).
  virtual std::optional<TextEncoding> DecideEncoding() { return DecidedEncoding(); }

  // Reads the next phrase into buffer (see ReadPhraseLineByLine); whether another phrase
  // follows it. A source may read it its own faster way, to exactly the same phrase,
  // look-ahead line and position.
  virtual bool ReadPhrase(std::string& lookAhead, PhraseBuffer& buffer);
  // Reads past the next phrase for a count: buffer.count as ReadPhrase leaves it (the lines
  // themselves need not be kept), the same answer, and the next phrase's start where ReadPhrase
  // puts it, or that start line left unread (lookAhead empty, the source at its start). This
  // default reads the phrase.
  virtual bool SkipPhrase(std::string& lookAhead, PhraseBuffer& buffer) {
    return ReadPhrase(lookAhead, buffer);
  }
  // For a count of a source with positions, at the start line of a phrase, unread (lookAhead
  // empty): skips whole phrases ahead while the source can tell their lines apart quickly,
  // up to starts.size() of them, each one ended by the start line of the next, which is left
  // unread. Each skipped phrase's start goes into starts (as NextPhraseStart would give it);
  // how many were skipped. The phrases SkipPhrase must go through are left to it (0).
  virtual std::size_t SkipWholePhrases(std::span<std::int32_t> /*starts*/) { return 0; }
};

// The phrase source of a run: the file's lines, the line read ahead by the phrase reader
// (the start line of the next phrase, once a phrase has been read), and the index file's
// opening while the source reads through it.
struct PhraseSource {
  std::unique_ptr<LineSource> lines;
  std::string lookAhead;
  KeptIndex index;
};

// Opens or rewinds the source at its first line; lookAhead becomes empty.
inline void OpenSource(PhraseSource& source) {
  source.lines->StartOver();
  source.lookAhead.clear();
}
inline void CloseSource(PhraseSource& source) {
  source.lines->Close();
  source.index.Release();
}
// Whether another phrase can be read: the source is not at its end, or lookAhead holds a line.
inline bool PhraseFollows(PhraseSource& source) {
  return !source.lines->AtEnd() || !source.lookAhead.empty();
}
// Reads the next phrase into buffer; buffer.count is 0 when no line was found. Whether another
// phrase follows it, as PhraseFollows tells.
inline bool ReadPhrase(PhraseSource& source, PhraseBuffer& buffer) {
  const bool follows = source.lines->ReadPhrase(source.lookAhead, buffer);
  if (!source.lines->Cookies())
    SplitTextAuthor(buffer);
  return follows;
}
// The same for a count: buffer.count and the answer as ReadPhrase gives them, the lines not
// necessarily read; the next phrase then starts where the source is, or at the start line in
// lookAhead.
inline bool SkipPhrase(PhraseSource& source, PhraseBuffer& buffer) {
  return source.lines->SkipPhrase(source.lookAhead, buffer);
}

// Opens or rewinds the source as OpenSource does, and whether its file opened; the error of an
// opening that failed is taken, so that nothing is left pending.
inline bool OpenSourceFile(PhraseSource& source, platform::Files& files) {
  OpenSource(source);
  return files.FetchError() == platform::fileerror::kNone;
}
// Whether the phrase file opens for reading now, without reading it: it is closed again, and
// nothing is left pending.
inline bool PhraseFileOpens(platform::Files& files, std::string_view name) {
  const platform::Files::Handle handle = files.Open(name, platform::OpenMode::Read);
  if (handle == platform::Files::kNoHandle) {
    files.FetchError();
    return false;
  }
  files.Close(handle);
  return true;
}

}  // namespace mottario::phrases
