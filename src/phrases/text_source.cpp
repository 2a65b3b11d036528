#include "phrases/text_source.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "phrases/phrase_grammar.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mottario::phrases {
namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kEndOfFile = 0x1A;

constexpr std::size_t kLargeBufferSize = 65500;
constexpr std::size_t kLargeBufferMargin = 10;
constexpr std::size_t kSmallestLargeBuffer = 1024;
// The first load after a seek: a phrase or a few, in one page of memory.
constexpr std::size_t kLoadAfterSeek = 4096;

// No bytes loaded: the next read loads the buffer from the file's position.
void EmptyBuffer(TextFile& file) {
  EmptyReadBuffer(file.read);
  file.bufferStop = 0;
}

void UseOwnBuffer(TextFile& file) {
  file.read.bytes = file.ownBuffer;
  EmptyBuffer(file);
}

// Index of the first end-of-file byte among the loaded bytes from index from, or read.end.
std::size_t FindEndOfFile(const TextFile& file, std::size_t from) {
  const std::uint8_t* start = file.read.bytes.data() + from;
  const void* eof = std::memchr(start, kEndOfFile, file.read.end - from);
  return eof != nullptr
             ? from + static_cast<std::size_t>(static_cast<const std::uint8_t*>(eof) - start)
             : file.read.end;
}

// Where a line ends among the count bytes from bytes: the index of its first CR or LF, or
// count; and whether one of its first `watch` bytes needs decoding: a control character (a tab
// among them) or a byte of 0x7F or more.
struct LineScan {
  std::size_t length = 0;
  bool special = false;
};

inline LineScan FindLineEnd(const std::uint8_t* bytes, std::size_t count, std::size_t watch) {
  std::size_t done = 0;
  bool special = false;
#if defined(__SSE2__)
  // Most lines are shorter than 64 bytes: 64 bytes are looked at in one step, without a call.
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLineFeed));
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i del = _mm_set1_epi8(0x7F);
  const auto load = [&](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
  };
  const auto endMask = [&](__m128i chunk) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)))));
  };
  // A signed compare below the blank finds the control characters and every byte of 0x80 or
  // more at once.
  const auto specialMask = [&](__m128i chunk) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(chunk, space), _mm_cmpeq_epi8(chunk, del)))));
  };
  while (count - done >= 64) {
    const __m128i c0 = load(done), c1 = load(done + 16), c2 = load(done + 32), c3 = load(done + 48);
    const std::uint64_t ends =
        endMask(c0) | (endMask(c1) << 16) | (endMask(c2) << 32) | (endMask(c3) << 48);
    const std::size_t length =
        ends != 0 ? static_cast<std::size_t>(std::countr_zero(ends)) : std::size_t{64};
    if (done < watch) {
      const std::uint64_t specials = specialMask(c0) | (specialMask(c1) << 16) |
                                     (specialMask(c2) << 32) | (specialMask(c3) << 48);
      const std::size_t watched = std::min(length, watch - done);
      if (watched > 0 && (specials << (64 - watched)) != 0)
        special = true;
    }
    if (ends != 0)
      return {done + length, special};
    done += 64;
  }
#endif
  for (; done < count; ++done) {
    const std::uint8_t b = bytes[done];
    if (b == kCarriageReturn || b == kLineFeed)
      break;
    if (done < watch && (b < 0x20 || b >= 0x7F))
      special = true;
  }
  return {done, special};
}

// Loads the next block of the file into the emptied buffer: false when nothing came.
[[gnu::noinline]] bool Load(platform::FileHandles& files, TextFile& file) {
  EmptyBuffer(file);
  if (file.handle == platform::Files::kNoHandle)
    return false;
  if (file.read.bytes.empty())
    UseOwnBuffer(file);
  const std::size_t limit = file.loadLimit;
  file.loadLimit = file.loadLimit > file.read.bytes.size() / 2
                       ? std::numeric_limits<std::size_t>::max()
                       : file.loadLimit * 2;
  const std::size_t loaded = LoadReadBuffer(files, file.handle, file.read, limit);
  if (file.systemPositionKnown)
    file.systemPosition += static_cast<std::int64_t>(loaded);
  if (file.atStart && file.read.end > 0) {
    file.atStart = false;
    const std::size_t mark = ByteOrderMarkLength(file.read.bytes.first(file.read.end));
    if (mark > 0) {
      file.read.pos = mark;
      file.byteOrderMark = true;
      file.encoding = TextEncoding::Utf8;
    }
  }
  // Found once per block, so that a line needs only the search for its line end.
  file.bufferStop = FindEndOfFile(file, 0);
  return file.read.end > 0;
}

// Makes sure a byte is loaded at read.pos, reading the next block of the file once every
// loaded byte has been delivered. False at the end of the file, on a read failure, with no
// file open, and while a file error is pending (reads then do nothing).
inline bool Fill(platform::FileHandles& files, TextFile& file) {
  return FillReadBuffer(files, file.read, [&files, &file] { return Load(files, file); });
}

// The first bytes of the loaded block that the line at read.pos may take: up to the end-of-file
// byte found at the load, which reading never passes, so that it lies ahead; it is looked for
// again only if the buffer was moved on otherwise.
inline std::size_t LineStop(TextFile& file) {
  if (file.bufferStop < file.read.pos || file.bufferStop > file.read.end)
    file.bufferStop = FindEndOfFile(file, file.read.pos);
  return file.bufferStop;
}

// At pos, the byte that ends a line (CR, LF or an end-of-file byte): moves behind the line
// end, a CR with one LF right after it. An end-of-file byte stays unread.
LineEnd EndLine(platform::FileHandles& files, TextFile& file, std::size_t pos) {
  const std::uint8_t b = file.read.bytes[pos];
  if (b == kEndOfFile) {
    file.read.pos = pos;
    return LineEnd::None;
  }
  file.read.pos = pos + 1;
  if (b == kLineFeed)
    return LineEnd::Lf;
  if (Fill(files, file) && file.read.bytes[file.read.pos] == kLineFeed) {
    ++file.read.pos;
    return LineEnd::CrLf;
  }
  return LineEnd::Cr;
}

// Skips one line of the text phrase file.
LineEnd SkipTextLine(platform::FileHandles& files, TextFile& file) {
  while (Fill(files, file)) {
    const std::size_t stop = LineStop(file);
    const std::size_t pos =
        file.read.pos +
        FindLineEnd(file.read.bytes.data() + file.read.pos, stop - file.read.pos, 0).length;
    if (pos < file.read.end)
      return EndLine(files, file, pos);
    file.read.pos = pos;  // the line goes on in the next block
  }
  return LineEnd::None;
}

// TextEncoding from the first kEncodingHead bytes of the file, read through its handle, which
// is then put back where it stood. A head that cannot be read counts as code page 437.
TextEncoding ReadHeadEncoding(platform::FileHandles& files, TextFile& file) {
  if (file.handle == platform::Files::kNoHandle)
    return TextEncoding::Cp437;
  const platform::ErrorScope quiet(files);
  const std::optional<std::int64_t> back =
      file.systemPositionKnown ? std::optional<std::int64_t>(file.systemPosition)
                               : files.Seek(file.handle, 0, platform::SeekFrom::Current);
  if (!back || !files.Seek(file.handle, 0, platform::SeekFrom::Start))
    return TextEncoding::Cp437;
  EncodingDetector detector;
  std::array<std::uint8_t, 4096> piece{};
  std::size_t total = 0;  // one byte beyond the head is read to tell whether it is the file
  while (total <= kEncodingHead && !detector.Decided()) {
    const std::size_t want = std::min(piece.size(), kEncodingHead + 1 - total);
    const std::size_t got = std::min(files.Read(file.handle, std::span(piece).first(want)), want);
    if (got == 0)
      break;
    detector.Feed(std::span(piece).first(std::min(got, kEncodingHead - total)));
    total += got;
  }
  const std::optional<std::int64_t> restored =
      files.Seek(file.handle, *back, platform::SeekFrom::Start);
  // A seek back that fails (after two that worked) leaves the position to be asked again.
  file.systemPosition = restored.value_or(0);
  file.systemPositionKnown = restored.has_value();
  return detector.Finish(total <= kEncodingHead);
}

// The encoding of the open file, read from its head when a line first needs it.
class FileEncoding final : public EncodingChoice {
 public:
  FileEncoding(platform::FileHandles& files, TextFile& file) : files_(files), file_(file) {}
  TextEncoding Decide() override {
    if (!file_.encoding)
      file_.encoding = ReadHeadEncoding(files_, file_);
    return *file_.encoding;
  }

 private:
  platform::FileHandles& files_;
  TextFile& file_;
};

// One line of the text phrase file, decoded into line: at most `limit` bytes of it (the "^"
// rule of the tab columns with caretColumns). Lines of printable ASCII are copied straight
// from the buffer.
LineEnd ReadTextLine(platform::FileHandles& files, TextFile& file, std::string& line,
                     std::size_t limit, bool caretColumns) {
  line.clear();
  file.lastDecoding = {};
  if (!Fill(files, file))
    return LineEnd::None;
  {
    // Kept in locals while the line is copied, which could otherwise alias them.
    const std::uint8_t* const data = file.read.bytes.data();
    const std::size_t end = file.read.end;
    const std::size_t pos = file.read.pos;
    const std::size_t stop = LineStop(file);
    const LineScan scan = FindLineEnd(data + pos, stop - pos, stop - pos);
    if (pos + scan.length < end && !scan.special) {
      line.assign(reinterpret_cast<const char*>(data + pos), std::min(scan.length, limit));
      file.lastDecoding.cut = scan.length > limit;
      return EndLine(files, file, pos + scan.length);
    }
    // Read from the start, the file goes on long enough to be worth deciding its encoding now.
    if (scan.special && file.fromStart && !file.encoding)
      FileEncoding(files, file).Decide();
  }
  // The line has characters to decode, or goes on in the next block.
  FileEncoding choice(files, file);
  LineDecoder decoder(line, limit, caretColumns, choice, file.encoding);
  while (Fill(files, file)) {
    const std::size_t stop = LineStop(file);
    const std::uint8_t* const bytes = file.read.bytes.data() + file.read.pos;
    const std::size_t length = FindLineEnd(bytes, stop - file.read.pos, 0).length;
    if (!decoder.Done())
      decoder.Feed(std::span(bytes, length));
    const std::size_t pos = file.read.pos + length;
    if (pos < file.read.end) {
      file.lastDecoding = decoder.Finish();
      return EndLine(files, file, pos);
    }
    file.read.pos = pos;  // the line goes on in the next block
  }
  file.lastDecoding = decoder.Finish();
  return LineEnd::None;
}

// The count's own loop over the lines of the loaded block from read.pos: each line whose
// kind its first byte tells (all but those whose first byte may decode to anything) and that
// ends inside the block, with its line end, is skipped and counted as SkipPhrase counts it,
// through local copies of the block's bounds. It stops at the start line of the next phrase
// (true), or before a line it leaves to SkipPhrase, or at the end of the block or of the
// file (false), with read.pos at that line.
bool SkipPlainLines(TextFile& file, PhraseBuffer& buffer) {
  const std::uint8_t* const data = file.read.bytes.data();
  const std::size_t end = file.read.end;
  const std::size_t stop = LineStop(file);
  const FirstByteTable& kinds =
      file.encoding == TextEncoding::Cp437 ? kCp437FirstBytes : kOtherFirstBytes;
  std::size_t pos = file.read.pos;
  bool nextPhrase = false;
  while (pos < stop) {
    const FirstByte first = kinds[data[pos]];
    if (first == FirstByte::Decode)
      break;  // decoded by SkipPhrase
    const LineStep step = StepOfLine(KindOfFirstByte(first), buffer.count > 0);
    if (step == LineStep::EndPhrase) {
      nextPhrase = true;
      break;
    }
    const std::size_t lineEnd = pos + FindLineEnd(data + pos, stop - pos, 0).length;
    // A line, or a CR that an LF may follow, that reaches the end of the block.
    if (lineEnd >= end || (data[lineEnd] == kCarriageReturn && lineEnd + 1 >= end))
      break;
    if (step == LineStep::Keep && buffer.count < kMaxPhraseLines)
      ++buffer.count;
    if (lineEnd == stop) {
      pos = lineEnd;  // the end-of-file byte, which stays unread
      break;
    }
    pos = lineEnd + 1;
    if (data[lineEnd] == kCarriageReturn && data[pos] == kLineFeed)
      ++pos;
  }
  file.read.pos = pos;
  return nextPhrase;
}

// The line starts among the 64 bytes of a block, from the masks of its CR and LF bytes and
// whether the byte behind the block is an LF: the byte behind each LF, and behind each CR
// but one that an LF follows. The byte behind such a CR is that LF, which begins no line of
// a phrase: a CR LF line end is looked at once, not twice.
inline std::uint64_t LineStartMask(std::uint64_t cr, std::uint64_t lf, bool lfBehind) {
  return lf | (cr & ~((lf >> 1) | (static_cast<std::uint64_t>(lfBehind) << 63)));
}

#if defined(__SSE2__)
inline std::uint64_t Sse2LineStarts(const std::uint8_t* block) {
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLineFeed));
  std::uint64_t crs = 0;
  std::uint64_t lfs = 0;
  for (std::size_t i = 0; i < 64; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
    crs |= static_cast<std::uint64_t>(
               static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, cr))))
           << i;
    lfs |= static_cast<std::uint64_t>(
               static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lf))))
           << i;
  }
  return LineStartMask(crs, lfs, block[64] == kLineFeed);
}
#endif

// The phrases SkipWholePhrases skips in the loaded block, from the start line at read.pos:
// every CR and LF before the block's last line byte ends a line, and the byte behind it
// begins one (the LF of a CR LF begins an empty line, which changes nothing: it is passed
// over where the scan tells it). A start line ends the phrase before it, whose start goes
// into starts; the scan stops at a line to decode or once starts is full, and leaves
// read.pos at the start line of the phrase it was in.
class WholePhraseScan {
 public:
  WholePhraseScan(TextFile& file, std::span<std::int32_t> starts, std::int64_t base)
      : data_(file.read.bytes.data()),
        kinds_(file.encoding == TextEncoding::Cp437 ? kCp437FirstBytes : kOtherFirstBytes),
        starts_(starts),
        base_(base),
        place_{file.read.pos, 0} {}

  // At pos: the byte there is a start line's first byte, stop the end of the lines.
  std::size_t Run(TextFile& file, std::size_t stop) {
    const std::size_t last = stop - 1;  // a line end here begins no line in the block
    std::size_t at = place_.phraseStart;
    bool going = true;
#if defined(__SSE2__)
    if (file.scan == LineEndScan::Sse2)
      going = RunSse2(at, last);
#endif
    Place place = place_;
    for (; going && at < last; ++at) {
      if (data_[at] == kCarriageReturn || data_[at] == kLineFeed)
        going = Visit(place, at + 1);
    }
    file.read.pos = place.phraseStart;
    return place.count;
  }

 private:
  // Where the scan stands: the start line of the phrase it is in, and the phrases ended.
  // Each loop keeps it in a local of its own, so that it stays in registers.
  struct Place {
    std::size_t phraseStart;
    std::size_t count;
  };

#if defined(__SSE2__)
  // The 64-byte blocks from at while a byte lies behind the block (the line start of its
  // last byte, and the byte the scan of a CR at its end looks at): true when the scan goes on
  // at the new at.
  bool RunSse2(std::size_t& at, std::size_t last) {
    Place place = place_;
    bool going = true;
    while (going && last - at >= 64) {
      for (std::uint64_t mask = Sse2LineStarts(data_ + at); going && mask != 0; mask &= mask - 1)
        going = Visit(place, at + static_cast<std::size_t>(std::countr_zero(mask)) + 1);
      at += 64;
    }
    place_ = place;
    return going;
  }
#endif

  // The line beginning at lineStart: false once the scan must stop.
  [[gnu::always_inline]] bool Visit(Place& place, std::size_t lineStart) const {
    const FirstByte kind = kinds_[data_[lineStart]];
    if (kind == FirstByte::Decode)
      return false;
    // Written every time, counted only behind a start line: no branch on the line's kind.
    starts_[place.count] =
        static_cast<std::int32_t>(base_ + static_cast<std::int64_t>(place.phraseStart));
    const std::size_t start = kind == FirstByte::Start ? 1 : 0;
    place.phraseStart ^= (place.phraseStart ^ lineStart) & (std::size_t{0} - start);
    place.count += start;
    return place.count < starts_.size();
  }

  const std::uint8_t* data_;
  const FirstByteTable& kinds_;
  std::span<std::int32_t> starts_;
  std::int64_t base_;  // the file offset of the buffer's first byte
  Place place_;
};

bool TextAtEnd(platform::FileHandles& files, TextFile& file) {
  if (!Fill(files, file))
    return true;
  return file.read.bytes[file.read.pos] == kEndOfFile;
}

}  // namespace

std::span<const LineEndScan> LineEndScans() {
#if defined(__SSE2__)
  static constexpr std::array kAll{LineEndScan::Plain, LineEndScan::Sse2};
#else
  static constexpr std::array kAll{LineEndScan::Plain};
#endif
  return kAll;
}

TextSource::TextSource(platform::FileHandles& files, platform::Heap& heap, std::string_view name)
    : files_(files) {
  file.name = name;
  std::size_t size = kLargeBufferSize;
  const std::size_t largest = heap.LargestFreeBlock();
  if (largest < kLargeBufferSize + kLargeBufferMargin)
    size = largest * 2 / 3;
  if (size >= kSmallestLargeBuffer && largeBuffer_.Take(heap, size)) {
    file.read.bytes = largeBuffer_.Bytes();
    EmptyBuffer(file);
  } else {
    UseOwnBuffer(file);
  }
}

TextSource::~TextSource() {
  Close();
}

void TextSource::StartOver() {
  // An open file is read again from its start through its handle: the run reads one file
  // throughout, the one whose size and date it took, and spares an opening each time.
  std::optional<std::int64_t> rewound;
  if (file.handle != platform::Files::kNoHandle) {
    const platform::ErrorScope quiet(files_);
    rewound = files_.Seek(file.handle, 0, platform::SeekFrom::Start);
    if (rewound != 0) {
      files_.Close(file.handle);
      rewound.reset();
    }
  }
  if (!rewound)
    file.handle = files_.Open(file.name, platform::OpenMode::Read);
  // A new handle's position is not taken for 0: the file services report it when first asked.
  file.systemPosition = 0;
  file.systemPositionKnown = rewound.has_value();
  file.loadLimit = std::numeric_limits<std::size_t>::max();
  file.atStart = true;
  file.byteOrderMark = false;
  file.fromStart = true;
  file.encoding = knownEncoding_;
  file.lineStart = -1;
  EmptyBuffer(file);
}

void TextSource::ReadLine(std::string& line) {
  Fill(files_, file);  // past a byte-order mark, so that the line's start is its first byte
  file.lineStart = Position();
  file.lastEnd = ReadTextLine(files_, file, line, kMaxLineBytes, true);
}

TextEncoding TextSource::Encoding() {
  return FileEncoding(files_, file).Decide();
}

std::optional<TextEncoding> TextSource::DecideEncoding() {
  if (file.handle == platform::Files::kNoHandle)
    return file.encoding;
  return Encoding();
}

void TextSource::KnowEncoding(TextEncoding encoding) {
  knownEncoding_ = encoding;
  file.encoding = encoding;
}

bool TextSource::AtEnd() {
  return TextAtEnd(files_, file);
}

void TextSource::Close() {
  if (file.handle != platform::Files::kNoHandle)
    files_.Close(file.handle);
  file.handle = platform::Files::kNoHandle;
  file.systemPositionKnown = false;
  EmptyBuffer(file);
}

std::int32_t TextSource::Position() {
  // The system is asked once per opening of the file; its answer is then kept up to date by
  // the loads and seeks of the file, which are the only moves of its position.
  if (!file.systemPositionKnown || file.handle == platform::Files::kNoHandle) {
    std::optional<std::int64_t> system;
    {
      // A failed request is reported by its result alone, never as a pending error.
      const platform::ErrorScope quiet(files_);
      system = files_.Seek(file.handle, 0, platform::SeekFrom::Current);
    }
    if (!system)
      return -1;
    file.systemPosition = *system;
    file.systemPositionKnown = true;
  }
  const std::int64_t position = file.systemPosition + static_cast<std::int64_t>(file.read.pos) -
                                static_cast<std::int64_t>(file.read.end);
  return PositionOffset(position);
}

void TextSource::MoveTo(std::int32_t offset) {
  const std::optional<std::int64_t> position = SeekToOffset(files_, file.handle, offset);
  if (!position)
    return;
  file.systemPosition = *position;
  file.systemPositionKnown = true;
  file.loadLimit = kLoadAfterSeek;
  file.atStart = *position == 0;
  file.fromStart = false;
  EmptyBuffer(file);
}

// The phrase grammar of ReadPhraseLineByLine (phrase_grammar.h), with each line read straight
// to where it ends up: it exists for speed alone (bench/phrase_bench.cpp measures it; the index
// build reads the whole file through it). A note line, an empty line, or a continuation line
// beyond the 23rd, is skipped without being decoded; a continuation line, or the start line of
// a phrase, goes into the phrase without passing through lookAhead. A line whose first byte
// may decode to anything (a UTF-8 character) is decoded into lookAhead first and takes the
// kind of its first character, as it does line by line. The phrase, lookAhead, its start and
// the file's position come out as the line-by-line steps leave them, and the same bytes are
// read (the reader's tests compare the two on random files).
bool TextSource::ReadPhrase(std::string& lookAhead, PhraseBuffer& buffer) {
  buffer.Clear();
  if (TextAtEnd(files_, file) && lookAhead.empty())
    return false;
  // The line that ended the previous phrase, or a line read before.
  if (!lookAhead.empty())
    StepLookAhead(lookAhead, buffer);
  std::size_t used = buffer.TextBytes();
  // lookAhead is empty from here until the start line of the next phrase is read into it.
  while (!TextAtEnd(files_, file)) {
    const FirstByte first = FirstByteAt();
    if (first == FirstByte::Decode) {
      ReadLookAhead(lookAhead);
      if (StepLookAhead(lookAhead, buffer) == LineStep::EndPhrase)
        return true;
      used = buffer.TextBytes();
      continue;
    }
    switch (StepOfLine(KindOfFirstByte(first), buffer.count > 0)) {
      case LineStep::Keep:
        ReadKeptLine(first, buffer, used);
        break;
      case LineStep::Drop:
        SkipTextLine(files_, file);  // a note, or an empty line
        break;
      case LineStep::EndPhrase:
        ReadLookAhead(lookAhead);
        return true;  // the next phrase's start line
    }
  }
  return false;  // at the end, with lookAhead empty
}

FirstByte TextSource::FirstByteAt() const {
  const FirstByteTable& kinds =
      file.encoding == TextEncoding::Cp437 ? kCp437FirstBytes : kOtherFirstBytes;
  return kinds[file.read.bytes[file.read.pos]];
}

void TextSource::ReadLookAhead(std::string& lookAhead) {
  file.lineStart = Position();
  ReadTextLine(files_, file, lookAhead, kMaxLineBytes, true);
}

void TextSource::ReadKeptLine(FirstByte first, PhraseBuffer& buffer, std::size_t& used) {
  if (first == FirstByte::Continuation) {
    if (buffer.count >= kMaxPhraseLines) {
      buffer.cut = true;
      SkipTextLine(files_, file);
      return;
    }
    // The line is kept without its "^", its tab columns counted from behind it.
    ++file.read.pos;
    ReadTextLine(files_, file, buffer.AddLine().text, kMaxLineBytes - 1, false);
  } else {
    ReadTextLine(files_, file, buffer.AddLine().text, kMaxLineBytes, true);
  }
  // A line read straight into the phrase stays there while the saying's bounds allow it.
  const std::size_t size = buffer.lines[static_cast<std::size_t>(buffer.count - 1)].text.size();
  if (used + size > kMaxSayingBytes) {
    --buffer.count;
    buffer.cut = true;
  } else {
    used += size;
  }
}

namespace {

// A line SkipPhrase keeps counts while the phrase has room for it.
void CountKeptLine(PhraseBuffer& buffer) {
  if (buffer.count < kMaxPhraseLines)
    ++buffer.count;
}

}  // namespace

// ReadPhrase's grammar for a count: a line is looked at by its first byte and skipped
// without being copied or decoded, unless that byte may decode to anything (as ReadPhrase
// decodes it then); the start line of the next phrase is left unread behind the phrase, so
// that the next call counts it (a start line that was decoded stays in lookAhead, as
// ReadPhrase leaves it). Whether a line is a start, continuation, note or empty line does not
// depend on when the encoding is decided: a line whose first byte is below 0x80 is one of
// those by that byte, and one whose first byte is 0x80 or more is decoded in the encoding the
// file's head decides, whenever that is done.
bool TextSource::SkipPhrase(std::string& lookAhead, PhraseBuffer& buffer) {
  buffer.Clear();
  if (TextAtEnd(files_, file) && lookAhead.empty())
    return false;
  if (!lookAhead.empty()) {
    if (StepOfLine(MarkOfLine(lookAhead).kind, false) == LineStep::Keep)
      CountKeptLine(buffer);
    lookAhead.clear();
  }
  while (!TextAtEnd(files_, file)) {
    if (SkipPlainLines(file, buffer))
      return true;  // the next phrase's start line, left unread
    if (TextAtEnd(files_, file))
      break;
    // One line the loop above leaves: it goes on in the next block, or must be decoded.
    const FirstByte first = FirstByteAt();
    const bool decode = first == FirstByte::Decode;
    if (decode)
      ReadLookAhead(lookAhead);
    const LineKind kind = decode ? MarkOfLine(lookAhead).kind : KindOfFirstByte(first);
    const LineStep step = StepOfLine(kind, buffer.count > 0);
    if (step == LineStep::EndPhrase)
      return true;  // the next phrase's start line: left unread, or decoded into lookAhead
    if (decode)
      lookAhead.clear();
    else
      SkipTextLine(files_, file);
    if (step == LineStep::Keep)
      CountKeptLine(buffer);
  }
  return false;  // at the end, with lookAhead empty
}

std::size_t TextSource::SkipWholePhrases(std::span<std::int32_t> starts) {
  if (starts.empty() || !Fill(files_, file))
    return 0;
  if (!file.systemPositionKnown && Position() < 0)
    return 0;
  // The block ends where the system's position stands: every offset in it fits an entry.
  if (file.systemPosition > std::numeric_limits<std::int32_t>::max())
    return 0;
  const std::size_t stop = LineStop(file);
  const bool cp437 = file.encoding == TextEncoding::Cp437;
  if (file.read.pos >= stop ||
      (cp437 ? kCp437FirstBytes : kOtherFirstBytes)[file.read.bytes[file.read.pos]] !=
          FirstByte::Start)
    return 0;
  WholePhraseScan scan(file, starts,
                       file.systemPosition - static_cast<std::int64_t>(file.read.end));
  return scan.Run(file, stop);
}

}  // namespace mottario::phrases
