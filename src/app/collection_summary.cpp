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

// FNV-1a, 32 bits, over the bytes.
std::uint32_t Checksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t hash = 2166136261u;
  for (const std::uint8_t b : bytes) {
    hash ^= b;
    hash *= 16777619u;
  }
  return hash;
}

// The summary's bytes as they are made, field by field.
struct ByteWriter {
  std::vector<std::uint8_t> bytes;

  void Put32(std::uint32_t value) {
    std::array<std::uint8_t, 4> field{};
    platform::StoreLE32(field, value);
    bytes.insert(bytes.end(), field.begin(), field.end());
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
  out.Put32(static_cast<std::uint32_t>(member.kind) | (member.state.usageVersion ? 0x100u : 0u));
  out.PutVersion(member.state.phraseVersion);
  out.PutVersion(member.state.usageVersion.value_or(platform::FileVersion{}));
  out.Put32(static_cast<std::uint32_t>(member.state.count));
  out.Put32(static_cast<std::uint32_t>(member.state.unshown));
}

// One member, or nothing when its fields are out of their bounds: a kind or flag the program
// does not write, a count below 0 or an unshown count outside 0 to the count.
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
  member.state.count = static_cast<std::int32_t>(in.Get32());
  member.state.unshown = static_cast<std::int32_t>(in.Get32());
  const bool known = kind <= static_cast<std::uint32_t>(PhraseFileKind::Cookie) &&
                     (kindAndFlags & ~0x1FFu) == 0 && member.state.count >= 0 &&
                     member.state.unshown >= 0 && member.state.unshown <= member.state.count &&
                     !member.path.empty() && !member.usage.empty() && !member.index.empty();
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
  for (const cmdline::NamedEntry& entry : entries) {
    if (!entry.foundName.starts_with('/') && currentDirectory.empty())
      return std::nullopt;
    place.key += entry.folder ? 'D' : 'F';
    place.key += AbsolutePath(currentDirectory, entry.foundName);
    place.key += '\n';
  }
  place.fileName =
      AbsolutePath("/", std::string(stateHome) + "/mottario/@" + HashDigits(place.key) + ".usc");
  return place;
}

std::vector<std::uint8_t> EncodeSummary(const CollectionSummary& summary) {
  ByteWriter out;
  out.bytes.assign(kMagic.begin(), kMagic.end());
  out.PutText(summary.key);
  out.Put32(static_cast<std::uint32_t>(summary.members.size()));
  for (const SummaryMember& member : summary.members)
    PutMember(out, member);
  out.Put32(Checksum(out.bytes));
  return std::move(out.bytes);
}

std::optional<CollectionSummary> DecodeSummary(std::span<const std::uint8_t> bytes,
                                               std::string_view key) {
  if (bytes.size() < kMagic.size() + kChecksumSize || bytes.size() > kMostSummaryBytes)
    return std::nullopt;
  const std::span<const std::uint8_t> body = bytes.first(bytes.size() - kChecksumSize);
  if (Checksum(body) != platform::LoadLE32(bytes.last<kChecksumSize>()) ||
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

void WriteSummary(platform::Files& files, std::string_view name, const CollectionSummary& summary) {
  const platform::ErrorScope quiet(files);
  std::string directory = SplitFileName(name).directory;
  if (directory.size() > 1)
    directory.pop_back();  // the "/" that ends it
  files.CreateDirectories(directory);
  const platform::Files::Handle handle = files.CreateReplacement(name);
  if (handle == platform::Files::kNoHandle)
    return;
  const std::vector<std::uint8_t> bytes = EncodeSummary(summary);
  if (files.Write(handle, bytes) == bytes.size())
    files.CommitReplacement(handle, name);
  files.Close(handle);
}

}  // namespace mottario::app
