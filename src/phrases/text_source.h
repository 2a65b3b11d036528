// The text phrase file as a line source: a buffered byte stream over a DOS handle.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "phrases/line_source.h"
#include "phrases/phrase_grammar.h"
#include "phrases/read_buffer.h"
#include "phrases/text_decoding.h"
#include "platform/files.h"
#include "platform/heap.h"

namespace mottario::phrases {

// How a line of a text phrase file ended.
enum class LineEnd { None, CrLf, Lf, Cr };

// How the phrase count finds the line ends of a loaded block: a byte at a time, or 64 bytes
// at a time with SSE2 compares. Both find the same lines.
enum class LineEndScan : std::uint8_t { Plain, Sse2 };

// The ways this build can take, the plain one first and the fastest last.
std::span<const LineEndScan> LineEndScans();

// The state of the open text phrase file and its buffer.
struct TextFile {
  std::string name;
  platform::Files::Handle handle = platform::Files::kNoHandle;
  std::array<std::uint8_t, 128> ownBuffer{};
  ReadBuffer read;             // over the large read buffer, or ownBuffer
  std::size_t bufferStop = 0;  // the first end-of-file byte loaded, else read.end
  // The handle's position as the system keeps it, once the system has reported or set it
  // since the file was opened: it lies behind the bytes loaded, so it grows by each load.
  std::int64_t systemPosition = 0;
  bool systemPositionKnown = false;
  // Most bytes the next load reads. A seek is made to read a phrase or a few, so the loads
  // after it start small and double up to the buffer's size; reading from the start of the
  // file, every load fills the buffer.
  std::size_t loadLimit = std::numeric_limits<std::size_t>::max();
  // The next load reads the file's first bytes, where a byte-order mark is skipped; whether
  // one was.
  bool atStart = false;
  bool byteOrderMark = false;
  // The reads of this opening began at the file's start, not at a seek: they go on through
  // much of the file, so the encoding is decided at the first line that has a byte of 0x80
  // or more (after a seek, only at the first valid UTF-8 sequence of two or more bytes).
  bool fromStart = false;
  // The file's encoding, once a line of this opening has needed it.
  std::optional<TextEncoding> encoding;
  // How the phrase count looks for line ends: the fastest way the build has, unless a test
  // chooses another.
  LineEndScan scan = LineEndScans().back();
  // Where the line last read by ReadLine, or into the look-ahead by ReadPhrase, begins (-1
  // when unknown); how the line last read by ReadLine ended, and what its decoding found.
  std::int32_t lineStart = -1;
  LineEnd lastEnd = LineEnd::None;
  LineDecoding lastDecoding;
};

// Lines end at an LF, at a CR, which is skipped with one LF right after it, or before an
// end-of-file byte (0x1A), which ends the file. A byte-order mark at the start of the file is
// skipped. A line's bytes are decoded as DecodeTextLine does, in the encoding that
// DetectTextEncoding tells from the file's first kEncodingHead bytes; a line of ASCII
// characters other than the tab reads the same in either, so the head is read only when a
// line needs it, once per opening. While a file error is pending, nothing is read: the source
// is at its end and a line read is empty.
class TextSource final : public LineSource {
 public:
  // The file under name, not yet open. Its read buffer of up to 65,500 bytes is taken from the
  // heap now (two thirds of the largest free block when less is free; none below 1,024 bytes,
  // and the file reads through its own 128 bytes); it is given back with the source.
  TextSource(platform::FileHandles& files, platform::Heap& heap, std::string_view name);
  ~TextSource() override;
  TextSource(const TextSource&) = delete;
  TextSource& operator=(const TextSource&) = delete;

  // Opens for reading at byte 0; a failure leaves the pending error.
  void StartOver() override;
  void ReadLine(std::string& line) override;
  bool AtEnd() override;
  // A file that is not open is left alone: no error is left pending for later operations.
  void Close() override;

  bool HasPositions() const override { return true; }
  platform::Files::Handle OpenFile() const override { return file.handle; }
  // Asked of the system once per opening, then kept by the loads and seeks. Neither it nor
  // MoveTo leaves a pending error; a failed move changes nothing.
  std::int32_t Position() override;
  // The offset is taken as an unsigned 32-bit position: a negative one lies far beyond the
  // end of the file, where reads find nothing.
  void MoveTo(std::int32_t offset) override;

  bool ReadPhrase(std::string& lookAhead, PhraseBuffer& buffer) override;
  bool SkipPhrase(std::string& lookAhead, PhraseBuffer& buffer) override;
  std::size_t SkipWholePhrases(std::span<std::int32_t> starts) override;
  std::int32_t LookAheadStart() override { return file.lineStart; }

  // The file's encoding, decided now from its head if no line has needed it yet.
  TextEncoding Encoding();
  std::optional<TextEncoding> DecidedEncoding() const override { return file.encoding; }
  void KnowEncoding(TextEncoding encoding) override;
  std::optional<TextEncoding> DecideEncoding() override;

  // Bytes of the read buffer taken from the heap; 0 when the file reads through its own.
  std::size_t LargeBufferSize() const { return largeBuffer_.Size(); }

  TextFile file;

 private:
  // The fast paths of ReadPhrase and SkipPhrase, which take the grammar's steps.
  // What the first byte of the line at the buffer's position tells of it; a byte is loaded.
  FirstByte FirstByteAt() const;
  // Reads the next line into lookAhead, its start kept.
  void ReadLookAhead(std::string& lookAhead);
  // Reads the line, a start line or a continuation line (first), into the phrase while the
  // saying's bounds allow it (its bytes so far in used), else marks the phrase cut.
  void ReadKeptLine(FirstByte first, PhraseBuffer& buffer, std::size_t& used);

  platform::FileHandles& files_;
  platform::HeapBlock largeBuffer_;
  // The encoding known from before (KnowEncoding), which each opening starts with.
  std::optional<TextEncoding> knownEncoding_;
};

}  // namespace mottario::phrases
