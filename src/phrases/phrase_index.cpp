#include "phrases/phrase_index.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "compressed/char_coder.h"
#include "phrases/compressed_source.h"
#include "phrases/cookie_format.h"
#include "phrases/phrase_reader.h"
#include "phrases/text_source.h"
#include "platform/byte_hash.h"
#include "platform/little_endian.h"

namespace mottario::phrases {
namespace {

constexpr std::size_t kEntrySize = 4;
// A compressed file's index entry: where the phrase's start line begins in the bit stream.
constexpr std::size_t kCodedEntrySize = compressed::kCoderPositionSize;
// Entries gathered before they are written to the index file in one go.
constexpr std::size_t kEntriesPerWrite = 2048;

// The index entries on their way to the file, written in large blocks.
class IndexWriter {
 public:
  IndexWriter(platform::FileHandles& files, platform::Files::Handle handle)
      : files_(files), handle_(handle) {}

  void Append(std::int32_t entry) {
    std::array<std::uint8_t, kEntrySize> record{};
    platform::StoreLE32(record, static_cast<std::uint32_t>(entry));
    Append(record);
  }

  // An entry of any size up to the block's; the block holds a whole number of either kind.
  void Append(std::span<const std::uint8_t> record) {
    if (used_ + record.size() > block_.size())
      Flush();
    std::copy(record.begin(), record.end(), std::span(block_).subspan(used_).begin());
    used_ += record.size();
  }

  // An entry that could not be made: the index is not whole, and is never committed.
  void Spoil() { whole_ = false; }

  void Flush() {
    if (used_ > 0 && handle_ != platform::Files::kNoHandle) {
      // A failed write (a full disk) must not stop the phrase file's reads, and so the count.
      const platform::ErrorScope scope(files_);
      if (files_.Write(handle_, std::span<const std::uint8_t>(block_.data(), used_)) != used_)
        whole_ = false;
    }
    used_ = 0;
  }

  // Every entry appended so far is in the file.
  bool Whole() const { return whole_; }

 private:
  platform::FileHandles& files_;
  platform::Files::Handle handle_;
  std::array<std::uint8_t, kEntriesPerWrite * kEntrySize> block_{};
  std::size_t used_ = 0;
  bool whole_ = true;
};

// Where the phrase that the next read delivers starts: once a phrase has been read, the start
// of its start line, held in lookAhead; before the first, the file's start.
std::int32_t NextPhraseStart(PhraseSource& source) {
  return source.lookAhead.empty() ? source.lines->Position() : source.lines->LookAheadStart();
}

// The count of phrases within the limits, phrase by phrase: Next gives the start of the
// phrase about to be read while the limits let it be counted (0 for a source without
// positions), else nothing; Add counts it once it is read.
struct CountWithinLimits {
  bool positions = false;
  // The system could not tell where the first phrase starts: the file has no positions (a
  // pipe), every phrase is counted, and each entry is -1. In a file with positions an unknown
  // start lies past the first 2 GiB.
  bool unseekable = false;
  std::int32_t counted = 0;

  std::optional<std::int32_t> Next(PhraseSource& source) {
    if (counted >= kMaxCountedPhrases)
      return std::nullopt;
    const std::int32_t start = positions ? NextPhraseStart(source) : 0;
    if (counted == 0)
      unseekable = start < 0;
    if (start < 0 && !unseekable)
      return std::nullopt;
    return start;
  }
  void Add(std::int32_t phrases = 1) { counted += phrases; }
  // How many phrases SkipWholePhrases may skip now: none before the first phrase (which sets
  // whether the source is seekable) or without positions.
  std::size_t WholePhrasesRoom(std::size_t batch) const {
    if (!positions || unseekable || counted == 0)
      return 0;
    return std::min(batch, static_cast<std::size_t>(kMaxCountedPhrases - counted));
  }
};

// Phrase starts taken at once by SkipWholePhrases.
constexpr std::size_t kWholePhrasesBatch = 512;

constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kEndOfFile = 0x1A;
constexpr std::array<std::uint8_t, 3> kByteOrderMark{0xEF, 0xBB, 0xBF};

bool StartsPhrase(std::uint8_t c) {
  return c != ';' && c != '^' && c != kCarriageReturn && c != kLineFeed && c != kEndOfFile;
}

// The compressed file behind the source; nothing for another source.
CompressedSource* CodedSourceOf(PhraseSource& source) {
  return dynamic_cast<CompressedSource*>(source.lines.get());
}

// Where the phrase that the next read of a compressed source delivers starts, as
// NextPhraseStart tells for a text file.
std::optional<compressed::CoderPosition> NextCodedPhraseStart(PhraseSource& source,
                                                              const CompressedSource& coded) {
  return source.lookAhead.empty() ? coded.NextLineStart() : coded.LastLineStart();
}

// Entries n and n+1 (from 1) of an index of records of kind Record, read through its opening
// `index` in one read: `at` is nothing when entry n cannot be read, `next` when n is the last.
template <typename Record>
struct EntryPair {
  std::optional<Record> at;
  std::optional<Record> next;
  // Entry n-1, read only where it is needed.
  std::optional<Record> before;
};

template <typename Record, std::size_t kSize, typename Load>
EntryPair<Record> ReadEntryPair(platform::FileHandles& files, platform::Files::Handle index,
                                std::int32_t n, Load load) {
  EntryPair<Record> pair;
  if (n < 1 || index == platform::Files::kNoHandle)
    return pair;
  const platform::ErrorScope scope(files);
  const std::int64_t offset = static_cast<std::int64_t>(kSize) * (std::int64_t{n} - 1);
  std::array<std::uint8_t, 2 * kSize> records{};
  const std::size_t got = std::min(files.ReadAt(index, offset, records), records.size());
  const auto span = std::span<const std::uint8_t, 2 * kSize>(records);
  if (got >= kSize)
    pair.at = load(span.template first<kSize>());
  if (got == records.size())
    pair.next = load(span.template last<kSize>());
  return pair;
}

EntryPair<compressed::CoderPosition> ReadCodedEntries(platform::FileHandles& files,
                                                      platform::Files::Handle index,
                                                      std::int32_t n) {
  return ReadEntryPair<compressed::CoderPosition, kCodedEntrySize>(
      files, index, n, [](std::span<const std::uint8_t, kCodedEntrySize> record) {
        return compressed::LoadCoderPosition(record);
      });
}

EntryPair<std::int32_t> ReadEntries(platform::FileHandles& files, platform::Files::Handle index,
                                    std::int32_t n) {
  return ReadEntryPair<std::int32_t, kEntrySize>(
      files, index, n, [](std::span<const std::uint8_t, kEntrySize> record) {
        return static_cast<std::int32_t>(platform::LoadLE32(record));
      });
}

// Entry n (from 1) of the text index open as `index`; nothing when it cannot be read.
std::optional<std::int32_t> ReadEntry(platform::FileHandles& files, platform::Files::Handle index,
                                      std::int32_t n) {
  return ReadEntries(files, index, n).at;
}

// The last two records (one for a count of 1) of an index that holds `count` records of
// recordSize bytes, into `into` (room for two): how many were read, 0 when the index cannot
// be opened or has another length. The index's opening is kept in the source for the
// GoToPhrase that follows.
std::size_t ReadIndexTail(PhraseSource& source, platform::FileHandles& files,
                          std::string_view indexName, std::int32_t count, std::size_t recordSize,
                          std::span<std::uint8_t> into) {
  // Always the file under the name now: an opening kept from before may be of another.
  source.index.Release();
  const platform::Files::Handle index = source.index.Open(files, indexName);
  if (index == platform::Files::kNoHandle)
    return 0;
  const std::int64_t length = static_cast<std::int64_t>(recordSize) * count;
  const std::size_t entries = count >= 2 ? 2 : 1;
  const auto tail = into.first(entries * recordSize);
  const bool read =
      files.Size(index) == length &&
      files.ReadAt(index, length - static_cast<std::int64_t>(tail.size()), tail) == tail.size();
  return read ? entries : 0;
}

// Bytes looked at behind a cookie's start for the separator line before it: a separator with
// more trailing blanks than this is not recognised, and its cookie's entry is never proven.
constexpr std::int64_t kCookieLookBehind = 64;

// Whether `entry`, as a cookie file's entry for phrase n, is where a cookie starts: 0 for the
// first phrase, else just behind a separator line. Read through the file's opening `handle`
// (its position is left as it was); leaves the pending error as it was.
bool CookieEntryAtStart(platform::FileHandles& files, platform::Files::Handle handle,
                        std::int32_t entry, std::int32_t n) {
  if (entry <= 0)
    return entry == 0 && n == 1;
  if (handle == platform::Files::kNoHandle)
    return false;
  const platform::ErrorScope scope(files);
  const std::int64_t from = std::max<std::int64_t>(0, std::int64_t{entry} - kCookieLookBehind);
  std::array<std::uint8_t, static_cast<std::size_t>(kCookieLookBehind)> bytes{};
  const auto want = static_cast<std::size_t>(std::int64_t{entry} - from);
  const auto window = std::span(bytes).first(want);
  if (files.ReadAt(handle, from, window) != want || window.back() != kLineFeed)
    return false;
  const auto line = window.first(want - 1);
  const auto lineFeed = std::find(line.rbegin(), line.rend(), kLineFeed);
  if (lineFeed == line.rend() && from != 0)
    return false;  // the line before is longer than the look behind
  auto separator = line.last(static_cast<std::size_t>(lineFeed - line.rbegin()));
  if (lineFeed == line.rend() && separator.size() >= kByteOrderMark.size() &&
      std::equal(kByteOrderMark.begin(), kByteOrderMark.end(), separator.begin()))
    separator = separator.subspan(kByteOrderMark.size());
  return IsCookieSeparator(separator);
}

// Whether entry lies where phrase n can start, read through the file's own handle where it is
// open, which is left where it stood: at the start line of a text file's phrase, or at a cookie.
bool EntryFits(PhraseSource& source, platform::FileHandles& files, std::int32_t entry,
               std::int32_t n) {
  if (const auto* text = dynamic_cast<const TextSource*>(source.lines.get()))
    return EntryAtPhraseStart(files, text->file.name, text->file.handle, entry, n);
  if (source.lines->Cookies())
    return CookieEntryAtStart(files, source.lines->OpenFile(), entry, n);
  return entry >= 0;
}

// Whether the phrase just read, with another one following or not as `follows` tells, ends
// where the next entry says: where the next phrase starts (`nextStart`, as the index build
// records it), or, where phrase n is the last entry, at the end of the file (or the limits).
template <typename Record>
bool EndsAtNextEntry(const PhraseBuffer& phrase, bool follows,
                     const std::optional<Record>& nextStart, const std::optional<Record>& next,
                     std::int32_t n) {
  if (phrase.count == 0)
    return false;
  if (next)
    return follows && nextStart && *nextStart == *next;
  return !follows || n >= kMaxCountedPhrases || !nextStart;
}

// Proves entry n of a source with positions before it is used: it lies at a phrase's start
// (EntryFits), the entries increase, and the phrase read from it ends where entry n+1 says
// (or at the end of the file when n is the last). The bytes read are those the display reads
// next; the source is then moved back to the entry for it.
bool ProveEntry(PhraseSource& source, platform::FileHandles& files,
                const EntryPair<std::int32_t>& entries, std::int32_t n) {
  const std::int32_t entry = *entries.at;
  if ((entries.next && *entries.next <= entry) || !EntryFits(source, files, entry, n))
    return false;
  source.lines->MoveTo(entry);
  PhraseBuffer phrase;
  bool follows = ReadPhrase(source, phrase);
  std::optional<std::int32_t> nextStart;
  if (const std::int32_t start = NextPhraseStart(source); start >= 0)
    nextStart = start;
  // A cookie file tells that a cookie follows before it knows the cookie holds a saying: behind
  // the last entry, that cookie is read to know whether a saying follows.
  if (!entries.next && follows && nextStart && phrase.count > 0) {
    PhraseBuffer after;
    ReadPhrase(source, after);
    follows = after.count > 0;
  }
  const bool proven = EndsAtNextEntry(phrase, follows, nextStart, entries.next, n);
  source.lookAhead.clear();
  source.lines->MoveTo(entry);
  return proven;
}

// A compressed file's place as the 8 bytes of its index record, so that two compare alike
// whatever a record does not hold.
std::optional<std::array<std::uint8_t, kCodedEntrySize>> CodedRecord(
    const std::optional<compressed::CoderPosition>& at) {
  std::array<std::uint8_t, kCodedEntrySize> record{};
  if (!at || !compressed::StoreCoderPosition(*at, record))
    return std::nullopt;
  return record;
}

// ProveEntry for a compressed file's record n: the first phrase's record is the start of the
// stream, any other's lies behind the method field and decodes first to a line that starts a
// phrase; the records increase, and the phrase decoded from it ends at the place record n+1
// holds (a record that no index can hold proves nothing), or at the end of the data when n is
// the last.
bool ProveCodedEntry(PhraseSource& source, CompressedSource& coded,
                     const EntryPair<compressed::CoderPosition>& entries, std::int32_t n) {
  const compressed::CoderPosition at = *entries.at;
  if (!compressed::BehindMethodField(at))
    return false;
  if (entries.next && (entries.next->stream.bit <= at.stream.bit || !CodedRecord(entries.next)))
    return false;
  if (n == 1 && CodedRecord(coded.NextLineStart()) != CodedRecord(at))
    return false;
  if (!coded.MoveToLine(at))
    return false;
  source.lines->ReadLine(source.lookAhead);
  PhraseBuffer phrase;
  bool proven = n == 1 || (!source.lookAhead.empty() &&
                           StartsPhrase(static_cast<std::uint8_t>(source.lookAhead.front())));
  if (proven) {
    const bool follows = ReadPhrase(source, phrase);
    proven = EndsAtNextEntry(phrase, follows, CodedRecord(NextCodedPhraseStart(source, coded)),
                             CodedRecord(entries.next), n);
  }
  source.lookAhead.clear();
  return coded.MoveToLine(at) && proven;
}

// A compressed file's record is also proven through the record before it, whose phrase must
// end where record n says: the last record decodes to a phrase that ends at the end of the
// data from any place with the right count of fields read, and a record moved by a few bits
// may decode to text that falls back into step with the code and ends where record n+1 says.
// Record 1 needs none: it must be the start of the stream.
bool ProveCodedEntryThroughBefore(PhraseSource& source, CompressedSource& coded,
                                  const EntryPair<compressed::CoderPosition>& entries,
                                  std::int32_t n) {
  if (n == 1)
    return true;
  if (!entries.before)
    return false;
  EntryPair<compressed::CoderPosition> before;
  before.at = entries.before;
  before.next = entries.at;
  return ProveCodedEntry(source, coded, before, n - 1);
}

// IndexHoldsTogether for a compressed file: the index holds 8 bytes for each phrase, its last
// two entries lie in order, and the last is a place of the file where the last phrase starts.
bool CodedIndexHoldsTogether(PhraseSource& source, CompressedSource& coded,
                             platform::FileHandles& files, std::string_view indexName,
                             std::int32_t count) {
  if (count <= 0 || count > kMaxCountedPhrases)
    return false;
  const platform::ErrorScope scope(files);
  std::array<std::uint8_t, 2 * kCodedEntrySize> records{};
  const std::size_t entries =
      ReadIndexTail(source, files, indexName, count, kCodedEntrySize, records);
  if (entries == 0)
    return false;
  const auto tail = std::span(records).first(entries * kCodedEntrySize);
  const compressed::CoderPosition last = compressed::LoadCoderPosition(
      tail.subspan((entries - 1) * kCodedEntrySize).first<kCodedEntrySize>());
  const compressed::CoderPosition before =
      compressed::LoadCoderPosition(tail.first<kCodedEntrySize>());
  if (entries == 2 && before.stream.bit >= last.stream.bit)
    return false;
  // The last entry is where the phrase before it ends (ProveCodedEntryThroughBefore).
  OpenSource(source);
  if (entries == 2) {
    EntryPair<compressed::CoderPosition> pair;
    pair.at = before;
    pair.next = last;
    if (!ProveCodedEntry(source, coded, pair, count - 1))
      return false;
  }
  // From the last entry, one phrase is read and none follows it (or the next lies past the
  // limits): a count that is too low or too high, or a place beyond the data, is found here.
  if (!coded.MoveToLine(last))
    return false;
  PhraseBuffer phrase;
  const bool follows = ReadPhrase(source, phrase);
  return phrase.count > 0 && (!follows || count == kMaxCountedPhrases);
}

}  // namespace

namespace {

// The index being built: where its records go, the count so far, and the kind of source.
struct IndexCount {
  IndexWriter& writer;
  CountWithinLimits& count;
  CompressedSource* coded;
  bool positions;
  // Where each phrase's print goes; else empty.
  const std::function<void(std::uint64_t)>& prints;
  // The starts of the phrases counted, kept for their prints where these are taken of the
  // bytes (a text or cookie file with positions); the other sources' phrases are read whole
  // for theirs.
  bool bytePrints = false;
  std::vector<std::int32_t> printStarts;
};

// Whether the phrase now counted has its print taken from its bytes: a source whose starts
// are known. A file without positions (a pipe) is told by its first phrase's start.
bool PrintOfBytes(const IndexCount& build) {
  return build.bytePrints && !build.count.unseekable;
}

// Whole phrases at once where the source can, each ended by the next one's start line:
// whether any were counted.
bool CountWholePhrases(PhraseSource& source, IndexCount& build, std::span<std::int32_t> starts) {
  const std::size_t room = build.count.WholePhrasesRoom(starts.size());
  if (room == 0 || build.coded != nullptr || (build.prints && !PrintOfBytes(build)) ||
      !source.lookAhead.empty())
    return false;
  const std::size_t skipped = source.lines->SkipWholePhrases(starts.first(room));
  IndexWriter& writer = build.writer;
  for (const std::int32_t start : starts.first(skipped))
    writer.Append(start);
  if (build.prints)
    build.printStarts.insert(build.printStarts.end(), starts.begin(),
                             starts.begin() + static_cast<std::ptrdiff_t>(skipped));
  build.count.Add(static_cast<std::int32_t>(skipped));
  return skipped > 0;
}

// The record of a compressed file's phrase: its place in the bit stream. A place past what a
// record holds (a stream beyond 512 MiB) leaves the index unmade: the phrase is still counted,
// and runs read up to it.
void AppendCodedStart(IndexWriter& writer,
                      const std::optional<compressed::CoderPosition>& codedStart) {
  std::array<std::uint8_t, kCodedEntrySize> record{};
  if (codedStart && compressed::StoreCoderPosition(*codedStart, record))
    writer.Append(record);
  else
    writer.Spoil();
}

// Counts the next phrase and writes its record; whether the count goes on (another phrase
// follows), in follows.
bool CountOnePhrase(PhraseSource& source, IndexCount& build, PhraseBuffer& phrase, bool& follows) {
  const std::optional<std::int32_t> start = build.count.Next(source);
  if (!start)
    return false;
  std::optional<compressed::CoderPosition> codedStart;
  if (build.coded != nullptr)
    codedStart = NextCodedPhraseStart(source, *build.coded);
  // Read whole for a print of its decoded lines, as the source delivers them: a text file's
  // author is not split off its last line, which only the display needs.
  const bool decodedPrint = build.prints && !PrintOfBytes(build);
  follows = decodedPrint ? source.lines->ReadPhrase(source.lookAhead, phrase)
                         : SkipPhrase(source, phrase);
  // A phrase needs a line: notes and empty lines up to the end make none.
  if (phrase.count == 0)
    return false;
  if (decodedPrint)
    build.prints(SayingPrint(phrase));
  else if (build.prints)
    build.printStarts.push_back(*start);
  if (build.positions)
    build.writer.Append(*start);
  if (build.coded != nullptr)
    AppendCodedStart(build.writer, codedStart);
  build.count.Add();
  return true;
}

// The count through the source from its start, each phrase's record written as it is found.
void CountPhrases(PhraseSource& source, IndexCount& build) {
  PhraseBuffer phrase;
  std::array<std::int32_t, kWholePhrasesBatch> starts{};
  for (bool follows = PhraseFollows(source); follows;) {
    if (CountWholePhrases(source, build, starts))
      continue;
    if (!CountOnePhrase(source, build, phrase, follows))
      break;
  }
}

// Bytes of the phrase file read at once for the prints.
constexpr std::size_t kPrintBlock = std::size_t{64} * 1024;

// The file's bytes read for the prints, a block at a time from where the first phrase starts.
struct PrintBlocks {
  platform::FileHandles& files;
  platform::Files::Handle handle;
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kPrintBlock);
  std::int64_t offset = 0;  // of bytes[0]
  std::size_t loaded = 0;

  // Loads the block that follows the one loaded: false at the end of the file or on a failure.
  bool Next() {
    offset += static_cast<std::int64_t>(loaded);
    const platform::ErrorScope quiet(files);
    loaded = std::min(files.ReadAt(handle, offset, bytes), bytes.size());
    return loaded > 0;
  }
  std::int64_t End() const { return offset + static_cast<std::int64_t>(loaded); }
};

// The print of the bytes from at up to end, or to the end of the file; a text file's last
// phrase ends at a Ctrl-Z, which ends the file for its reader.
std::uint64_t PrintOfRange(PrintBlocks& blocks, platform::ByteHashStream& stream, std::int64_t at,
                           std::int64_t end, bool stopAtEndOfFile) {
  if (at >= blocks.offset && end <= blocks.End()) {
    const auto from = static_cast<std::size_t>(at - blocks.offset);
    return platform::HashBytes(
        std::span(blocks.bytes).subspan(from, static_cast<std::size_t>(end - at)), 0);
  }
  while (at < end) {
    if (at >= blocks.End() && !blocks.Next())
      break;
    const auto from = static_cast<std::size_t>(at - blocks.offset);
    const auto to = static_cast<std::size_t>(std::min(end, blocks.End()) - blocks.offset);
    std::span<const std::uint8_t> part = std::span(blocks.bytes).subspan(from, to - from);
    if (stopAtEndOfFile) {
      const auto stop = std::find(part.begin(), part.end(), kEndOfFile);
      if (stop != part.end()) {
        AddHashedBytes(stream, part.first(static_cast<std::size_t>(stop - part.begin())));
        break;
      }
    }
    AddHashedBytes(stream, part);
    at += static_cast<std::int64_t>(part.size());
  }
  return FinishByteHash(stream);
}

// Where a text file's first phrase begins in the bytes loaded from its start: past a byte
// order mark and the notes, continuations and empty lines before it, which the index entry of
// 0 takes in. So the first phrase's print is that of its own lines, and a phrase put before
// it leaves its print as it was.
std::int64_t FirstStartLine(PrintBlocks& blocks, std::int64_t at) {
  if (blocks.loaded == 0 && !blocks.Next())
    return at;
  const std::span<const std::uint8_t> bytes = std::span(blocks.bytes).first(blocks.loaded);
  auto pos = static_cast<std::size_t>(at - blocks.offset);
  if (pos == 0 && bytes.size() >= kByteOrderMark.size() &&
      std::equal(kByteOrderMark.begin(), kByteOrderMark.end(), bytes.begin()))
    pos = kByteOrderMark.size();
  while (pos < bytes.size() && !StartsPhrase(bytes[pos]) && bytes[pos] != kEndOfFile) {
    const auto lineEnd =
        std::find_if(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end(),
                     [](std::uint8_t c) { return c == kCarriageReturn || c == kLineFeed; });
    if (lineEnd == bytes.end())
      break;
    pos = static_cast<std::size_t>(lineEnd - bytes.begin()) + 1;
  }
  return blocks.offset + static_cast<std::int64_t>(pos);
}

// Hands the prints of the phrases counted at these starts, each of the bytes as stored from
// its start line up to the next phrase's (notes and empty lines after it with it, and a
// cookie's separator line), the last one's up to the end of the file. A phrase's print is then the
// same however the count passed over it.
void HandBytePrints(PhraseSource& source, platform::FileHandles& files,
                    std::span<const std::int32_t> starts,
                    const std::function<void(std::uint64_t)>& prints) {
  if (starts.empty())
    return;
  if (source.lines->OpenFile() == platform::Files::kNoHandle)
    OpenSource(source);
  PrintBlocks blocks{files, source.lines->OpenFile()};
  blocks.offset = starts.front();
  platform::ByteHashStream stream = platform::BeginByteHash();
  const bool textFile = !source.lines->Cookies();
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const bool last = i + 1 == starts.size();
    const std::int64_t end = last ? std::numeric_limits<std::int64_t>::max() : starts[i + 1];
    const std::int64_t start = i == 0 && textFile ? FirstStartLine(blocks, starts[0]) : starts[i];
    prints(PrintOfRange(blocks, stream, std::min(start, end), end, last && textFile));
  }
}

// The index written whole takes the old one's place, and its opening is kept in the source
// for the phrase the run goes to next; else the old one stays in place.
bool CommitIndex(PhraseSource& source, platform::Files& files, std::string_view indexName,
                 platform::Files::Handle index, const IndexWriter& writer) {
  const platform::ErrorScope scope(files);
  const bool whole = writer.Whole() && files.CommitReplacement(index, indexName);
  if (whole)
    source.index.Adopt(files, indexName, index);
  else
    files.Close(index);
  return whole;
}

}  // namespace

IndexBuild BuildPhraseIndex(PhraseSource& source, platform::Files& files,
                            std::string_view indexName) {
  return BuildPhraseIndex(source, files, indexName, {});
}

IndexBuild BuildPhraseIndex(PhraseSource& source, platform::Files& files,
                            std::string_view indexName,
                            const std::function<void(std::uint64_t)>& prints) {
  // The new index is written beside the old one and takes its place only when it is whole, so
  // that another run never reads an index half written. Its failures are kept out of the
  // pending error, which would stop the phrase file's reads.
  // A compressed file's index holds the places of the phrases' start lines in its bit stream.
  // Another source without positions has no index: none is written, and an index file of the
  // name is left alone.
  const bool positions = source.lines->HasPositions();
  CompressedSource* const coded = CodedSourceOf(source);
  const bool indexed = positions || coded != nullptr;
  platform::Files::Handle index = platform::Files::kNoHandle;
  // An index kept open is of the file being replaced.
  source.index.Release();
  if (indexed) {
    const platform::ErrorScope scope(files);
    index = files.CreateReplacement(indexName);
  }
  OpenSource(source);
  IndexWriter writer(files, index);
  CountWithinLimits count{positions};
  IndexCount build{writer, count, coded, positions, prints, prints && positions && coded == nullptr,
                   {}};
  CountPhrases(source, build);
  HandBytePrints(source, files, build.printStarts, prints);
  writer.Flush();
  // A file without phrases has nothing to index: the new index is dropped, so that a file
  // refused for it leaves nothing behind, and none is missing.
  IndexBuild result{count.counted, !indexed || count.counted == 0};
  if (index != platform::Files::kNoHandle && count.counted == 0) {
    const platform::ErrorScope scope(files);
    files.Close(index);
  } else if (index != platform::Files::kNoHandle)
    result.indexWhole = CommitIndex(source, files, indexName, index, writer);
  return result;
}

std::int32_t BuildIndex(PhraseSource& source, platform::Files& files, std::string_view indexName) {
  return BuildPhraseIndex(source, files, indexName).phraseCount;
}

std::int32_t ReadIndexEntry(platform::FileHandles& files, std::string_view indexName,
                            std::int32_t n) {
  std::optional<std::int32_t> entry;
  // Read only: a read-only index is as good as any.
  const platform::Files::Handle index = files.Open(indexName, platform::OpenMode::Read);
  if (index != platform::Files::kNoHandle) {
    entry = ReadEntry(files, index, n);
    files.Close(index);
  }
  // An entry that cannot be read (no index file, none for n below 1, or one beyond the end of
  // the file) leaves an error pending.
  if (!entry && !files.ErrorPending())
    files.RecordError(platform::fileerror::kReadFault);
  return entry.value_or(-1);
}

bool EntryAtPhraseStart(platform::FileHandles& files, std::string_view phraseFile,
                        std::int32_t entry, std::int32_t n) {
  return EntryAtPhraseStart(files, phraseFile, platform::Files::kNoHandle, entry, n);
}

bool EntryAtPhraseStart(platform::FileHandles& files, std::string_view phraseFile,
                        platform::Files::Handle open, std::int32_t entry, std::int32_t n) {
  if (entry <= 0)
    return entry == 0 && n == 1;  // the reader skips what comes before the first phrase
  const platform::ErrorScope scope(files);
  const platform::Files::Handle handle =
      open != platform::Files::kNoHandle ? open : files.Open(phraseFile, platform::OpenMode::Read);
  if (handle == platform::Files::kNoHandle)
    return false;
  // Phrase 1 may also start behind a byte-order mark, where reading begins; any other entry is
  // looked at through the byte before it, the byte at it and the two behind it.
  const bool behindMark = n == 1 && std::cmp_equal(entry, kByteOrderMark.size());
  const std::int64_t from = behindMark ? 0 : std::int64_t{entry} - 1;
  std::array<std::uint8_t, 4> bytes{};
  std::size_t got = std::min(files.ReadAt(handle, from, bytes), bytes.size());
  if (handle != open)
    files.Close(handle);
  // Only an entry inside the file counts: the byte at it was read.
  if (std::cmp_less_equal(got, std::int64_t{entry} - from))
    got = 0;
  if (behindMark)
    return got >= kByteOrderMark.size() &&
           std::equal(kByteOrderMark.begin(), kByteOrderMark.end(), bytes.begin());
  if (got < 2)
    return false;
  std::size_t at = 1;
  if (bytes[1] == kCarriageReturn) {
    // On the line end before the start line, where old collections' indexes may point: it
    // reads as an empty line, which is skipped.
    at = got > 2 && bytes[2] == kLineFeed ? 3 : 2;
  } else if (bytes[0] != kCarriageReturn && bytes[0] != kLineFeed) {
    return false;  // inside a line
  }
  return at < got && StartsPhrase(bytes[at]);
}

bool IndexHoldsTogether(PhraseSource& source, platform::FileHandles& files,
                        std::string_view indexName, std::int32_t count) {
  if (CompressedSource* const coded = CodedSourceOf(source))
    return CodedIndexHoldsTogether(source, *coded, files, indexName, count);
  if (!source.lines->HasPositions())
    return true;
  if (count <= 0 || count > kMaxCountedPhrases)
    return false;
  const platform::ErrorScope scope(files);
  // The last two entries: the phrases start in order, so the last lies behind the one before.
  std::array<std::uint8_t, 2 * kEntrySize> records{};
  const std::size_t entries = ReadIndexTail(source, files, indexName, count, kEntrySize, records);
  if (entries == 0)
    return false;
  const auto tail = std::span(records).first(entries * kEntrySize);
  const auto last = static_cast<std::int32_t>(
      platform::LoadLE32(tail.subspan((entries - 1) * kEntrySize).first<kEntrySize>()));
  const auto before = static_cast<std::int32_t>(platform::LoadLE32(tail.first<kEntrySize>()));
  if ((entries == 2 && before >= last) || !EntryFits(source, files, last, count))
    return false;
  // Read from there, the last phrase counted is the file's last, or the next one lies past the
  // limits: a count that is too low, or too high, is found here.
  OpenSource(source);
  source.lines->MoveTo(last);
  PhraseBuffer phrase;
  return !ReadPhrase(source, phrase) || count == kMaxCountedPhrases || NextPhraseStart(source) < 0;
}

bool GoToPhrase(PhraseSource& source, platform::FileHandles& files, std::string_view indexName,
                std::int32_t n) {
  OpenSource(source);
  const bool positions = source.lines->HasPositions();
  CompressedSource* const coded = CodedSourceOf(source);
  // The index's opening that IndexHoldsTogether kept, else one of its own; let go here either
  // way, so that a run that goes to phrases again and again (the test mode) reads the index
  // under its name each time.
  EntryPair<std::int32_t> entries;
  EntryPair<compressed::CoderPosition> records;
  if (coded != nullptr || positions) {
    // The pending error of a missing entry is dropped: the phrase is then read through.
    const platform::ErrorScope scope(files);
    const platform::Files::Handle index = source.index.Open(files, indexName);
    if (coded != nullptr) {
      records = ReadCodedEntries(files, index, n);
      // The phrase of the record before must end where record n says.
      if (records.at && n > 1)
        records.before = ReadCodedEntries(files, index, n - 1).at;
    } else {
      entries = ReadEntries(files, index, n);
    }
    source.index.Release();
  }
  if (coded != nullptr) {
    if (records.at && ProveCodedEntryThroughBefore(source, *coded, records, n) &&
        ProveCodedEntry(source, *coded, records, n))
      return true;
    OpenSource(source);  // a failed move leaves the file at its end
  }
  if (positions && entries.at) {
    if (ProveEntry(source, files, entries, n))
      return true;
    OpenSource(source);
  }
  if (n < 1) {
    CloseSource(source);  // no such phrase: nothing is read
    return false;
  }
  PhraseBuffer skipped;
  bool follows = PhraseFollows(source);
  for (std::int32_t before = 1; before < n && follows; ++before)
    follows = ReadPhrase(source, skipped);
  return follows && !positions && coded == nullptr;
}

std::int64_t CountPhrasesLeftOut(PhraseSource& source) {
  OpenSource(source);
  PhraseBuffer phrase;
  CountWithinLimits count{source.lines->HasPositions()};
  std::int64_t leftOut = 0;
  std::array<std::int32_t, kWholePhrasesBatch> starts{};
  for (bool follows = PhraseFollows(source); follows;) {
    if (const std::size_t room = count.WholePhrasesRoom(starts.size());
        room > 0 && leftOut == 0 && source.lookAhead.empty()) {
      const std::size_t skipped = source.lines->SkipWholePhrases(std::span(starts).first(room));
      for (std::size_t i = 0; i < skipped; ++i)
        count.Add();
      if (skipped > 0)
        continue;
    }
    // Once one phrase is past the limits, so is every phrase after it.
    const bool countable = leftOut == 0 && count.Next(source);
    follows = SkipPhrase(source, phrase);
    if (phrase.count == 0)
      break;
    if (countable) {
      count.Add();
    } else {
      ++leftOut;
    }
  }
  return leftOut;
}

}  // namespace mottario::phrases
