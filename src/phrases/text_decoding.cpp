#include "phrases/text_decoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "phrases/phrase_types.h"
#include "platform/cp437.h"
#include "platform/unicode.h"

namespace mottario::phrases {
namespace {

constexpr std::size_t kTabWidth = 8;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kBom[] = {0xEF, 0xBB, 0xBF};

using platform::Utf8SecondHigh;
using platform::Utf8SecondLow;
using platform::Utf8SequenceLength;

enum class StepKind { Valid, Invalid, Cut };

struct Utf8Step {
  StepKind kind = StepKind::Invalid;
  std::size_t length = 1;  // bytes taken: the sequence's when valid, else 1
  char32_t codePoint = 0;
};

// The sequence at bytes[pos] (pos below bytes.size()), for a line decoded whole at once.
Utf8Step StepUtf8(std::span<const std::uint8_t> bytes, std::size_t pos) {
  const std::uint8_t lead = bytes[pos];
  const std::size_t length = Utf8SequenceLength(lead);
  if (length == 0)
    return {};
  if (length == 1)
    return {StepKind::Valid, 1, lead};
  char32_t cp = lead & (0xFFu >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) {
    if (pos + k >= bytes.size())
      return {StepKind::Cut, 1, 0};
    const std::uint8_t b = bytes[pos + k];
    const std::uint8_t low = k == 1 ? Utf8SecondLow(lead) : std::uint8_t{0x80};
    const std::uint8_t high = k == 1 ? Utf8SecondHigh(lead) : std::uint8_t{0xBF};
    if (b < low || b > high)
      return {};
    cp = (cp << 6) | (b & 0x3Fu);
  }
  return {StepKind::Valid, length, cp};
}

bool StartsWithBom(std::span<const std::uint8_t> head) {
  return head.size() >= std::size(kBom) &&
         std::equal(std::begin(kBom), std::end(kBom), head.begin());
}

// The decoders write into a Line80, or into a WholeLine, which has no limit.
struct WholeLine {
  std::string& text;
  bool Append(std::string_view piece) {
    text.append(piece);
    return true;
  }
  std::size_t Size() const { return text.size(); }
  bool Full() const { return false; }
};

// Appends a piece of output; false when the line is full and part of it was dropped.
template <typename Out>
bool Put(Out& out, std::string_view piece, LineDecoding& report) {
  if (out.Append(piece))
    return true;
  report.cut = true;
  return false;
}

template <typename Out>
bool PutTab(Out& out, LineDecoding& report) {
  constexpr std::string_view kBlanks = "        ";
  return Put(out, kBlanks.substr(0, kTabWidth - out.Size() % kTabWidth), report);
}

template <typename Out>
bool PutByte(Out& out, std::uint8_t b, LineDecoding& report) {
  const char c = static_cast<char>(b);
  return Put(out, std::string_view(&c, 1), report);
}

template <typename Out>
void DecodeCp437(std::span<const std::uint8_t> raw, Out& out, LineDecoding& report) {
  for (const std::uint8_t b : raw) {
    if (!(b == kTab ? PutTab(out, report) : PutByte(out, b, report)))
      return;
  }
}

template <typename Out>
void DecodeUtf8(std::span<const std::uint8_t> raw, Out& out, LineDecoding& report) {
  std::size_t pos = 0;
  while (pos < raw.size()) {
    const std::uint8_t b = raw[pos];
    if (b < 0x80) {
      if (!(b == kTab ? PutTab(out, report) : PutByte(out, b, report)))
        return;
      ++pos;
      continue;
    }
    const Utf8Step step = StepUtf8(raw, pos);
    pos += step.length;
    if (step.kind != StepKind::Valid) {  // a line is whole: a cut sequence is invalid too
      if (!PutByte(out, b, report))
        return;
      ++report.invalidBytes;
      continue;
    }
    const platform::Cp437Text shown = platform::Cp437FromUnicode(step.codePoint);
    if (!shown.text.empty() && out.Full()) {
      report.cut = true;
      return;
    }
    if (shown.match == platform::Cp437Match::PlainForm)
      ++report.plainForms;
    else if (shown.match == platform::Cp437Match::Unknown)
      ++report.unknown;
    if (!Put(out, shown.text, report))
      return;
  }
}

// The encoding given from the start, for a line decoded whole.
class FixedChoice final : public EncodingChoice {
 public:
  explicit FixedChoice(TextEncoding encoding) : encoding_(encoding) {}
  TextEncoding Decide() override { return encoding_; }

 private:
  TextEncoding encoding_;
};

}  // namespace

// Whether a code page 437 text could pass for UTF-8. Its bytes 0x80..0xBF are the accented
// letters, the currency signs, ½ ¼ « » and the light shades and single box pieces ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐;
// 0xC2..0xDF (UTF-8 two-byte leads) are the box pieces and blocks ┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀;
// 0xE0..0xEF (three-byte leads) the Greek letters and ∞ ∩; 0xF0..0xF4 (four-byte leads)
// ≡ ± ≥ ≤ ⌠; └ ┴ (0xC0, 0xC1) and 0xF5..0xFF ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ and the non-breaking space
// never occur in UTF-8. So only a box piece directly followed by one accented letter or one
// piece of 0xB0..0xBF (e.g. ─┐, 0xC4 0xBF), or a Greek letter followed by two of them, forms
// a valid sequence. An accented letter after a plain letter ("città": 't' 0x85), any second
// box piece in a row ("══", "┌─"), └ ┴ or ° makes the head invalid. Taking a CP437 head for
// UTF-8 would need every accent of it to follow a box piece and no two box pieces in a row:
// no real text, in Italian or in box drawing, looks so.
namespace {

// Where the run of ASCII bytes starting at pos ends: eight bytes at a time while none of them
// has its high bit, then byte by byte.
std::size_t AsciiRunEnd(std::span<const std::uint8_t> bytes, std::size_t pos) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  while (bytes.size() - pos >= sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + pos, sizeof word);
    if ((word & kHighBits) != 0)
      break;
    pos += sizeof word;
  }
  while (pos < bytes.size() && bytes[pos] < 0x80)
    ++pos;
  return pos;
}

// How many bytes the sequence at pos (a byte of 0x80 or above) takes when it is whole and
// well-formed; 0 when it is ill-formed, and `cut` set when the bytes end inside it.
std::size_t WholeSequenceLength(std::span<const std::uint8_t> bytes, std::size_t pos, bool& cut) {
  const std::uint8_t lead = bytes[pos];
  const std::size_t length = Utf8SequenceLength(lead);
  for (std::size_t k = 1; k < length; ++k) {
    if (pos + k >= bytes.size()) {
      cut = true;
      return 0;
    }
    const std::uint8_t low = k == 1 ? Utf8SecondLow(lead) : std::uint8_t{0x80};
    const std::uint8_t high = k == 1 ? Utf8SecondHigh(lead) : std::uint8_t{0xBF};
    if (bytes[pos + k] < low || bytes[pos + k] > high)
      return 0;
  }
  return length;
}

// Where the whole, well-formed sequences from pos end. It stops before a sequence that is
// ill-formed (`invalid` is then set) or cut by the end of the bytes, and sets `multiByte` when
// it passed a sequence of two or more bytes.
std::size_t WholeSequencesEnd(std::span<const std::uint8_t> bytes, std::size_t pos, bool& multiByte,
                              bool& invalid) {
  for (;;) {
    pos = AsciiRunEnd(bytes, pos);
    if (pos == bytes.size())
      return pos;
    bool cut = false;
    const std::size_t length = WholeSequenceLength(bytes, pos, cut);
    if (length == 0) {
      invalid = !cut;
      return pos;
    }
    pos += length;
    multiByte = true;
  }
}

}  // namespace

void EncodingDetector::Feed(std::span<const std::uint8_t> piece) {
  for (std::size_t pos = 0; pos < piece.size() && !answer_; ++pos) {
    // Between sequences, once the byte-order mark is ruled out, whole well-formed sequences
    // decide nothing but that one of two or more bytes was met.
    if (owed_ == 0 && seen_ > std::size(kBom)) {
      bool invalid = false;
      pos = WholeSequencesEnd(piece, pos, multiByte_, invalid);
      if (invalid) {
        answer_ = TextEncoding::Cp437;
        return;
      }
      if (pos == piece.size())
        return;
    }
    Step(piece[pos]);
  }
}

void EncodingDetector::Step(std::uint8_t b) {
  if (seen_ < std::size(kBom)) {
    // Past the first mismatch the mark is no longer looked for.
    seen_ = b == kBom[seen_] ? seen_ + 1 : std::size(kBom) + 1;
    if (seen_ == std::size(kBom)) {
      answer_ = TextEncoding::Utf8;
      return;
    }
  }
  if (owed_ == 0) {
    if (b < 0x80)
      return;
    const std::size_t length = Utf8SequenceLength(b);
    if (length == 0) {
      answer_ = TextEncoding::Cp437;
      return;
    }
    owed_ = length - 1;
    low_ = Utf8SecondLow(b);
    high_ = Utf8SecondHigh(b);
    return;
  }
  if (b < low_ || b > high_) {
    answer_ = TextEncoding::Cp437;
    return;
  }
  low_ = 0x80;
  high_ = 0xBF;
  if (--owed_ == 0)
    multiByte_ = true;
}

TextEncoding EncodingDetector::Finish(bool wholeFile) const {
  if (answer_)
    return *answer_;
  // A sequence cut by the end of the file is invalid; by the end of a longer file's head, not.
  if (owed_ > 0 && wholeFile)
    return TextEncoding::Cp437;
  return multiByte_ ? TextEncoding::Utf8 : TextEncoding::Cp437;
}

TextEncoding DetectTextEncoding(std::span<const std::uint8_t> head, bool wholeFile) {
  EncodingDetector detector;
  detector.Feed(head);
  return detector.Finish(wholeFile);
}

std::size_t ByteOrderMarkLength(std::span<const std::uint8_t> head) {
  return StartsWithBom(head) ? std::size(kBom) : 0;
}

LineDecoder::LineDecoder(std::string& out, std::size_t limit, bool caretColumns,
                         EncodingChoice& choice, std::optional<TextEncoding> encoding,
                         Controls controls)
    : out_(out),
      limit_(limit),
      caretColumns_(caretColumns),
      controls_(controls),
      choice_(choice),
      encoding_(encoding) {
  out_.clear();
}

// Appends a character (or a few) whole, or sets the line cut when they do not fit.
bool LineDecoder::Put(std::string_view chars, int columns) {
  if (report_.cut)
    return false;
  if (chars.size() > limit_ - out_.size()) {
    report_.cut = true;
    return false;
  }
  if (caretColumns_ && out_.empty() && !chars.empty() && chars[0] == '^')
    origin_ = 1;
  out_.append(chars);
  column_ += static_cast<std::size_t>(std::max(columns, 0));
  return true;
}

// Printable ASCII characters, which stand for themselves in either encoding.
void LineDecoder::PutAscii(const char* chars, std::size_t count) {
  if (report_.cut)
    return;
  const std::size_t taken = std::min(count, limit_ - out_.size());
  if (caretColumns_ && out_.empty() && taken > 0 && chars[0] == '^')
    origin_ = 1;
  out_.append(chars, taken);
  column_ += taken;
  if (taken < count)
    report_.cut = true;
}

void LineDecoder::PutTab() {
  constexpr std::string_view kBlanks = "        ";
  const std::size_t blanks = kTabWidth - (column_ - std::min(origin_, column_)) % kTabWidth;
  PutAscii(kBlanks.data(), blanks);
}

// A byte shown as its code page 437 glyph: a control character, a byte of a code page 437
// file, a byte of a UTF-8 file in no valid sequence. ESC and backspace may stay for the
// cookie markup reader, which turns them into styles.
void LineDecoder::Glyph(std::uint8_t b) {
  if (controls_ == Controls::KeepMarkup && (b == 0x1B || b == 0x08)) {
    const char c = static_cast<char>(b);
    Put(std::string_view(&c, 1), 0);
    return;
  }
  Put(platform::Cp437Glyph(b), 1);
}

void LineDecoder::Invalid(std::uint8_t b) {
  if (!report_.cut) {
    Glyph(b);
    ++invalidSeen_;
  }
}

// A whole valid sequence of two or more bytes is in pending_.
void LineDecoder::Sequence() {
  const std::size_t size = pendingSize_;
  pendingSize_ = 0;
  if (!encoding_)
    encoding_ = choice_.Decide();
  if (*encoding_ == TextEncoding::Cp437) {
    for (std::size_t k = 0; k < size; ++k)
      Glyph(pending_[k]);
    return;
  }
  report_.continuationBytes += size - 1;
  if (codePoint_ < 0xA0) {  // a C1 control
    Put("\xEF\xBF\xBD", 1);
    return;
  }
  Put(std::string_view(reinterpret_cast<const char*>(pending_.data()), size),
      platform::CharWidth(codePoint_));
}

void LineDecoder::Byte(std::uint8_t b) {
  if (owed_ == 0 && b < 0x80) {
    if (b == kTab)
      PutTab();
    else if (b < 0x20 || b == 0x7F)
      Glyph(b);
    else
      PutAscii(reinterpret_cast<const char*>(&b), 1);
    return;
  }
  if (encoding_ == TextEncoding::Cp437) {
    Glyph(b);
    return;
  }
  if (owed_ == 0) {
    const std::size_t length = Utf8SequenceLength(b);
    if (length == 0) {
      Invalid(b);
      return;
    }
    pending_[0] = b;
    pendingSize_ = 1;
    owed_ = length - 1;
    codePoint_ = b & (0xFFu >> (length + 1));
    low_ = Utf8SecondLow(b);
    high_ = Utf8SecondHigh(b);
    return;
  }
  if (b < low_ || b > high_) {
    // The sequence so far is in no valid one: each of its bytes stands alone (its continuation
    // bytes can begin none), and this byte is read afresh.
    for (std::size_t k = 0; k < pendingSize_ && !report_.cut; ++k)
      Invalid(pending_[k]);
    pendingSize_ = 0;
    owed_ = 0;
    if (!report_.cut)
      Byte(b);
    return;
  }
  pending_[pendingSize_++] = b;
  codePoint_ = (codePoint_ << 6) | (b & 0x3Fu);
  low_ = 0x80;
  high_ = 0xBF;
  if (--owed_ == 0)
    Sequence();
}

void LineDecoder::Feed(std::span<const std::uint8_t> piece) {
  std::size_t i = 0;
  while (i < piece.size() && !report_.cut) {
    if (owed_ == 0) {
      // A run of printable ASCII goes in at once.
      std::size_t j = i;
      while (j < piece.size() && piece[j] >= 0x20 && piece[j] < 0x7F)
        ++j;
      if (j > i) {
        PutAscii(reinterpret_cast<const char*>(piece.data() + i), j - i);
        i = j;
        continue;
      }
    }
    Byte(piece[i++]);
  }
}

LineDecoding LineDecoder::Finish() {
  for (std::size_t k = 0; k < pendingSize_ && !report_.cut; ++k)
    Invalid(pending_[k]);
  pendingSize_ = 0;
  owed_ = 0;
  report_.invalidBytes = encoding_ == TextEncoding::Utf8 ? invalidSeen_ : 0;
  return report_;
}

LineDecoding DecodeTextLine(std::span<const std::uint8_t> raw, TextEncoding encoding,
                            std::string& out, Controls controls) {
  FixedChoice choice(encoding);
  LineDecoder decoder(out, kMaxLineBytes, true, choice, encoding, controls);
  decoder.Feed(raw);
  return decoder.Finish();
}

LineDecoding DecodeWholeTextLine(std::span<const std::uint8_t> raw, TextEncoding encoding,
                                 std::string& out) {
  LineDecoding report;
  out.clear();
  WholeLine whole{out};
  if (encoding == TextEncoding::Utf8)
    DecodeUtf8(raw, whole, report);
  else
    DecodeCp437(raw, whole, report);
  return report;
}

}  // namespace mottario::phrases
