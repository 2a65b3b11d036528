/*
 * Keeps one 8-byte print per phrase in a file, behind an 88-byte header that ties the prints to
 * one version of the phrase file and one state of the usage table. To read, LoadPrintsRecord takes
 * the header alone, the two RecordFits checks compare it with the present files, and
 * ReadMarkedPrints goes through the prints to collect those of marked phrases, which Take then
 * uses up one by one. To write, BeginPrints comes first, then AddPrint for each phrase in phrase
 * order, then FinishPrints. The header goes in last, and only a file written without failure
 * replaces the old one.
 */
#include "usage/saying_prints.h"

#include <algorithm>
#include <array>
#include <span>

#include "platform/byte_hash.h"
#include "platform/little_endian.h"

namespace mottario::usage {
namespace {

using platform::Files;

constexpr std::array<std::uint8_t, 4> kMagic{'M', 'P', 'R', 'T'};
// DecodeRecord refuses every other number, so a change to the layout below needs a new one.
constexpr std::uint32_t kVersion = 2;
// The last field, the 8-byte hash at 80, ends here, and the prints follow: print r lies at 88 + 8
// * r.
constexpr std::size_t kHeaderSize = 88;
// The header's own hash covers the bytes before it.
constexpr std::size_t kHeaderHashAt = 80;
// The encoding field: none decided, code page 437, UTF-8.
constexpr std::uint32_t kNoEncoding = 0;
constexpr std::uint32_t kCp437 = 1;
constexpr std::uint32_t kUtf8 = 2;
constexpr std::size_t kPrintSize = 8;
// Prints gathered, or read, in one go.
constexpr std::size_t kPrintsPerBlock = 2048;

using Header = std::array<std::uint8_t, kHeaderSize>;

// The offset is a template argument so that a field reaching past the header fails to compile.
template <std::size_t kAt>
std::uint32_t Get32(const Header& header) {
  return platform::LoadLE32(std::span<const std::uint8_t, kHeaderSize>(header).subspan<kAt, 4>());
}
template <std::size_t kAt>
std::uint64_t Get64(const Header& header) {
  return platform::LoadLE64(std::span<const std::uint8_t, kHeaderSize>(header).subspan<kAt, 8>());
}
template <std::size_t kAt>
void Put32(Header& header, std::uint32_t value) {
  platform::StoreLE32(std::span<std::uint8_t, kHeaderSize>(header).subspan<kAt, 4>(), value);
}
template <std::size_t kAt>
void Put64(Header& header, std::uint64_t value) {
  platform::StoreLE64(std::span<std::uint8_t, kHeaderSize>(header).subspan<kAt, 8>(), value);
}

std::uint64_t HeaderHash(const Header& header) {
  return platform::HashBytes(std::span<const std::uint8_t>(header).first(kHeaderHashAt), 0);
}

// The offsets here and in DecodeRecord must stay the same pairs. The header's hash goes in last,
// since it covers bytes 0 to 79 as they finally stand.
Header EncodeRecord(const PrintsRecord& record) {
  Header header{};
  std::copy(kMagic.begin(), kMagic.end(), header.begin());
  Put32<4>(header, kVersion);
  const platform::FileVersion& file = record.phraseFile;
  Put64<8>(header, file.device);
  Put64<16>(header, file.number);
  Put64<24>(header, static_cast<std::uint64_t>(file.size));
  Put64<32>(header, static_cast<std::uint64_t>(file.changedSeconds));
  Put32<40>(header, static_cast<std::uint32_t>(file.changedNanoseconds));
  Put64<44>(header, static_cast<std::uint64_t>(file.modifiedSeconds));
  Put32<52>(header, static_cast<std::uint32_t>(file.modifiedNanoseconds));
  Put32<56>(header, static_cast<std::uint32_t>(record.phraseCount));
  Put32<60>(header, static_cast<std::uint32_t>(record.usageSize));
  Put32<64>(header, record.usageStamp);
  Put32<68>(header, !record.encoding                                  ? kNoEncoding
                    : *record.encoding == phrases::TextEncoding::Utf8 ? kUtf8
                                                                      : kCp437);
  Put64<72>(header, record.printsHash);
  Put64<kHeaderHashAt>(header, HeaderHash(header));
  return header;
}

// Gives nothing for a header with another magic, version or hash, and for field values out of
// range even where the hash agrees.
std::optional<PrintsRecord> DecodeRecord(const Header& header) {
  if (!std::equal(kMagic.begin(), kMagic.end(), header.begin()) || Get32<4>(header) != kVersion ||
      Get64<kHeaderHashAt>(header) != HeaderHash(header))
    return std::nullopt;
  PrintsRecord record;
  platform::FileVersion& file = record.phraseFile;
  file.device = Get64<8>(header);
  file.number = Get64<16>(header);
  file.size = static_cast<std::int64_t>(Get64<24>(header));
  file.changedSeconds = static_cast<std::int64_t>(Get64<32>(header));
  file.changedNanoseconds = Get32<40>(header);
  file.modifiedSeconds = static_cast<std::int64_t>(Get64<44>(header));
  file.modifiedNanoseconds = Get32<52>(header);
  record.phraseCount = static_cast<std::int32_t>(Get32<56>(header));
  record.usageSize = static_cast<std::int32_t>(Get32<60>(header));
  record.usageStamp = Get32<64>(header);
  const std::uint32_t encoding = Get32<68>(header);
  // With kNoEncoding neither test holds, and the record's encoding stays empty.
  if (encoding == kCp437)
    record.encoding = phrases::TextEncoding::Cp437;
  if (encoding == kUtf8)
    record.encoding = phrases::TextEncoding::Utf8;
  record.printsHash = Get64<72>(header);
  // A stored count of 0x80000000 or more turns negative in the cast and is refused here.
  // ReadMarkedPrints relies on this range for its loop and its offsets.
  if (record.phraseCount < 0 || record.phraseCount > kMaxMarkedPhrases || encoding > kUtf8)
    return std::nullopt;
  return record;
}

// The prints' hash, one print at a time, each hashed with the value before as its seed.
std::uint64_t ChainPrint(std::uint64_t hash, std::span<const std::uint8_t, kPrintSize> print) {
  // The seed makes the order count: the same prints in another order give another hash. The reader
  // starts the chain at 0, so the writer has to start there too.
  return platform::HashBytes(print, hash);
}

bool Marked(const UsageTable& table, std::int32_t r) {
  const auto bits = table.usedBits.Bytes();
  const auto at = static_cast<std::size_t>(r / 8);
  return at < bits.size() && (bits[at] & (1u << (r % 8))) != 0;
}

// The marked prints gathered, sorted and counted.
MarkedPrints CountPrints(std::vector<std::uint64_t> prints) {
  // Sorting puts equal prints side by side for the counting below, and Take searches by this
  // order. Prints 7, 3, 7 become the pairs (3, 1) and (7, 2).
  std::sort(prints.begin(), prints.end());
  MarkedPrints marked;
  for (const std::uint64_t print : prints) {
    if (marked.counts.empty() || marked.counts.back().first != print)
      marked.counts.emplace_back(print, 0);
    ++marked.counts.back().second;
  }
  return marked;
}

// The new file beside the one under the writer's name, made once, its header's place written.
void MakePrintsFile(PrintsWriter& writer, platform::Files& files) {
  if (writer.made || writer.name.empty())
    return;
  // Set before the attempt, so a file that could not be created is not tried again at every block.
  writer.made = true;
  const platform::ErrorScope scope(files);
  writer.handle = files.CreateReplacement(writer.name);
  // The state folder is made where it is missing, once.
  if (writer.handle == Files::kNoHandle && PrintsFolderReady(files, writer.name))
    writer.handle = files.CreateReplacement(writer.name);
  if (writer.handle == Files::kNoHandle)
    return;
  // The header's place, written last.
  const std::array<std::uint8_t, kHeaderSize> placeholder{};
  // The zeros fail the magic test, so a file whose header was never filled in is not taken for a
  // record.
  writer.whole = files.Write(writer.handle, placeholder) == placeholder.size();
}

// Writes the gathered prints, the file made first; a failed write spoils the file, never the
// count.
void FlushPrints(PrintsWriter& writer, platform::Files& files) {
  MakePrintsFile(writer, files);
  if (!writer.block.empty() && writer.handle != Files::kNoHandle) {
    const platform::ErrorScope scope(files);
    // Once false, whole stays false: later blocks are not written and FinishPrints does not put
    // the file in place.
    writer.whole = writer.whole && files.Write(writer.handle, writer.block) == writer.block.size();
  }
  // Cleared even when there is no file to write to, so the block does not grow with the phrase
  // count.
  writer.block.clear();
}

}  // namespace

std::optional<PrintsRecord> LoadPrintsRecord(platform::FileHandles& files, std::string_view name) {
  if (name.empty())
    return std::nullopt;
  const platform::ErrorScope scope(files);
  const Files::Handle handle = files.Open(name, platform::OpenMode::Read);
  if (handle == Files::kNoHandle)
    return std::nullopt;
  Header header{};
  const bool read = files.Read(handle, header) == header.size();
  files.Close(handle);
  // The prints themselves are read, and their length and hash proven, only where a changed
  // file needs them (ReadMarkedPrints).
  return read ? DecodeRecord(header) : std::nullopt;
}

bool RecordFitsVersion(const PrintsRecord& record, const platform::FileVersion& now) {
  // The times of change of content too, which the version's comparison leaves to the time of
  // change of status.
  return record.phraseFile == now && record.phraseFile.modifiedSeconds == now.modifiedSeconds &&
         record.phraseFile.modifiedNanoseconds == now.modifiedNanoseconds;
}

// The marks are matched to prints by phrase number, so the record has to come from this very state
// of the table.
bool RecordFitsTable(const PrintsRecord& record, const UsageTable& table) {
  return record.phraseCount == table.phraseCount && record.usageSize == table.fileSize &&
         record.usageStamp == table.fileStamp;
}

bool MarkedPrints::Take(std::uint64_t print) {
  // A count of 0 in the searched pair sorts at or before the entry of the same print, whatever is
  // left of its count. Lowering a count keeps the order, as each print has one entry.
  const auto at = std::lower_bound(counts.begin(), counts.end(),
                                   std::pair<std::uint64_t, std::int32_t>{print, 0});
  if (at == counts.end() || at->first != print || at->second == 0)
    return false;
  --at->second;
  return true;
}

// Phrase r of the table is matched with print r of the file, so the caller needs a record that
// fits both. Nothing is returned until all prints are read and their hash agrees.
std::optional<MarkedPrints> ReadMarkedPrints(platform::FileHandles& files, std::string_view name,
                                             const PrintsRecord& record, const UsageTable& table) {
  const platform::ErrorScope scope(files);
  const Files::Handle handle = files.Open(name, platform::OpenMode::Read);
  if (handle == Files::kNoHandle)
    return std::nullopt;
  std::vector<std::uint64_t> marked;
  std::vector<std::uint8_t> block(kPrintsPerBlock * kPrintSize);
  std::uint64_t hash = 0;
  bool whole = true;
  for (std::int32_t r = 0; whole && r < record.phraseCount;) {
    // A count of 5000 is read as 2048, 2048 and 904 prints.
    const auto n = static_cast<std::size_t>(
        std::min<std::int32_t>(record.phraseCount - r, static_cast<std::int32_t>(kPrintsPerBlock)));
    const auto bytes = std::span(block).first(n * kPrintSize);
    whole = files.ReadAt(
                handle,
                static_cast<std::int64_t>(kHeaderSize + kPrintSize * static_cast<std::size_t>(r)),
                bytes) == bytes.size();
    // This loop moves r on, and the outer one does not.
    for (std::size_t i = 0; whole && i < n; ++i, ++r) {
      const auto print = std::span<const std::uint8_t>(bytes).subspan(i * kPrintSize).first<8>();
      // Unmarked prints are hashed as well, because the stored hash covers them all.
      hash = ChainPrint(hash, print);
      if (Marked(table, r))
        marked.push_back(platform::LoadLE64(print));
    }
  }
  files.Close(handle);
  if (!whole || hash != record.printsHash)
    return std::nullopt;
  return CountPrints(std::move(marked));
}

// Climbs from the file's folder to the nearest one that exists and creates the rest only if that
// one passes OwnDirectory. For /a/b/c/file with only /a present, /a is tested, then /a/b/c is
// made. A name without a folder, or a climb that reaches the root, gives false.
bool PrintsFolderReady(platform::FileNames& files, std::string_view name) {
  const platform::ErrorScope scope(files);
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos || slash == 0)
    return false;
  const std::string_view folder = name.substr(0, slash);
  std::string_view there = folder;
  while (!files.Attributes(there)) {
    const std::size_t up = there.rfind('/');
    if (up == std::string_view::npos || up == 0)
      return false;
    there = there.substr(0, up);
  }
  return files.OwnDirectory(there) && files.CreateDirectories(folder) && files.CanCreateIn(folder);
}

PrintsWriter BeginPrints(std::string_view name) {
  PrintsWriter writer;
  writer.name = name;
  if (!name.empty())
    writer.block.reserve(kPrintsPerBlock * kPrintSize);
  return writer;
}

void AddPrint(PrintsWriter& writer, platform::Files& files, std::uint64_t print) {
  std::array<std::uint8_t, kPrintSize> bytes{};
  platform::StoreLE64(bytes, print);
  // The hash and count go on without a name or a file, so they cover every print added.
  writer.hash = ChainPrint(writer.hash, bytes);
  ++writer.count;
  if (writer.name.empty() || (writer.made && writer.handle == Files::kNoHandle))
    return;
  writer.block.insert(writer.block.end(), bytes.begin(), bytes.end());
  if (writer.block.size() >= kPrintsPerBlock * kPrintSize)
    FlushPrints(writer, files);
}

void FinishPrints(PrintsWriter& writer, platform::Files& files, PrintsRecord record) {
  // A count without sayings keeps no prints: nothing is made.
  if (writer.count > 0)
    FlushPrints(writer, files);
  if (writer.handle == Files::kNoHandle)
    return;
  const std::string_view name = writer.name;
  const platform::ErrorScope scope(files);
  // The count and hash come from the writer, replacing whatever the caller's record held.
  record.phraseCount = writer.count;
  record.printsHash = writer.hash;
  const Header header = EncodeRecord(record);
  // The order matters: each step runs only if those before it succeeded, so the commit comes after
  // the real header has overwritten the zeros at the start.
  const bool whole = writer.whole && writer.count > 0 && writer.count <= kMaxMarkedPhrases &&
                     files.Seek(writer.handle, 0, platform::SeekFrom::Start) == 0 &&
                     files.Write(writer.handle, header) == header.size() &&
                     files.CommitReplacement(writer.handle, name);
  static_cast<void>(whole);  // a prints file that cannot be put in place leaves the old one
  files.Close(writer.handle);
  // A second call finds no handle and returns, since made keeps the file from being created again.
  writer.handle = Files::kNoHandle;
}

}  // namespace mottario::usage
