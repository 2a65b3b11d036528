#include "phrases/phrase_index.h"

#include <array>
#include <limits>
#include <optional>
#include <span>

#include "phrases/phrase_reader.h"
#include "platform/little_endian.h"

namespace mottario::phrases {
namespace {

constexpr std::size_t kEntrySize = 4;
// The first load after a seek: a phrase or a few, in one page of memory.
constexpr std::size_t kLoadAfterSeek = 4096;
// Entries gathered before they are written to the index file in one go.
constexpr std::size_t kEntriesPerWrite = 2048;

// The index entries on their way to the file, written in large blocks.
class IndexWriter {
 public:
  IndexWriter(platform::Files& files, platform::Files::Handle handle)
      : files_(files), handle_(handle) {}

  void Append(std::int32_t entry) {
    if (used_ == block_.size())
      Flush();
    platform::StoreLE32(std::span(block_).subspan(used_).first<kEntrySize>(),
                        static_cast<std::uint32_t>(entry));
    used_ += kEntrySize;
  }

  void Flush() {
    if (used_ > 0 && handle_ != platform::Files::kNoHandle) {
      if (files_.Write(handle_, std::span<const std::uint8_t>(block_.data(), used_)) != used_)
        whole_ = false;
    }
    used_ = 0;
  }

  // Every entry appended so far is in the file.
  bool Whole() const { return whole_; }

 private:
  platform::Files& files_;
  platform::Files::Handle handle_;
  std::array<std::uint8_t, kEntriesPerWrite * kEntrySize> block_{};
  std::size_t used_ = 0;
  bool whole_ = true;
};

// A direct position request of the file services: its failure is reported as a missing
// result only, never as a pending error (an error pending before is kept).
std::optional<std::int64_t> SeekQuietly(platform::Files& files, platform::Files::Handle handle,
                                        std::int64_t offset, platform::SeekFrom from) {
  const bool errorBefore = files.ErrorPending();
  std::optional<std::int64_t> position = files.Seek(handle, offset, from);
  if (!position && !errorBefore)
    files.FetchError();
  return position;
}

void CountPhrase(RunContext& ctx) {
  if (ctx.usage.phraseCount < std::numeric_limits<std::int32_t>::max())
    ++ctx.usage.phraseCount;
}

}  // namespace

void BuildIndex(RunContext& ctx) {
  platform::Files& files = ctx.host.files;
  // The new index is written beside the old one and takes its place only when it is whole, so
  // that another run never reads an index half written. A failed creation leaves its error
  // pending: the text source then reports its end at once.
  const platform::Files::Handle index = files.CreateReplacement(ctx.indexName.View());
  bool whole = true;
  OpenSource(ctx);
  ctx.usage.phraseCount = 0;
  if (ctx.compressed) {
    while (PhraseFollows(ctx)) {
      ReadPhrase(ctx, ctx.phrase);
      CountPhrase(ctx);
    }
  } else {
    IndexWriter writer(files, index);
    while (PhraseFollows(ctx)) {
      std::int32_t position = TextPosition(ctx);
      // The file stands behind the start line held in lookAhead and its CR LF.
      if (position > 0)
        position -= static_cast<std::int32_t>(ctx.lookAhead.Size()) + 2;
      writer.Append(position);
      ReadPhrase(ctx, ctx.phrase);
      CountPhrase(ctx);
    }
    writer.Flush();
    whole = writer.Whole();
  }
  if (index != platform::Files::kNoHandle) {
    // An index that could not be written whole leaves the old one in place; its error stays
    // pending, so the table is found stale and the build tried again.
    if (whole)
      files.CommitReplacement(index, ctx.indexName.View());
    files.Close(index);
  }
}

std::int32_t TextPosition(RunContext& ctx) {
  TextFile& file = ctx.textFile;
  // The system is asked once per opening of the file; its answer is then kept up to date by
  // the loads and seeks of the file, which are the only moves of its position.
  if (!file.systemPositionKnown || file.handle == platform::Files::kNoHandle) {
    const std::optional<std::int64_t> system =
        SeekQuietly(ctx.host.files, file.handle, 0, platform::SeekFrom::Current);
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

void SeekText(RunContext& ctx, std::int32_t offset) {
  TextFile& file = ctx.textFile;
  // The offset is taken as an unsigned 32-bit position, so a negative one lies far beyond
  // the end of the file, where reads find nothing.
  const auto target = static_cast<std::int64_t>(static_cast<std::uint32_t>(offset));
  const std::optional<std::int64_t> position =
      SeekQuietly(ctx.host.files, file.handle, target, platform::SeekFrom::Start);
  if (!position)
    return;
  file.systemPosition = *position;
  file.systemPositionKnown = true;
  file.loadLimit = kLoadAfterSeek;
  file.bufferPos = 0;
  file.bufferEnd = 0;
  file.bufferStop = 0;
}

std::int32_t ReadIndexEntry(RunContext& ctx, std::int32_t n) {
  platform::Files& files = ctx.host.files;
  std::optional<std::int32_t> entry;
  const platform::Files::Handle index =
      files.Open(ctx.indexName.View(), platform::OpenMode::ReadWrite);
  if (index != platform::Files::kNoHandle) {
    if (n >= 1) {
      const std::int64_t offset = static_cast<std::int64_t>(kEntrySize) * (std::int64_t{n} - 1);
      std::array<std::uint8_t, kEntrySize> record{};
      if (files.Seek(index, offset, platform::SeekFrom::Start) &&
          files.ReadRecord(index, record) == record.size()) {
        entry = static_cast<std::int32_t>(platform::LoadLE32(record));
      }
    }
    files.Close(index);
  }
  // An entry that cannot be read (no index file, none for n below 1, or one beyond the end of
  // the file) leaves an error pending, so the phrase read after positioning comes out empty.
  if (!entry && !files.ErrorPending())
    files.RecordError(platform::fileerror::kReadFault);
  return entry.value_or(-1);
}

}  // namespace mottario::phrases
