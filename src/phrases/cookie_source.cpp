/*
 * Turns the file's bytes into laid-out sayings in stages: Fill loads a block, NextLine cuts raw
 * lines from it, FindNextCookie passes over separators and blank lines, and ReadCookie gathers,
 * decodes and lays out one cookie. The first line with text of the next cookie is held in
 * pending_, which is how ReadPhrase knows whether another saying follows. ReadLine goes through
 * ReadPhrase too and hands out the saying in current_ line by line. StartOver has to come before
 * any read, since Fill gives nothing without a handle.
 */
#include "phrases/cookie_source.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "phrases/cookie_markup.h"

namespace mottario::phrases {
namespace {

constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::size_t kReadBufferSize = std::size_t{16} * 1024;
// Lines with text kept from a long cookie's end: its author line and seven that continue it.
constexpr std::size_t kTailLines = 8;

bool IsBlank(std::uint8_t b) {
  return b == ' ' || b == '\t' || b == '\r';
}

bool AllBlank(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return IsBlank(static_cast<std::uint8_t>(c)); });
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A UTF-8 sequence that the cut of a line broke is dropped with it.
void DropBrokenSequence(std::string& bytes) {
  // Steps back over the continuation bytes at the end to the byte that leads them. With 61 E2 82,
  // lead goes from 3 to 2, E2 calls for 3 bytes, and 1 + 3 > 3 leaves just 61.
  std::size_t lead = bytes.size();
  while (lead > 0 && bytes.size() - lead < 4 &&
         (static_cast<std::uint8_t>(bytes[lead - 1]) & 0xC0) == 0x80)
    --lead;
  if (lead == 0)
    return;
  const auto first = static_cast<std::uint8_t>(bytes[lead - 1]);
  const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  if (lead - 1 + length > bytes.size())
    bytes.resize(lead - 1);
}

}  // namespace

CookieSource::CookieSource(platform::FileHandles& files, platform::Heap& heap,
                           std::string_view name, CookieCoding coding)
    : files_(files), name_(name), coding_(coding) {
  if (heap.LargestFreeBlock() >= kReadBufferSize && largeBuffer_.Take(heap, kReadBufferSize)) {
    read_.bytes = largeBuffer_.Bytes();
  } else {
    read_.bytes = ownBuffer_;
  }
}

CookieSource::~CookieSource() {
  Close();
}

void CookieSource::StartOver() {
  Close();
  handle_ = files_.Open(name_, platform::OpenMode::Read);
  if (handle_ == platform::Files::kNoHandle)
    return;
  // The encoding from the head, read once per opening, the same at every run; none is read
  // where it is known from before.
  const platform::ErrorScope quiet(files_);
  if (knownEncoding_) {
    encoding_ = *knownEncoding_;
    linesRead_ = {};
    offsetKnown_ = files_.Seek(handle_, 0, platform::SeekFrom::Start).has_value();
    return;
  }
  EncodingDetector detector;
  std::size_t total = 0;  // one byte beyond the head tells whether it is the whole file
  while (total <= kEncodingHead && !detector.Decided()) {
    // The limits on want and got keep total at or below kEncodingHead + 1, so neither subtraction
    // from the head's size can wrap.
    const std::size_t want = std::min(read_.bytes.size(), kEncodingHead + 1 - total);
    const std::size_t got = std::min(files_.Read(handle_, read_.bytes.first(want)), want);
    if (got == 0)
      break;
    detector.Feed(read_.bytes.first(std::min(got, kEncodingHead - total)));
    total += got;
  }
  encoding_ = detector.Finish(total <= kEncodingHead);
  linesRead_ = {};
  offsetKnown_ = files_.Seek(handle_, 0, platform::SeekFrom::Start).has_value();
}

void CookieSource::Close() {
  if (handle_ != platform::Files::kNoHandle)
    files_.Close(handle_);
  handle_ = platform::Files::kNoHandle;
  EmptyReadBuffer(read_);
  bufferOffset_ = 0;
  offsetKnown_ = false;
  pending_.reset();
  current_.count = 0;
  currentLine_ = 0;
}

bool CookieSource::Fill() {
  if (handle_ == platform::Files::kNoHandle)
    return false;
  return FillReadBuffer(files_, read_, [this] {
    // read_.end still holds the length of the used-up block here, so the offset has to move before
    // the load replaces it: after a full 512-byte block at 0 it becomes 512.
    bufferOffset_ += static_cast<std::int64_t>(read_.end);
    return LoadReadBuffer(files_, handle_, read_, read_.bytes.size()) > 0;
  });
}

bool CookieSource::NextLine(RawLine& line) {
  line.bytes.clear();
  line.cut = false;
  if (!Fill())
    return false;
  const bool atFileStart =
      offsetKnown_ && bufferOffset_ + static_cast<std::int64_t>(read_.pos) == 0;
  bool droppedText = false;
  bool ended = false;
  do {
    const std::uint8_t* start = read_.bytes.data() + read_.pos;
    const std::size_t count = read_.end - read_.pos;
    const void* found = std::memchr(start, kLineFeed, count);
    const std::size_t length =
        found != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - start)
                         : count;
    // line.bytes never grows past the bound, so the difference cannot wrap. At the bound kept is
    // 0, yet the loop runs on to the LF, so that the next call begins at a new line.
    const std::size_t kept = std::min(length, kMaxCookieLineBytes - line.bytes.size());
    line.bytes.append(reinterpret_cast<const char*>(start), kept);
    // Blanks past the bound are lost without marking the line as cut; the CR of a CR LF end counts
    // as a blank here.
    if (!droppedText && !std::all_of(start + kept, start + length, IsBlank))
      droppedText = true;
    read_.pos += length;
    if (found != nullptr) {
      ++read_.pos;
      ended = true;
      break;
    }
  } while (Fill());
  // The mark goes before the separator test, so that a "%" on the file's first line is still
  // recognised.
  if (atFileStart) {
    const std::size_t mark = ByteOrderMarkLength(Bytes(line.bytes));
    line.bytes.erase(0, mark);
    linesRead_.byteOrderMark = mark > 0;
    linesRead_.bytesBeyondCharacters += mark > 0 ? 2 : 0;
  }
  const bool cr = !line.bytes.empty() && line.bytes.back() == '\r';
  if (cr)
    line.bytes.pop_back();
  ++(!ended ? linesRead_.unended : cr ? linesRead_.crLf : linesRead_.lf);
  if (encoding_ == TextEncoding::Utf8) {
    linesRead_.bytesBeyondCharacters +=
        std::count_if(line.bytes.begin(), line.bytes.end(),
                      [](char c) { return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80; });
  }
  if (droppedText && encoding_ == TextEncoding::Utf8)
    DropBrokenSequence(line.bytes);
  if (coding_ == CookieCoding::Rot13)
    TurnRot13(line.bytes);
  line.cut = droppedText;
  // Where text was lost past the bound, the kept part may look blank or like a separator by
  // itself, so such a line counts as neither.
  line.blank = !droppedText && AllBlank(line.bytes);
  line.separator = !droppedText && IsCookieSeparator(Bytes(line.bytes));
  return true;
}

void CookieSource::FindNextCookie() {
  pending_.reset();
  // For "%\nA\n" at the file's start, this goes from 0 to 2, just behind the separator. Blank
  // lines leave it there, so moving to pendingStart_ and reading again finds the same cookie.
  std::int64_t start = bufferOffset_ + static_cast<std::int64_t>(read_.pos);
  RawLine line;
  while (NextLine(line)) {
    if (line.separator) {
      start = bufferOffset_ + static_cast<std::int64_t>(read_.pos);
    } else if (!line.blank) {
      pending_ = std::move(line);
      pendingStart_ = start;
      return;
    }
  }
}

// pending_ must hold a line. Reading stops behind the separator or at the file's end, which is
// where FindNextCookie takes up.
bool CookieSource::ReadCookie(PhraseBuffer& buffer) {
  std::vector<std::string> head;
  std::size_t headBytes = pending_->bytes.size();
  head.push_back(std::move(pending_->bytes));
  bool cut = pending_->cut;
  pending_.reset();
  // Past the bounds, the last lines with text, each with whether blank lines stood before it.
  std::vector<std::pair<bool, std::string>> tail;
  bool blankBefore = false;
  bool full = false;
  RawLine line;
  while (NextLine(line) && !line.separator) {
    cut = cut || line.cut;
    // Once set, full stays set: a later line short enough to fit must not join head when lines
    // before it have gone to tail.
    full = full || head.size() >= static_cast<std::size_t>(kMaxPhraseLines) ||
           headBytes + line.bytes.size() > kMaxSayingBytes;
    if (!full) {
      headBytes += line.bytes.size();
      head.push_back(std::move(line.bytes));
    } else if (line.blank) {
      blankBefore = true;
    } else {
      // Blank lines past the bounds do not mark the saying as cut; they only set blankBefore, so a
      // whole run of them becomes one empty line.
      cut = true;
      if (tail.size() == kTailLines)
        tail.erase(tail.begin());
      tail.emplace_back(blankBefore, std::move(line.bytes));
      blankBefore = false;
    }
  }
  decoded_.clear();
  std::size_t decodedBytes = 0;
  // Each line's colour sequences and overstrikes become styles of its plain text.
  std::string marked;
  const auto decode = [&](const std::string& bytes) {
    DecodeTextLine(Bytes(bytes), encoding_, marked, Controls::KeepMarkup);
    StyledLine styled = ReadCookieMarkup(marked);
    decodedBytes += styled.text.size();
    decoded_.push_back({std::move(styled.text), std::move(styled.runs)});
  };
  // Decoded text may be longer than its bytes (a code page 437 glyph takes up to three).
  for (std::size_t i = 0; i < head.size(); ++i) {
    // Tested before each line, so the first is decoded whatever its length, and the last one taken
    // may go past the bound. The tail's lines are decoded without this test.
    if (decodedBytes > kMaxSayingBytes) {
      cut = true;
      break;
    }
    decode(head[i]);
  }
  for (const auto& [blank, bytes] : tail) {
    if (blank)
      decoded_.emplace_back();
    decode(bytes);
  }
  lastLayout_ = LayOutCookie(decoded_, buffer);
  lastLayout_.cut = lastLayout_.cut || cut;
  buffer.cut = lastLayout_.cut;
  return lastLayout_.saying;
}

bool CookieSource::ReadPhrase(std::string& lookAhead, PhraseBuffer& buffer) {
  lookAhead.clear();
  // Counts the saying that ReadLine was delivering as finished, whatever buffer is filled here.
  // When buffer is current_ itself, ReadLine sets currentLine_ back to 0 afterwards.
  currentLine_ = static_cast<std::size_t>(current_.count);
  buffer.Clear();
  if (!pending_)
    FindNextCookie();
  while (pending_) {
    const bool saying = ReadCookie(buffer);
    // Read ahead at once, as the answer is whether pending_ holds a line. The loop passes over a
    // cookie in which the layout found no saying.
    FindNextCookie();
    if (saying)
      return pending_.has_value();
    buffer.Clear();
  }
  return false;
}

void CookieSource::ReadLine(std::string& line) {
  line.clear();
  if (currentLine_ >= static_cast<std::size_t>(current_.count)) {
    std::string unused;
    ReadPhrase(unused, current_);
    currentLine_ = 0;
    if (current_.count == 0)
      return;
  }
  line = current_.lines[currentLine_].text;
  ++currentLine_;
  if (currentLine_ == static_cast<std::size_t>(current_.count) && !current_.author.empty())
    line.append(" ").append(current_.author);
}

bool CookieSource::AtEnd() {
  if (currentLine_ < static_cast<std::size_t>(current_.count) || pending_)
    return false;
  return !Fill();
}

std::int32_t CookieSource::Position() {
  if (!offsetKnown_)
    return -1;
  const std::int64_t position =
      pending_ ? pendingStart_ : bufferOffset_ + static_cast<std::int64_t>(read_.pos);
  return PositionOffset(position);
}

void CookieSource::MoveTo(std::int32_t offset) {
  const std::optional<std::int64_t> position = SeekToOffset(files_, handle_, offset);
  if (!position)
    return;
  bufferOffset_ = *position;
  offsetKnown_ = true;
  // What was read ahead belongs to the old place. With the buffer emptied, bufferOffset_ alone
  // gives the new position.
  EmptyReadBuffer(read_);
  pending_.reset();
  current_.count = 0;
  currentLine_ = 0;
}

}  // namespace mottario::phrases
