// Shared set-up of the usage tests: a usage table and the names it works on over a fake host,
// a phrase file with a known date and time in a temporary directory, and usage file bytes put
// together by hand.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "platform_testing/fake_host.h"
#include "usage/usage_file.h"
#include "usage/usage_table.h"

namespace mottario::usage::test {

// A fixed instant (2001-09-09), far from any time zone's 1980 limit.
inline constexpr std::time_t kPhraseTime = 1'000'000'000;

inline std::string LE32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (std::size_t i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

inline std::string UsageBytes(std::int32_t phraseCount, std::int32_t fileSize,
                              std::uint32_t fileStamp, std::uint32_t byteCount,
                              std::string_view bits) {
  return LE32(static_cast<std::uint32_t>(phraseCount)) +
         LE32(static_cast<std::uint32_t>(fileSize)) + LE32(fileStamp) + LE32(byteCount) +
         std::string(bits);
}

inline void SetModified(const std::string& path, std::time_t when) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The pieces of a run the usage table works with: a fake host, the table, and the names of
// the phrase file FRASI.MOT (or FRASI.CMP), which holds two phrases, and of its usage file.
struct UsageRun {
  explicit UsageRun(bool compressed = false, std::size_t heapBudget = 1u << 24) : host(heapBudget) {
    phraseName = compressed ? "FRASI.CMP" : "FRASI.MOT";
    dir.Write(phraseName, "Uno (A)\r\nDue (B)\r\n");
    SetModified(dir.File(phraseName), kPhraseTime);
    phrasePath = dir.File(phraseName);
    usagePath = dir.File("FRASI.USO");
  }

  UsageFiles Names() const { return {phrasePath, usagePath}; }
  // Loads as a run with memory enough does.
  void Load() {
    if (!LoadUsageTable(table, host.files, host.heap, Names()))
      ADD_FAILURE() << "the usage table found no memory";
  }
  // The validity test as the run makes it, against the phrase file as it is now.
  bool Stale() { return UsageTableStale(table, TakePhraseFileStamp(host.files, phrasePath)); }
  void Save() { SaveUsageTable(table, host.files, Names()); }
  void ReleaseLock() { ReleaseUsageLock(table, host.files, Names()); }
  void Release() { ReleaseUsageTable(table, host.files); }

  // The packed date and time of a file as the file services read it; 0 when unreadable.
  std::uint32_t StampOf(std::string_view name) {
    auto& files = host.files;
    const auto handle = files.Open(dir.File(name), platform::OpenMode::Read);
    const std::uint32_t stamp = files.GetStamp(handle).value_or(0);
    files.Close(handle);
    files.FetchError();
    return stamp;
  }
  std::int32_t PhraseSize() { return static_cast<std::int32_t>(dir.Read(phraseName).size()); }
  // What the run does once it has counted the phrases of a stale table: takes the phrase
  // file's size and date and time into the table.
  void TakeStamp() {
    const PhraseFileStamp now = TakePhraseFileStamp(host.files, phrasePath);
    table.fileSize = now.size;
    table.fileStamp = now.stamp;
  }
  // A usage file whose size and stamp match the phrase file.
  void WriteMatching(std::int32_t phraseCount, std::uint32_t byteCount, std::string_view bits) {
    dir.Write("FRASI.USO",
              UsageBytes(phraseCount, PhraseSize(), StampOf(phraseName), byteCount, bits));
  }

  mottario::testing::FakeHost host;
  mottario::testing::TempDir dir;
  UsageTable table;
  std::string phraseName;
  std::string phrasePath;
  std::string usagePath;
};

}  // namespace mottario::usage::test
