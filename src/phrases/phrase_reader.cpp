#include "phrases/phrase_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "compressed/char_coder.h"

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

// Makes sure a byte is loaded at bufferPos, reading the next block of the file once every
// loaded byte has been delivered. False at the end of the file, on a read failure, with no
// file open, and while a file error is pending (reads then do nothing).
bool Fill(platform::Files& files, TextFile& file) {
  if (files.ErrorPending())
    return false;
  if (file.bufferPos < file.bufferEnd)
    return true;
  EmptyBuffer(file);
  if (file.handle == platform::Files::kNoHandle)
    return false;
  if (file.buffer.empty())
    UseOwnBuffer(file);
  const std::size_t loaded = files.Read(file.handle, file.buffer);
  if (file.systemPositionKnown)
    file.systemPosition += static_cast<std::int64_t>(loaded);
  file.bufferEnd = std::min(loaded, file.buffer.size());
  // Found once per block, so that a line needs only the search for its CR.
  file.bufferStop = FindEndOfFile(file, 0);
  return file.bufferEnd > 0;
}

// One line of the text phrase file: its first 80 characters, and the rest of it skipped up to
// and including its CR and one LF right after that CR. An end-of-file byte ends the line and
// stays unread; the end of the file ends it too.
void ReadTextLine(platform::Files& files, TextFile& file, Line80& line) {
  line.Clear();
  while (Fill(files, file)) {
    // Reading never passes an end-of-file byte, so the one found at the load lies ahead; it
    // is looked for again only if the buffer was moved on otherwise.
    if (file.bufferStop < file.bufferPos || file.bufferStop > file.bufferEnd)
      file.bufferStop = FindEndOfFile(file, file.bufferPos);
    const std::uint8_t* start = file.buffer.data() + file.bufferPos;
    const std::size_t searched = file.bufferStop - file.bufferPos;
    const void* cr = std::memchr(start, kCarriageReturn, searched);
    const std::size_t length =
        cr != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - start)
                      : searched;
    // What does not fit in the line is the tail that is skipped.
    line.Append(std::string_view(reinterpret_cast<const char*>(start), length));
    file.bufferPos += length;
    if (file.bufferPos == file.bufferEnd)
      continue;  // the line goes on in the next block
    if (file.buffer[file.bufferPos] == kEndOfFile)
      return;
    ++file.bufferPos;  // the CR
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
    compressed::OpenCoder(ctx.fullName.View());
    compressed::SelectMethod(compressed::MethodRead());
  } else {
    ResetTextFile(ctx);
  }
  ctx.lookAhead.Clear();
}

void ReadLine(RunContext& ctx) {
  if (ctx.compressed) {
    compressed::ReadCodedLine(ctx.compressedLine);
    ctx.lookAhead = ctx.compressedLine;
  } else {
    ReadTextLine(ctx.host.files, ctx.textFile, ctx.lookAhead);
  }
}

bool AtEnd(RunContext& ctx) {
  if (ctx.compressed)
    return compressed::EndFlag() || compressed::ErrorFlag();
  return TextAtEnd(ctx.host.files, ctx.textFile);
}

void CloseSource(RunContext& ctx) {
  if (ctx.compressed) {
    compressed::CloseCoder();
  } else {
    CloseTextFile(ctx);
  }
}

bool PhraseFollows(RunContext& ctx) {
  return !AtEnd(ctx) || !ctx.lookAhead.Empty();
}

void ReadPhrase(RunContext& ctx, PhraseBuffer& buffer) {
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
      compressed::ReadCodedLine(ctx.compressedLine);
    } else {
      ReadTextLine(ctx.host.files, ctx.textFile, scratch);
    }
    if (ctx.lineCount < std::numeric_limits<std::int32_t>::max())
      ++ctx.lineCount;
  }
}

}  // namespace mottario::phrases
