#include "phrases/text_source.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "phrases/phrase_reader.h"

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
  file.bufferPos = 0;
  file.bufferEnd = 0;
  file.bufferStop = 0;
}

void UseOwnBuffer(TextFile& file) {
  file.buffer = file.ownBuffer;
  EmptyBuffer(file);
}

// Index of the first end-of-file byte among the loaded bytes from index from, or bufferEnd.
std::size_t FindEndOfFile(const TextFile& file, std::size_t from) {
  const std::uint8_t* start = file.buffer.data() + from;
  const void* eof = std::memchr(start, kEndOfFile, file.bufferEnd - from);
  return eof != nullptr
             ? from + static_cast<std::size_t>(static_cast<const std::uint8_t*>(eof) - start)
             : file.bufferEnd;
}

// Index of the first CR among the count bytes from bytes, or count.
inline std::size_t FindCarriageReturn(const std::uint8_t* bytes, std::size_t count) {
  std::size_t done = 0;
#if defined(__SSE2__)
  // Most lines are shorter than 64 bytes: 64 bytes are looked at in one step, without a call.
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
  const auto crMask = [&](std::size_t at) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    return static_cast<std::uint64_t>(
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, cr))));
  };
  while (count - done >= 64) {
    const std::uint64_t mask = crMask(done) | (crMask(done + 16) << 16) |
                               (crMask(done + 32) << 32) | (crMask(done + 48) << 48);
    if (mask != 0)
      return done + static_cast<std::size_t>(std::countr_zero(mask));
    done += 64;
  }
#endif
  const void* found = std::memchr(bytes + done, kCarriageReturn, count - done);
  return found != nullptr
             ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes)
             : count;
}

// Loads the next block of the file into the emptied buffer: false when nothing came.
[[gnu::noinline]] bool Load(platform::Files& files, TextFile& file) {
  EmptyBuffer(file);
  if (file.handle == platform::Files::kNoHandle)
    return false;
  if (file.buffer.empty())
    UseOwnBuffer(file);
  const auto block = file.buffer.first(std::min(file.buffer.size(), file.loadLimit));
  file.loadLimit = file.loadLimit > file.buffer.size() / 2 ? std::numeric_limits<std::size_t>::max()
                                                           : file.loadLimit * 2;
  const std::size_t loaded = files.Read(file.handle, block);
  if (file.systemPositionKnown)
    file.systemPosition += static_cast<std::int64_t>(loaded);
  file.bufferEnd = std::min(loaded, block.size());
  // Found once per block, so that a line needs only the search for its CR.
  file.bufferStop = FindEndOfFile(file, 0);
  return file.bufferEnd > 0;
}

// Makes sure a byte is loaded at bufferPos, reading the next block of the file once every
// loaded byte has been delivered. False at the end of the file, on a read failure, with no
// file open, and while a file error is pending (reads then do nothing).
inline bool Fill(platform::Files& files, TextFile& file) {
  if (files.ErrorPending())
    return false;
  if (file.bufferPos < file.bufferEnd)
    return true;
  return Load(files, file);
}

// One line of the text phrase file, of which the first Keep characters go into line (none
// without a line): the line ends at its CR, which is skipped with one LF right after it, or
// before an end-of-file byte, which stays unread, or at the end of the file. The rest of a
// longer line is skipped.
template <std::size_t Keep>
void ScanTextLine(platform::Files& files, TextFile& file, Line80* line) {
  static_assert(Keep <= Line80::kCapacity);
  if (line != nullptr)
    line->Clear();
  while (Fill(files, file)) {
    // Kept in locals while the line is copied, which could otherwise alias them.
    const std::uint8_t* const data = file.buffer.data();
    const std::size_t end = file.bufferEnd;
    std::size_t pos = file.bufferPos;
    // Reading never passes an end-of-file byte, so the one found at the load lies ahead; it
    // is looked for again only if the buffer was moved on otherwise.
    if (file.bufferStop < pos || file.bufferStop > end)
      file.bufferStop = FindEndOfFile(file, pos);
    const std::size_t searched = file.bufferStop - pos;
    const std::size_t length = FindCarriageReturn(data + pos, searched);
    if constexpr (Keep > 0) {
      if (line != nullptr && line->Size() < Keep) {
        const auto* chars = reinterpret_cast<const char*>(data + pos);
        if (line->Empty() && end - pos >= Keep) {
          // A copy of fixed length, cut back to the line's: much faster than one of the line's
          // own length. The bytes copied are loaded ones, those past the line left unused.
          line->Assign(std::string_view(chars, Keep));
          line->Truncate(length);
        } else {
          line->Append(std::string_view(chars, std::min(length, Keep - line->Size())));
        }
      }
    }
    pos += length;
    if (pos == end) {
      file.bufferPos = pos;
      continue;  // the line goes on in the next block
    }
    if (data[pos] == kEndOfFile) {
      file.bufferPos = pos;
      return;
    }
    file.bufferPos = pos + 1;  // behind the CR
    if (Fill(files, file) && file.buffer[file.bufferPos] == kLineFeed)
      ++file.bufferPos;
    return;
  }
}

bool TextAtEnd(platform::Files& files, TextFile& file) {
  if (!Fill(files, file))
    return true;
  return file.buffer[file.bufferPos] == kEndOfFile;
}

}  // namespace

TextSource::TextSource(platform::Files& files, platform::Heap& heap, std::string_view name)
    : files_(files) {
  file.name = name;
  std::size_t size = kLargeBufferSize;
  const std::size_t largest = heap.LargestFreeBlock();
  if (largest < kLargeBufferSize + kLargeBufferMargin)
    size = largest * 2 / 3;
  if (size >= kSmallestLargeBuffer && largeBuffer_.Take(heap, size)) {
    file.buffer = largeBuffer_.Bytes();
    EmptyBuffer(file);
  } else {
    UseOwnBuffer(file);
  }
}

TextSource::~TextSource() {
  Close();
}

void TextSource::StartOver() {
  if (file.handle != platform::Files::kNoHandle)
    files_.Close(file.handle);
  file.handle = files_.Open(file.name, platform::OpenMode::Read);
  // Not taken for 0: the file services report the position of a new handle when first asked.
  file.systemPositionKnown = false;
  file.loadLimit = std::numeric_limits<std::size_t>::max();
  EmptyBuffer(file);
}

void TextSource::ReadLine(Line80& line) {
  ScanTextLine<kMaxLineLength>(files_, file, &line);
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
  const std::int64_t position = file.systemPosition + static_cast<std::int64_t>(file.bufferPos) -
                                static_cast<std::int64_t>(file.bufferEnd);
  // An offset the index cannot hold is as unknown as one the system did not report.
  if (position < 0 || position > std::numeric_limits<std::int32_t>::max())
    return -1;
  return static_cast<std::int32_t>(position);
}

void TextSource::MoveTo(std::int32_t offset) {
  const auto target = static_cast<std::int64_t>(static_cast<std::uint32_t>(offset));
  std::optional<std::int64_t> position;
  {
    const platform::ErrorScope quiet(files_);
    position = files_.Seek(file.handle, target, platform::SeekFrom::Start);
  }
  if (!position)
    return;
  file.systemPosition = *position;
  file.systemPositionKnown = true;
  file.loadLimit = kLoadAfterSeek;
  EmptyBuffer(file);
}

// The phrase grammar of ReadPhraseLineByLine, with each line read straight to where it ends
// up: it exists for speed alone (bench/phrase_bench.cpp measures it; the index build reads the
// whole file through it). A note line, or a continuation line beyond the 23rd, is skipped
// without being kept; a continuation line, or the start line of a phrase, goes into the phrase
// without passing through lookAhead. The phrase, lookAhead and the file's position come out as
// the line-by-line steps leave them, and the same bytes are read (the reader's tests compare
// the two on random files).
bool TextSource::ReadPhrase(Line80& lookAhead, PhraseBuffer& buffer) {
  buffer.count = 0;
  if (TextAtEnd(files_, file) && lookAhead.Empty())
    return false;
  if (!lookAhead.Empty()) {
    // The line that ended the previous phrase, or a line read before: a note is dropped,
    // anything else begins this phrase.
    if (lookAhead.Front() == ';') {
      lookAhead.Clear();
    } else {
      TakeLookAhead(lookAhead, buffer);
    }
  }
  // lookAhead is empty from here until the start line of the next phrase is read into it.
  while (!TextAtEnd(files_, file)) {
    const std::uint8_t first = file.buffer[file.bufferPos];
    if (first == '^') {
      if (buffer.count < kMaxPhraseLines) {
        // The first 80 characters of the line are kept, then its "^" is removed.
        ++file.bufferPos;
        ScanTextLine<kMaxLineLength - 1>(files_, file,
                                         &buffer.lines[static_cast<std::size_t>(buffer.count)]);
        ++buffer.count;
      } else {
        ScanTextLine<0>(files_, file, nullptr);
      }
    } else if (first == ';' || first == kCarriageReturn) {
      ScanTextLine<0>(files_, file, nullptr);  // a note, or an empty line
    } else if (buffer.count == 0) {
      ScanTextLine<kMaxLineLength>(files_, file, &buffer.lines[0]);
      buffer.count = 1;
    } else {
      ScanTextLine<kMaxLineLength>(files_, file, &lookAhead);  // the next phrase's start line
      return true;
    }
  }
  return false;  // at the end, with lookAhead empty
}

}  // namespace mottario::phrases
