#include "app/collection_summary.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/little_endian.h"

namespace mottario::app {
namespace {

constexpr std::array<std::uint8_t, 8> kMagic = {'M', 'O', 'T', 'S', 'U', 'M', 0x1A, 1};
// The longest name a member's field holds: the system's longest path.
constexpr std::uint32_t kLongestName = 4096;
constexpr std::size_t kChecksumSize = 4;

// The summary's bytes as they are made, field by field.
struct ByteWriter {
  std::vector<std::uint8_t> bytes;

  void Put32(std::uint32_t value) {
    const std::size_t at = bytes.size();
    bytes.resize(at + 4);
    platform::StoreLE32(std::span(bytes).subspan(at).first<4>(), value);
  }
  void Put64(std::uint64_t value) {
    Put32(static_cast<std::uint32_t>(value));
    Put32(static_cast<std::uint32_t>(value >> 32));
  }
  void PutText(std::string_view text) {
    Put32(static_cast<std::uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  void PutVersion(const platform::FileVersion& version) {
    Put64(version.device);
    Put64(version.number);
    Put64(static_cast<std::uint64_t>(version.size));
    Put64(static_cast<std::uint64_t>(version.changedSeconds));
    Put64(static_cast<std::uint64_t>(version.changedNanoseconds));
  }
};

// The summary's bytes read field by field; a field that would pass the end, or a name longer
// than the longest, fails the reader, and every later field reads as 0.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool Ok() const { return ok_; }
  bool AtEnd() const { return at_ == bytes_.size(); }

  std::span<const std::uint8_t> Take(std::size_t n) {
    if (!ok_ || n > bytes_.size() - at_) {
      ok_ = false;
      return {};
    }
    const std::span<const std::uint8_t> taken = bytes_.subspan(at_, n);
    at_ += n;
    return taken;
  }
  std::uint32_t Get32() {
    const std::span<const std::uint8_t> field = Take(4);
    return ok_ ? platform::LoadLE32(field.first<4>()) : 0;
  }
  std::uint64_t Get64() {
    const std::uint64_t low = Get32();
    return low | (static_cast<std::uint64_t>(Get32()) << 32);
  }
  std::string GetText() {
    const std::uint32_t length = Get32();
    if (length > kLongestName)
      ok_ = false;
    const std::span<const std::uint8_t> text = Take(ok_ ? length : 0);
    return {text.begin(), text.end()};
  }
  platform::FileVersion GetVersion() {
    platform::FileVersion version;
    version.device = Get64();
    version.number = Get64();
    version.size = static_cast<std::int64_t>(Get64());
    version.changedSeconds = static_cast<std::int64_t>(Get64());
    version.changedNanoseconds = static_cast<std::int64_t>(Get64());
    return version;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

void PutMember(ByteWriter& out, const SummaryMember& member) {
  out.PutText(member.path);
  out.PutText(member.usage);
  out.PutText(member.index);
  out.Put32(static_cast<std::uint32_t>(member.kind) | (member.state.usageVersion ? 0x100u : 0u) |
            (member.phraseFile ? 0u : 0x200u));
  out.PutVersion(member.state.phraseVersion);
  out.PutVersion(member.state.usageVersion.value_or(platform::FileVersion{}));
  out.Put32(static_cast<std::uint32_t>(member.state.count));
  out.Put32(static_cast<std::uint32_t>(member.state.unshown));
}

// One member, or nothing when its fields are out of their bounds: a kind or flag the program
// does not write, a count below 0 or an unshown count outside 0 to the count, a phrase file
// without its state files' names.
std::optional<SummaryMember> GetMember(ByteReader& in) {
  SummaryMember member;
  member.path = in.GetText();
  member.usage = in.GetText();
  member.index = in.GetText();
  const std::uint32_t kindAndFlags = in.Get32();
  const std::uint32_t kind = kindAndFlags & 0xFFu;
  member.state.phraseVersion = in.GetVersion();
  const platform::FileVersion usageVersion = in.GetVersion();
  if ((kindAndFlags & 0x100u) != 0)
    member.state.usageVersion = usageVersion;
  member.phraseFile = (kindAndFlags & 0x200u) == 0;
  member.state.count = static_cast<std::int32_t>(in.Get32());
  member.state.unshown = static_cast<std::int32_t>(in.Get32());
  const bool known = kind <= static_cast<std::uint32_t>(PhraseFileKind::Cookie) &&
                     (kindAndFlags & ~0x3FFu) == 0 && member.state.count >= 0 &&
                     member.state.unshown >= 0 && member.state.unshown <= member.state.count &&
                     !member.path.empty() &&
                     (!member.phraseFile || (!member.usage.empty() && !member.index.empty()));
  if (!in.Ok() || !known)
    return std::nullopt;
  member.kind = static_cast<PhraseFileKind>(kind);
  return member;
}

}  // namespace

std::optional<SummaryPlace> PlaceSummary(std::string_view stateHome,
                                         std::string_view currentDirectory,
                                         std::span<const cmdline::NamedEntry> entries) {
  if (stateHome.empty())
    return std::nullopt;
  SummaryPlace place;
  // Members found under relative names keep those names in the summary: they hold only where
  // the run was made from.
  const bool relative = std::any_of(entries.begin(), entries.end(), [](const auto& entry) {
    return !entry.foundName.starts_with('/');
  });
  if (relative) {
    if (currentDirectory.empty())
      return std::nullopt;
    place.key += 'C' + AbsolutePath("/", currentDirectory) + '\n';
  }
  for (const cmdline::NamedEntry& entry : entries) {
    place.key += entry.folder ? 'D' : 'F';
    place.key += AbsolutePath(currentDirectory, entry.foundName);
    place.key += '\n';
  }
  place.fileName =
      AbsolutePath("/", std::string(stateHome) + "/mottario/@" + HashDigits(place.key) + ".usc");
  return place;
}

// A check sum of the bytes: FNV-1a's steps over 64-bit little-endian words (the bytes past
// the last whole word one at a time), folded to 32 bits. A word at a time keeps the sum of a
// large folder's summary cheap; any one byte changed changes it.
std::uint32_t SummaryChecksum(std::span<const std::uint8_t> bytes) {
  constexpr std::uint64_t kPrime = 1099511628211u;
  std::uint64_t hash = 14695981039346656037u;
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    const std::uint64_t word =
        platform::LoadLE32(bytes.subspan(at).first<4>()) |
        (static_cast<std::uint64_t>(platform::LoadLE32(bytes.subspan(at + 4).first<4>())) << 32);
    hash = (hash ^ word) * kPrime;
  }
  for (; at < bytes.size(); ++at)
    hash = (hash ^ bytes[at]) * kPrime;
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

std::vector<std::uint8_t> EncodeSummary(const CollectionSummary& summary) {
  ByteWriter out;
  std::size_t size = kMagic.size() + 12 + summary.key.size();
  for (const SummaryMember& member : summary.members)
    size += 104 + member.path.size() + member.usage.size() + member.index.size();
  out.bytes.reserve(size);
  out.bytes.assign(kMagic.begin(), kMagic.end());
  out.PutText(summary.key);
  out.Put32(static_cast<std::uint32_t>(summary.members.size()));
  for (const SummaryMember& member : summary.members)
    PutMember(out, member);
  out.Put32(SummaryChecksum(out.bytes));
  return std::move(out.bytes);
}

std::optional<CollectionSummary> DecodeSummary(std::span<const std::uint8_t> bytes,
                                               std::string_view key) {
  if (bytes.size() < kMagic.size() + kChecksumSize || bytes.size() > kMostSummaryBytes)
    return std::nullopt;
  const std::span<const std::uint8_t> body = bytes.first(bytes.size() - kChecksumSize);
  if (SummaryChecksum(body) != platform::LoadLE32(bytes.last<kChecksumSize>()) ||
      !std::equal(kMagic.begin(), kMagic.end(), body.begin()))
    return std::nullopt;
  ByteReader in(body.subspan(kMagic.size()));
  const std::uint32_t keyLength = in.Get32();
  const std::span<const std::uint8_t> storedKey = in.Take(keyLength);
  if (!in.Ok() || !std::equal(storedKey.begin(), storedKey.end(), key.begin(), key.end()))
    return std::nullopt;
  CollectionSummary summary;
  summary.key = key;
  const std::uint32_t count = in.Get32();
  // Each member takes more than 100 bytes: a count beyond the bytes is refused untried.
  if (count > body.size() / 100)
    return std::nullopt;
  summary.members.reserve(count);
  for (std::uint32_t i = 0; i < count && in.Ok(); ++i) {
    std::optional<SummaryMember> member = GetMember(in);
    if (!member)
      return std::nullopt;
    summary.members.push_back(std::move(*member));
  }
  if (!in.Ok() || !in.AtEnd())
    return std::nullopt;
  return summary;
}

std::optional<CollectionSummary> ReadSummary(platform::FileHandles& files, std::string_view name,
                                             std::string_view key) {
  const platform::ErrorScope quiet(files);
  const platform::Files::Handle handle = files.Open(name, platform::OpenMode::Read);
  if (handle == platform::Files::kNoHandle)
    return std::nullopt;
  const std::int64_t size = files.Size(handle).value_or(-1);
  std::vector<std::uint8_t> bytes;
  if (size > 0 && static_cast<std::uint64_t>(size) <= kMostSummaryBytes) {
    bytes.resize(static_cast<std::size_t>(size));
    if (files.ReadRecord(handle, bytes) != bytes.size())
      bytes.clear();
  }
  files.Close(handle);
  return DecodeSummary(bytes, key);
}

namespace {

// The summary's new bytes over the old ones, through the file itself, where it is this user's
// own regular file (no symbolic link) of the same length: the usual case, a run that changed
// the counts of the file it drew from. A write cut short leaves a summary whose check sum
// fails, which the next run ignores and makes again; a replacement instead would have the
// file system write the new file out at once as it takes the old one's place (ext4 does),
// which a run would wait for. False, with nothing written, where it cannot be done so.
bool RewriteInPlace(platform::Files& files, std::string_view name,
                    std::span<const std::uint8_t> bytes) {
  if (files.OwnFileStatusAsWritten(name) != platform::OwnFile::Usable)
    return false;
  const platform::Files::Handle handle = files.Open(name, platform::OpenMode::ReadWrite);
  if (handle == platform::Files::kNoHandle)
    return false;
  const bool sameLength = files.Size(handle) == static_cast<std::int64_t>(bytes.size());
  if (sameLength)
    files.Write(handle, bytes);
  files.Close(handle);
  return sameLength;
}

}  // namespace

void WriteSummary(platform::Files& files, std::string_view name, const CollectionSummary& summary) {
  const platform::ErrorScope quiet(files);
  const std::vector<std::uint8_t> bytes = EncodeSummary(summary);
  if (bytes.size() > kMostSummaryBytes)
    return;  // no run would read it
  if (RewriteInPlace(files, name, bytes))
    return;
  std::string directory = SplitFileName(name).directory;
  if (directory.size() > 1)
    directory.pop_back();  // the "/" that ends it
  files.CreateDirectories(directory);
  const platform::Files::Handle handle = files.CreateReplacement(name);
  if (handle == platform::Files::kNoHandle)
    return;
  if (files.Write(handle, bytes) == bytes.size())
    files.CommitReplacement(handle, name);
  files.Close(handle);
}

}  // namespace mottario::app
