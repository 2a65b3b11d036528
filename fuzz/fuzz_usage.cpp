// A usage file through its load and validity test, then what a run does with the table: the
// all-used test and clearing, the count of marks, the draw of an unused phrase, the lock held
// meanwhile, the test mode's early write, the save made in turn, and the load of what was
// saved.
// The phrase file beside it has a fixed size and date and time (see the seeds' header bytes),
// so that inputs can match it and reach the paths of a valid table.
// Input: the usage file's bytes.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform_testing/fake_host.h"
#include "usage/phrase_selection.h"
#include "usage/usage_file.h"
#include "usage/usage_table.h"

using namespace mottario;

namespace {

// The phrase file: 2 phrases, 24 bytes.
constexpr std::string_view kPhraseFile = "Uno (Primo)\r\nDue (Sec)\r\n";

const std::string& PhraseFile(testing::FakeHost& host) {
  static const std::string name = [&] {
    const std::string path = fuzz::ScratchDir() + "/FRASI.MOT";
    testing::WriteBytes(path, kPhraseFile);
    const auto handle = host.files.Open(path, platform::OpenMode::ReadWrite);
    host.files.SetStamp(handle, platform::PackDateTime(fuzz::kFixedWhen));
    host.files.Close(handle);
    host.files.FetchError();
    return path;
  }();
  return name;
}

// Whether another run could take the lock of the phrase file now.
bool LockFree(platform::Files& files, const std::string& phraseFile) {
  const platform::ErrorScope scope(files);
  const platform::Files::Handle other = files.Open(phraseFile, platform::OpenMode::Read);
  const bool free = other != platform::Files::kNoHandle && files.Lock(other, true, 0);
  if (free)
    files.Unlock(other);
  if (other != platform::Files::kNoHandle)
    files.Close(other);
  return free;
}

struct Saved {
  std::int32_t phraseCount;
  std::int32_t fileSize;
  std::uint32_t fileStamp;
  bool stampWithheld;
  std::uint16_t usedBytes;
  std::vector<std::uint8_t> bits;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing::FakeHost host;
  const std::string& name = PhraseFile(host);
  const std::string usageName = fuzz::WriteScratch("FRASI.USO", {data, size});

  usage::UsageTable table;
  const usage::UsageFiles names{name, usageName};

  FUZZ_CHECK(usage::LoadUsageTable(table, host.files, host.heap, names));
  const bool stale = usage::UsageTableStale(table, usage::TakePhraseFileStamp(host.files, name));
  host.files.FetchError();
  if (stale) {
    // The run counts the phrases again; the marks stay.
    table.phraseCount = 2;
    const usage::PhraseFileStamp stamp = usage::TakePhraseFileStamp(host.files, name);
    table.fileSize = stamp.size;
    table.fileStamp = stamp.stamp;
    FUZZ_CHECK(stamp.size == static_cast<std::int32_t>(kPhraseFile.size()));
  }
  if (usage::AllUsed(table)) {
    usage::ClearUsedBits(table);
    FUZZ_CHECK(usage::CountUsed(table) == 0);
  }
  const std::int32_t used = usage::CountUsed(table);
  FUZZ_CHECK(used >= 0 && used <= 8 * static_cast<std::int32_t>(usage::UsedBytes(table)));
  if (table.phraseCount > 0) {
    const std::int32_t before = used;
    const std::int32_t chosen = usage::PickUnusedPhrase(table, host.random);
    FUZZ_CHECK(chosen >= 1 && chosen <= table.phraseCount);
    FUZZ_CHECK(usage::IsUsed(table, chosen - 1) == 1);
    if (table.phraseCount <= 65535)
      FUZZ_CHECK(usage::CountUsed(table) == before + 1);
  }
  // While the table is loaded, the lock keeps every other run of the phrase file waiting.
  if (table.lockHandle != platform::Files::kNoHandle)
    FUZZ_CHECK(!LockFree(host.files, name));
  // A bit of the input picks a count made without its index (saved without the stamp), and
  // the test mode's early write with the lock let go.
  const std::uint8_t pick = size > 0 ? data[size - 1] : 0;
  table.stampWithheld = stale && (pick & 1) != 0;
  if ((pick & 2) != 0)
    usage::ReleaseUsageLock(table, host.files, names);
  const Saved saved{
      table.phraseCount,
      table.fileSize,
      table.fileStamp,
      table.stampWithheld,
      usage::UsedBytes(table),
      std::vector<std::uint8_t>(table.usedBits.Bytes().begin(),
                                table.usedBits.Bytes().begin() + usage::UsedBytes(table))};
  // A run that held its turn from its load on (none other wrote the file meanwhile) never
  // leaves its marks unsaved.
  FUZZ_CHECK(usage::SaveUsageTable(table, host.files, names));
  host.files.FetchError();
  usage::ReleaseUsageTable(table, host.files);
  FUZZ_CHECK(LockFree(host.files, name));
  FUZZ_CHECK(host.heap.Used() == 0);

  // What the next run loads is what was saved: the count, the marks, and a table that is
  // stale exactly when its stamp was withheld or the one it held does not match. (A table
  // accepted above may hold a size of 0: a usage file cut short makes the size taken 0.)
  usage::UsageTable next;
  FUZZ_CHECK(usage::LoadUsageTable(next, host.files, host.heap, names));
  const usage::PhraseFileStamp now = usage::TakePhraseFileStamp(host.files, name);
  const bool nextStale = usage::UsageTableStale(next, now);
  const bool stampMatches = saved.fileSize == now.size && saved.fileStamp == now.stamp;
  host.files.FetchError();
  FUZZ_CHECK(next.phraseCount == saved.phraseCount);
  FUZZ_CHECK(usage::UsedBytes(next) == saved.usedBytes);
  FUZZ_CHECK(std::equal(saved.bits.begin(), saved.bits.end(), next.usedBits.Bytes().begin()));
  if (saved.phraseCount > 0 && saved.phraseCount <= usage::kMaxMarkedPhrases)
    FUZZ_CHECK(nextStale == (saved.stampWithheld || !stampMatches));
  usage::ReleaseUsageTable(next, host.files);
  FUZZ_CHECK(host.heap.Used() == 0);
  return 0;
}
