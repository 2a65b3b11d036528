#include "usage/usage_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>

#include "console/markup.h"
#include "phrases/phrase_reader.h"
#include "platform/files.h"
#include "usage/usage_table.h"

namespace mottario::usage {
namespace {

using platform::Files;

// The bit set plus the margin the run asks to be free in one block before taking it.
constexpr std::size_t kMemoryNeeded = kUsedBitsSize + 10;
constexpr std::size_t kHeaderSize = 16;

std::uint32_t LoadLE32(std::span<const std::uint8_t, 4> bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

void StoreLE32(std::span<std::uint8_t, 4> bytes, std::uint32_t value) {
  bytes[0] = static_cast<std::uint8_t>(value);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
  bytes[2] = static_cast<std::uint8_t>(value >> 16);
  bytes[3] = static_cast<std::uint8_t>(value >> 24);
}

// One 4-byte field of the usage file; bytes a short read leaves out count as 0, and the short
// read itself stays pending.
std::uint32_t ReadField(Files& files, Files::Handle handle) {
  std::array<std::uint8_t, 4> bytes{};
  files.ReadRecord(handle, bytes);
  return LoadLE32(bytes);
}

// The whole usage file as it is written: header, then the bytes of the bit set in use.
std::span<const std::uint8_t> EncodeUsageFile(const RunContext& ctx, std::span<std::uint8_t> into) {
  const UsageTable& table = ctx.usage;
  const std::uint16_t usedBytes = UsedBytes(ctx);
  StoreLE32(into.subspan<0, 4>(), static_cast<std::uint32_t>(table.phraseCount));
  StoreLE32(into.subspan<4, 4>(), static_cast<std::uint32_t>(table.fileSize));
  StoreLE32(into.subspan<8, 4>(), table.fileStamp);
  StoreLE32(into.subspan<12, 4>(), usedBytes);
  const auto bits = table.usedBits.Bytes();
  const std::size_t n = std::min<std::size_t>(usedBytes, bits.size());
  std::copy_n(bits.begin(), n, into.begin() + kHeaderSize);
  std::fill_n(into.begin() + kHeaderSize + n, usedBytes - n, std::uint8_t{0});
  return into.first(kHeaderSize + usedBytes);
}

// Replaces the usage file by these bytes, dated with stamp. Nothing is reported: a file that
// cannot be created is left as it was.
void WriteUsageFile(Files& files, std::string_view name, std::span<const std::uint8_t> bytes,
                    std::uint32_t stamp) {
  const Files::Handle handle = files.Create(name);
  if (handle == Files::kNoHandle)
    return;
  files.Write(handle, bytes);
  // After the write, which dates the file itself.
  files.SetStamp(handle, stamp);
  files.Close(handle);
}

std::uint32_t PlainFileStamp(Files& files, std::string_view name) {
  const Files::Handle handle = files.Open(name, platform::OpenMode::Read);
  if (handle == Files::kNoHandle)
    return 0;
  const std::uint32_t stamp = files.GetStamp(handle).value_or(0);
  files.Close(handle);
  return stamp;
}

std::uint32_t TextFileStamp(RunContext& ctx) {
  phrases::ResetTextFile(ctx);
  std::uint32_t stamp = 0;
  if (ctx.textFile.handle != Files::kNoHandle) {
    stamp = ctx.host.files.GetStamp(ctx.textFile.handle).value_or(0);
  }
  phrases::CloseTextFile(ctx);
  return stamp;
}

}  // namespace

void LoadUsageTable(RunContext& ctx) {
  UsageTable& table = ctx.usage;
  if (ctx.host.heap.LargestFreeBlock() < kMemoryNeeded ||
      !table.usedBits.Take(ctx.host.heap, kUsedBitsSize)) {
    console::FatalError(ctx.host, "Memoria Bassa Scarsa (servono 64k)!");
  }
  table.fileSize = 0;
  table.fileStamp = 0;
  ClearUsedBits(ctx);

  Files& files = ctx.host.files;
  const Files::Handle handle = files.Open(ctx.usageName, platform::OpenMode::ReadWrite);
  if (files.FetchError() != platform::fileerror::kNone) {
    // No usage file, no access to it, or an error left over from the reset's deletions.
    if (handle != Files::kNoHandle)
      files.Close(handle);
    table.phraseCount = 0;
    return;
  }
  table.phraseCount = static_cast<std::int32_t>(ReadField(files, handle));
  table.fileSize = static_cast<std::int32_t>(ReadField(files, handle));
  table.fileStamp = ReadField(files, handle);
  const std::uint32_t byteCount = ReadField(files, handle);
  // Only the low half counts; 0xFFFF never exceeds the bit set, the bound keeps it so.
  const std::size_t bitBytes = std::min<std::size_t>(byteCount & 0xFFFF, kUsedBitsSize);
  files.ReadRecord(handle, table.usedBits.Bytes().first(bitBytes));
  files.Close(handle);
}

bool UsageTableStale(RunContext& ctx) {
  const PhraseFileStamp now = TakePhraseFileStamp(ctx);
  const UsageTable& table = ctx.usage;
  return !(table.fileStamp == now.stamp && table.fileSize == now.size && table.phraseCount > 0);
}

PhraseFileStamp TakePhraseFileStamp(RunContext& ctx) {
  PhraseFileStamp result;
  result.size = PhraseFileSize(ctx, ctx.fullName);
  result.stamp = ctx.compressed ? PlainFileStamp(ctx.host.files, ctx.fullName) : TextFileStamp(ctx);
  return result;
}

std::int32_t PhraseFileSize(RunContext& ctx, std::string_view name) {
  Files& files = ctx.host.files;
  const Files::Handle handle = files.Open(name, platform::OpenMode::Read);
  const bool failed = files.FetchError() != platform::fileerror::kNone;
  std::int64_t size = 0;
  if (handle != Files::kNoHandle) {
    if (!failed)
      size = files.Size(handle).value_or(0);
    files.Close(handle);
  }
  if (failed)
    return 0;
  // The field is 32-bit signed: a larger file reads as the largest size it can hold.
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(size, 0, std::numeric_limits<std::int32_t>::max()));
}

void ClearUsedBits(RunContext& ctx) {
  const auto bits = ctx.usage.usedBits.Bytes();
  std::fill(bits.begin(), bits.end(), std::uint8_t{0});
}

std::uint16_t UsedBytes(const RunContext& ctx) {
  const std::int32_t count = ctx.usage.phraseCount;
  if (count <= 0)
    return 0;
  // Counts beyond what the bit set can mark use the whole bit set and no more, so nothing
  // that reads or writes the bytes in use can leave it.
  const std::int32_t bytes = count / 8 + (count % 8 != 0 ? 1 : 0);
  return static_cast<std::uint16_t>(std::min<std::int32_t>(bytes, kUsedBitsSize));
}

void SaveUsageTable(RunContext& ctx) {
  const PhraseFileStamp now = TakePhraseFileStamp(ctx);
  ctx.usage.fileSize = now.size;
  ctx.usage.fileStamp = now.stamp;
  std::array<std::uint8_t, kHeaderSize + kUsedBitsSize> buffer;
  WriteUsageFile(ctx.host.files, ctx.usageName, EncodeUsageFile(ctx, buffer), ctx.usage.fileStamp);
}

void ReleaseUsageTable(RunContext& ctx) {
  ctx.usage.usedBits.Release();
}

}  // namespace mottario::usage
