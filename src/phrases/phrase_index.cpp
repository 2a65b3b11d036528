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
      // Between phrase reads: a failed write of the index must not end them.
      const platform::ErrorScope scope(files_);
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

// Where the phrase that the next read delivers starts: once a phrase has been read, the start
// of its start line, held in lookAhead; before the first, the file's start.
std::int32_t NextPhraseStart(PhraseSource& source) {
  return source.lookAhead.Empty() ? source.lines->Position() : source.lines->LookAheadStart();
}

}  // namespace

std::int32_t BuildIndex(PhraseSource& source, platform::Files& files, std::string_view indexName) {
  // The new index is written beside the old one and takes its place only when it is whole, so
  // that another run never reads an index half written. Whatever happens to the index file,
  // the phrases are counted: its failures stay out of the phrase file's reads. A source
  // without positions (a compressed file) has no index: none is written, and an index file
  // of the name is left alone.
  const bool positions = source.lines->HasPositions();
  platform::Files::Handle index = platform::Files::kNoHandle;
  if (positions) {
    const platform::ErrorScope scope(files);
    index = files.CreateReplacement(indexName);
  }
  OpenSource(source);
  IndexWriter writer(files, index);
  PhraseBuffer phrase;
  std::int32_t count = 0;
  for (bool follows = PhraseFollows(source); follows;) {
    const std::int32_t start = positions ? NextPhraseStart(source) : -1;
    follows = ReadPhrase(source, phrase);
    // A phrase needs a line: notes and empty lines up to the end make none.
    if (phrase.count == 0)
      break;
    if (positions)
      writer.Append(start);
    if (count < std::numeric_limits<std::int32_t>::max())
      ++count;
  }
  writer.Flush();
  if (index != platform::Files::kNoHandle) {
    // An index that could not be written whole leaves the old one in place.
    const platform::ErrorScope scope(files);
    if (writer.Whole())
      files.CommitReplacement(index, indexName);
    files.Close(index);
  }
  return count;
}

std::int32_t ReadIndexEntry(platform::Files& files, std::string_view indexName, std::int32_t n) {
  std::optional<std::int32_t> entry;
  const platform::Files::Handle index = files.Open(indexName, platform::OpenMode::ReadWrite);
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

void GoToPhrase(PhraseSource& source, platform::Files& files, std::string_view indexName,
                std::int32_t n) {
  OpenSource(source);
  if (source.lines->HasPositions()) {
    std::int32_t entry = -1;
    bool found = false;
    {
      // The index file's own failures are no failure of the phrase file.
      const platform::ErrorScope scope(files);
      entry = ReadIndexEntry(files, indexName, n);
      found = !files.ErrorPending();
    }
    if (found) {
      source.lines->MoveTo(entry);
      return;
    }
    // No entry to go by (no index, a short one, one that cannot be opened): the phrases
    // before it are read through from the start. No phrase n (a number below 1, a file that
    // ends before it) leaves an error pending, as a missing entry did.
    PhraseBuffer skipped;
    bool follows = n >= 1 && PhraseFollows(source);
    for (std::int32_t before = 1; before < n && follows; ++before)
      follows = ReadPhrase(source, skipped);
    if (!follows && !files.ErrorPending())
      files.RecordError(platform::fileerror::kReadFault);
    return;
  }
  PhraseBuffer skipped;
  for (std::int32_t before = 1; before < n; ++before)
    ReadPhrase(source, skipped);
}

}  // namespace mottario::phrases
