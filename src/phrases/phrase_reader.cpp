#include "phrases/phrase_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string_view>

#include "compressed/char_coder.h"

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

void ReadTextLine(platform::Files& files, TextFile& file, Line80& line) {
  ScanTextLine<kMaxLineLength>(files, file, &line);
}

bool TextAtEnd(platform::Files& files, TextFile& file) {
  if (!Fill(files, file))
    return true;
  return file.buffer[file.bufferPos] == kEndOfFile;
}

// Stores lookAhead as the phrase's next line (without a leading "^") while the phrase has
// room; lookAhead is empty afterwards either way.
void TakeLookAhead(RunContext& ctx, PhraseBuffer& buffer) {
  if (ctx.lookAhead.Empty())
    return;
  if (buffer.count < kMaxPhraseLines) {
    // Only the characters in use are copied, the "^" left behind.
    const std::size_t skip = ctx.lookAhead.Front() == '^' ? 1 : 0;
    buffer.lines[static_cast<std::size_t>(buffer.count)].Assign(ctx.lookAhead.View().substr(skip));
    ++buffer.count;
  }
  ctx.lookAhead.Clear();
}

// ReadPhrase of a text phrase file: the steps of the general loop below, with each line read
// straight to where it ends up. A note line, or a continuation line beyond the 23rd, is
// skipped without being kept; a continuation line, or the start line of a phrase, goes into
// the phrase without passing through lookAhead. The phrase, lookAhead and the file's position
// come out as the general loop leaves them, and the same bytes are read.
void ReadTextPhrase(RunContext& ctx, PhraseBuffer& buffer) {
  platform::Files& files = ctx.host.files;
  TextFile& file = ctx.textFile;
  buffer.count = 0;
  if (TextAtEnd(files, file) && ctx.lookAhead.Empty())
    return;
  if (!ctx.lookAhead.Empty()) {
    // The line that ended the previous phrase, or a line read before: a note is dropped,
    // anything else begins this phrase.
    if (ctx.lookAhead.Front() == ';') {
      ctx.lookAhead.Clear();
    } else {
      TakeLookAhead(ctx, buffer);
    }
  }
  // lookAhead is empty from here until the start line of the next phrase is read into it.
  while (!TextAtEnd(files, file)) {
    const std::uint8_t first = file.buffer[file.bufferPos];
    if (first == '^') {
      if (buffer.count < kMaxPhraseLines) {
        // The first 80 characters of the line are kept, then its "^" is removed.
        ++file.bufferPos;
        ScanTextLine<kMaxLineLength - 1>(files, file,
                                         &buffer.lines[static_cast<std::size_t>(buffer.count)]);
        ++buffer.count;
      } else {
        ScanTextLine<0>(files, file, nullptr);
      }
    } else if (first == ';' || first == kCarriageReturn) {
      ScanTextLine<0>(files, file, nullptr);  // a note, or an empty line
    } else if (buffer.count == 0) {
      ScanTextLine<kMaxLineLength>(files, file, &buffer.lines[0]);
      buffer.count = 1;
    } else {
      ReadTextLine(files, file, ctx.lookAhead);  // the start line of the next phrase
      return;
    }
  }
}

}  // namespace

void SetupTextBuffer(RunContext& ctx) {
  if (ctx.compressed)
    return;
  std::size_t size = kLargeBufferSize;
  const std::size_t largest = ctx.host.heap.LargestFreeBlock();
  if (largest < kLargeBufferSize + kLargeBufferMargin)
    size = largest * 2 / 3;
  if (size < kSmallestLargeBuffer)
    size = 0;
  if (size > 0 && !ctx.textBuffer.Take(ctx.host.heap, size))
    size = 0;
  ctx.textBufferSize = static_cast<std::uint16_t>(size);
  // Taken before the file is first opened: nothing loaded before is kept.
  if (size > 0) {
    ctx.textFile.buffer = ctx.textBuffer.Bytes();
    EmptyBuffer(ctx.textFile);
  } else {
    UseOwnBuffer(ctx.textFile);
  }
}

void ReleaseTextBuffer(RunContext& ctx) {
  if (ctx.compressed || ctx.textBufferSize == 0)
    return;
  UseOwnBuffer(ctx.textFile);
  ctx.textBuffer.Release();
  ctx.textBufferSize = 0;
}

void ResetTextFile(RunContext& ctx) {
  TextFile& file = ctx.textFile;
  platform::Files& files = ctx.host.files;
  if (file.handle != platform::Files::kNoHandle)
    files.Close(file.handle);
  file.handle = files.Open(file.name.View(), platform::OpenMode::Read);
  // Not taken for 0: the file services report the position of a new handle when first asked.
  file.systemPositionKnown = false;
  file.loadLimit = std::numeric_limits<std::size_t>::max();
  if (file.buffer.empty())
    UseOwnBuffer(file);
  EmptyBuffer(file);
}

void CloseTextFile(RunContext& ctx) {
  TextFile& file = ctx.textFile;
  // A file that is not open is left alone: no error is left pending for later operations.
  if (file.handle != platform::Files::kNoHandle)
    ctx.host.files.Close(file.handle);
  file.handle = platform::Files::kNoHandle;
  file.systemPositionKnown = false;
  EmptyBuffer(file);
}

void OpenSource(RunContext& ctx) {
  if (ctx.compressed) {
    compressed::OpenCoder(ctx.coder, ctx.fullName.View());
    compressed::SelectMethod(ctx.coder, compressed::MethodRead(ctx.coder));
  } else {
    ResetTextFile(ctx);
  }
  ctx.lookAhead.Clear();
}

void ReadLine(RunContext& ctx) {
  if (ctx.compressed) {
    compressed::ReadCodedLine(ctx.coder, ctx.compressedLine);
    ctx.lookAhead = ctx.compressedLine;
  } else {
    ReadTextLine(ctx.host.files, ctx.textFile, ctx.lookAhead);
  }
}

bool AtEnd(RunContext& ctx) {
  if (ctx.compressed)
    return compressed::EndFlag(ctx.coder) || compressed::ErrorFlag(ctx.coder);
  return TextAtEnd(ctx.host.files, ctx.textFile);
}

void CloseSource(RunContext& ctx) {
  if (ctx.compressed) {
    compressed::CloseCoder(ctx.coder);
  } else {
    CloseTextFile(ctx);
  }
}

bool PhraseFollows(RunContext& ctx) {
  return !AtEnd(ctx) || !ctx.lookAhead.Empty();
}

void ReadPhrase(RunContext& ctx, PhraseBuffer& buffer) {
  if (!ctx.compressed) {
    ReadTextPhrase(ctx, buffer);
    return;
  }
  buffer.count = 0;
  bool going = true;
  while (going && PhraseFollows(ctx)) {
    if (!ctx.lookAhead.Empty()) {
      switch (ctx.lookAhead.Front()) {
        case '^':
          TakeLookAhead(ctx, buffer);
          break;
        case ';':
          ctx.lookAhead.Clear();
          break;
        default:
          if (buffer.count == 0) {
            TakeLookAhead(ctx, buffer);
          } else {
            going = false;  // the start line of the next phrase stays in lookAhead
          }
          break;
      }
    }
    if (going)
      ReadLine(ctx);
  }
}

void CountLines(RunContext& ctx) {
  OpenSource(ctx);
  ctx.lineCount = 0;
  Line80 scratch;
  while (!AtEnd(ctx)) {
    if (ctx.compressed) {
      compressed::ReadCodedLine(ctx.coder, ctx.compressedLine);
    } else {
      ReadTextLine(ctx.host.files, ctx.textFile, scratch);
    }
    if (ctx.lineCount < std::numeric_limits<std::int32_t>::max())
      ++ctx.lineCount;
  }
}

}  // namespace mottario::phrases
