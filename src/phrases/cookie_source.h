// A fortune cookie file as a line source: each cookie, the text between two lines that hold
// only "%", is one saying laid out by LayOutCookie.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "phrases/cookie_format.h"
#include "phrases/line_source.h"
#include "phrases/read_buffer.h"
#include "phrases/text_decoding.h"
#include "platform/files.h"
#include "platform/heap.h"

namespace mottario::phrases {

// Most bytes of one line of a cookie that are kept. The rest of the line is skipped, and the
// saying counts as cut.
inline constexpr std::size_t kMaxCookieLineBytes = kMaxLineBytes;

// Lines end at LF; a CR before it is dropped. A byte-order mark at the file's start is skipped.
// Lines are decoded by DecodeTextLine in the encoding that DetectTextEncoding tells from the
// file's first kEncodingHead bytes, read once per opening. A cookie that holds only blanks is
// no saying. Of a cookie beyond a saying's bounds (phrase_types.h) only its first lines within
// them and its last eight lines with text, which hold its author, are shaped; the lines between
// are skipped. The positions are the byte offsets of the cookies' starts
// (0, or just behind a separator line), so an index of them finds each saying again. While a
// file error is pending, nothing is read: the source is at its end.
class CookieSource final : public LineSource {
 public:
  // The file under name, not yet open, its text stored as coding tells (a rot13 file's lines
  // are turned back as they are read). Its read buffer is taken from the heap now (the
  // source's own small one when the heap has too little); it is given back with the source.
  CookieSource(platform::FileHandles& files, platform::Heap& heap, std::string_view name,
               CookieCoding coding = CookieCoding::Plain);
  ~CookieSource() override;
  CookieSource(const CookieSource&) = delete;
  CookieSource& operator=(const CookieSource&) = delete;

  void StartOver() override;
  // The lines of the sayings one after another, as ReadPhrase shapes them, the author behind
  // the last one; no phrase grammar ("^", ";") applies to them. A ReadPhrase drops what is left
  // of the saying being read.
  void ReadLine(std::string& line) override;
  bool AtEnd() override;
  void Close() override;

  bool HasPositions() const override { return true; }
  bool Cookies() const override { return true; }
  platform::Files::Handle OpenFile() const override { return handle_; }
  // The start of the cookie that the next saying is read from; -1 when unknown.
  std::int32_t Position() override;
  // Reading goes on at the offset, taken as an unsigned 32-bit position (the start of a
  // cookie, as Position gave it); a failed move changes nothing.
  void MoveTo(std::int32_t offset) override;

  // Reads the next saying, skipping cookies that hold only blanks; lookAhead is left empty.
  // Whether another saying follows.
  bool ReadPhrase(std::string& lookAhead, PhraseBuffer& buffer) override;

  // What the reads since the file was opened found of its lines: their ends, a byte-order
  // mark, and the bytes beyond characters of a UTF-8 file (as ReaderNotes tells them).
  struct FileLines {
    std::int32_t crLf = 0;
    std::int32_t lf = 0;
    std::int32_t unended = 0;
    bool byteOrderMark = false;
    std::int64_t bytesBeyondCharacters = 0;
  };
  const FileLines& LinesRead() const { return linesRead_; }

  // The file's encoding as decided at this opening (code page 437 before it is opened).
  TextEncoding Encoding() const { return encoding_; }
  std::optional<TextEncoding> DecidedEncoding() const override {
    return handle_ != platform::Files::kNoHandle ? std::optional(encoding_) : std::nullopt;
  }
  void KnowEncoding(TextEncoding encoding) override { knownEncoding_ = encoding; }
  // What shaping the last saying did; `cut` is also set when lines were skipped.
  const CookieLayout& LastLayout() const { return lastLayout_; }

 private:
  // One line of the file: its first bytes (without LF, CR and a byte-order mark), whether it
  // holds nothing but blanks, whether it separates cookies, and whether bytes with text were
  // left out of it.
  struct RawLine {
    std::string bytes;
    bool blank = true;
    bool separator = false;
    bool cut = false;
  };

  bool Fill();
  bool NextLine(RawLine& line);
  void FindNextCookie();
  bool ReadCookie(PhraseBuffer& buffer);

  platform::FileHandles& files_;
  std::string name_;
  CookieCoding coding_;
  platform::Files::Handle handle_ = platform::Files::kNoHandle;
  platform::HeapBlock largeBuffer_;
  std::array<std::uint8_t, 512> ownBuffer_{};
  ReadBuffer read_;                // over largeBuffer_, or ownBuffer_
  std::int64_t bufferOffset_ = 0;  // the file offset of buffer_[0]
  bool offsetKnown_ = false;
  TextEncoding encoding_ = TextEncoding::Cp437;
  // The encoding known from before (KnowEncoding): an opening then reads no head.
  std::optional<TextEncoding> knownEncoding_;

  // The first line with text of the next cookie, already read, and that cookie's start.
  std::optional<RawLine> pending_;
  std::int64_t pendingStart_ = 0;

  PhraseBuffer current_;  // the saying ReadLine delivers
  std::size_t currentLine_ = 0;
  CookieLayout lastLayout_;
  FileLines linesRead_;
  std::vector<PhraseLine> decoded_;  // scratch for the shaping
};

}  // namespace mottario::phrases
