// The characters of a text phrase file's lines: the file's encoding (code page 437 or UTF-8),
// chosen once from its first bytes, and one line's bytes as UTF-8 text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <string_view>

namespace mottario::phrases {

enum class TextEncoding { Cp437, Utf8 };

// How many of a file's first bytes decide its encoding: the head.
inline constexpr std::size_t kEncodingHead = std::size_t{64} * 1024;

// The encoding of a text file from its first bytes (`head`; `wholeFile` when they are the whole
// file). UTF-8 when the head starts with a byte-order mark, or when it is valid UTF-8 holding
// at least one sequence of two or more bytes (a sequence cut by the end of a head that is not
// the whole file counts as valid); else code page 437, also for plain ASCII, which reads the
// same either way. The same head always gives the same answer.
TextEncoding DetectTextEncoding(std::span<const std::uint8_t> head, bool wholeFile);

// DetectTextEncoding over a head that arrives in pieces, with the same answer.
class EncodingDetector {
 public:
  // Takes the next bytes of the head.
  void Feed(std::span<const std::uint8_t> piece);
  // The answer is known whatever bytes follow.
  bool Decided() const { return answer_.has_value(); }
  TextEncoding Finish(bool wholeFile) const;

 private:
  // One byte through the rules, where the sequences cannot be taken whole.
  void Step(std::uint8_t b);

  std::optional<TextEncoding> answer_;
  std::size_t seen_ = 0;     // bytes fed, up to the byte-order mark's length
  std::size_t owed_ = 0;     // continuation bytes the current sequence still needs
  std::uint8_t low_ = 0x80;  // the range of the next continuation byte
  std::uint8_t high_ = 0xBF;
  bool multiByte_ = false;
};

// How many bytes of the file's start are its UTF-8 byte-order mark: 3 or 0.
std::size_t ByteOrderMarkLength(std::span<const std::uint8_t> head);

// What a reader may not expect of one decoded line.
struct LineDecoding {
  bool cut = false;              // the line held more than its bound; the bytes before it kept
  std::size_t plainForms = 0;    // code page 437 output: characters shown as a plain form
  std::size_t unknown = 0;       // code page 437 output: characters shown as "?"
  std::size_t invalidBytes = 0;  // bytes of a UTF-8 file in no valid sequence, shown as
                                 // their code page 437 glyph
  // UTF-8: the bytes after the first of each character read (the bytes beyond characters).
  std::size_t continuationBytes = 0;
};

// What a line's control characters become.
enum class Controls : std::uint8_t {
  Glyphs,      // every one its code page 437 glyph (NUL a blank)
  KeepMarkup,  // ESC and backspace kept as they are, for the cookie markup reader; the rest
               // glyphs
};

// One line's bytes, without its line end, as UTF-8 text into `out` (replaced), at most
// kMaxLineBytes of it (a character is never split), the rest cut. A tab moves to the next
// multiple of 8 columns with blanks, in either encoding; in a line that begins with "^" (a
// continuation line, shown without it) the columns count from behind the "^". Code page 437
// bytes become their glyphs; UTF-8 stays as written. Control characters become their code page
// 437 glyphs (a C1 control of a UTF-8 file U+FFFD), and a byte of a UTF-8 file in no valid
// sequence the glyph of its byte.
LineDecoding DecodeTextLine(std::span<const std::uint8_t> raw, TextEncoding encoding,
                            std::string& out, Controls controls = Controls::Glyphs);

// The same line as code page 437 characters into `out` (replaced), without a limit: for what
// writes code page 437 (the packer). A UTF-8 character becomes its code page 437 glyph, else
// its plain form, else "?"; control bytes stay as they are.
LineDecoding DecodeWholeTextLine(std::span<const std::uint8_t> raw, TextEncoding encoding,
                                 std::string& out);

// Where a line decoder learns the file's encoding, the first time a line needs it.
class EncodingChoice {
 public:
  virtual TextEncoding Decide() = 0;

 protected:
  ~EncodingChoice() = default;
};

// DecodeTextLine over a line whose bytes arrive in pieces, cut anywhere, with the same result.
// Until the line holds a valid UTF-8 sequence of two or more bytes, both encodings show it
// alike (a byte in no valid sequence is shown as its code page 437 glyph either way), so the
// encoding is asked of `choice` only at the first such sequence, and not at all for most lines
// of a code page 437 file. Bytes in no valid sequence are counted as invalid once the encoding
// is known to be UTF-8.
class LineDecoder {
 public:
  // out is emptied; it takes at most `limit` bytes. With `caretColumns`, a line whose first
  // character is "^" counts its columns from behind it.
  LineDecoder(std::string& out, std::size_t limit, bool caretColumns, EncodingChoice& choice,
              std::optional<TextEncoding> encoding, Controls controls = Controls::Glyphs);
  void Feed(std::span<const std::uint8_t> piece);
  // Nothing fed from now on can change the line.
  bool Done() const { return report_.cut; }
  // The line is whole: a sequence it ends inside is invalid.
  LineDecoding Finish();

 private:
  void Byte(std::uint8_t b);
  void Invalid(std::uint8_t b);
  void Sequence();
  void Glyph(std::uint8_t b);
  bool Put(std::string_view chars, int columns);
  void PutAscii(const char* chars, std::size_t count);
  void PutTab();

  std::string& out_;
  std::size_t limit_;
  bool caretColumns_;
  Controls controls_;
  std::size_t column_ = 0;  // display columns written
  std::size_t origin_ = 0;  // the column of the line's first character that tabs count from
  EncodingChoice& choice_;
  std::optional<TextEncoding> encoding_;
  std::array<std::uint8_t, 4> pending_{};  // the sequence being read
  std::size_t pendingSize_ = 0;
  std::size_t owed_ = 0;  // continuation bytes the sequence still needs
  std::uint8_t low_ = 0x80;
  std::uint8_t high_ = 0xBF;
  char32_t codePoint_ = 0;
  std::size_t invalidSeen_ = 0;
  LineDecoding report_;
};

}  // namespace mottario::phrases
