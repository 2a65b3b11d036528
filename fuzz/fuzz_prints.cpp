// A sayings' prints file through a run's fitting: a phrase file of three sayings, counted and
// saved with the first and the third marked, then fitted again with the input in place of its
// prints file. Whatever the bytes, the count is the file's, no saying gains a mark (the file did
// not change: the marks may only stay or, through prints that are not its own, fall away), and
// afterwards the prints file is the input untouched or one of ours that fits the file.
// Input: the prints file's bytes.
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "phrases/phrase_reader.h"
#include "platform_testing/fake_host.h"
#include "usage/phrase_selection.h"
#include "usage/saying_prints.h"
#include "usage/state_fit.h"

using namespace mottario;

namespace {

constexpr std::string_view kPhraseFile = "Uno (A)\r\nDue (B)\r\nTre (C)\r\n";

// One run's hold on the phrase file, its state files in the scratch directory.
struct Held {
  explicit Held(testing::FakeHost& fakeHost) : host(fakeHost) {}

  usage::PhraseFileState State() {
    return {source, phraseName, usageName, indexName, table, printsName};
  }
  void Open() {
    source = phrases::TextPhraseSource(host.files, host.heap, phraseName);
    FUZZ_CHECK(phrases::OpenSourceFile(source, host.files));
    FUZZ_CHECK(usage::LoadUsageTable(table, host.files, host.heap, usage::UsageNamesOf(State())));
    usage::FitStateToFile(State(), host.files, usage::FitFor::Reading);
  }
  void Close(bool save) { usage::ReleasePhraseFileState(State(), host.files, save); }

  testing::FakeHost& host;
  std::string phraseName = fuzz::ScratchDir() + "/FRASI.MOT";
  std::string usageName = fuzz::ScratchDir() + "/FRASI.USO";
  std::string indexName = fuzz::ScratchDir() + "/FRASI.USS";
  std::string printsName = fuzz::ScratchDir() + "/stato/frasi.ump";
  phrases::PhraseSource source;
  usage::UsageTable table;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing::FakeHost host;
  Held held(host);
  for (const std::string* name : {&held.usageName, &held.indexName, &held.printsName})
    std::filesystem::remove(*name);
  testing::WriteBytes(held.phraseName, kPhraseFile);

  held.Open();
  FUZZ_CHECK(usage::CountedThisRun(held.table) && held.table.phraseCount == 3);
  usage::MarkUsed(held.table, 0);
  usage::MarkUsed(held.table, 2);
  held.Close(true);
  const std::optional<usage::PrintsRecord> sound =
      usage::LoadPrintsRecord(host.files, held.printsName);
  FUZZ_CHECK(sound && usage::RecordFitsTable(*sound, held.table) && sound->phraseCount == 3);

  const std::string input(reinterpret_cast<const char*>(data), size);
  testing::WriteBytes(held.printsName, input);
  held.Open();
  FUZZ_CHECK(held.table.phraseCount == 3);
  FUZZ_CHECK(usage::IsUsed(held.table, 1) == 0);
  const int marks = usage::IsUsed(held.table, 0) + usage::IsUsed(held.table, 2);
  // Without a count the table is as saved, marks and all.
  if (!usage::CountedThisRun(held.table))
    FUZZ_CHECK(marks == 2);
  const bool counted = usage::CountedThisRun(held.table);
  held.Close(true);
  FUZZ_CHECK(!host.files.ErrorPending());
  const std::optional<usage::PrintsRecord> after =
      usage::LoadPrintsRecord(host.files, held.printsName);
  if (counted) {
    FUZZ_CHECK(after && after->phraseCount == 3 && after->printsHash == sound->printsHash);
  } else {
    FUZZ_CHECK(testing::ReadBytes(held.printsName) == input);
  }
  return 0;
}
