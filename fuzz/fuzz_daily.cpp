// The day's record of any bytes, read from its file as a run reads it: what reads as a record
// is written back as the very same bytes, names its saying only for the file as it was made
// for, and survives its own write and read. Input: the record file's bytes.
#include <optional>
#include <span>
#include <vector>

#include "app/daily.h"
#include "fuzz_support.h"
#include "platform_testing/fake_host.h"

using namespace mottario;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::string name = fuzz::WriteScratch("daily.day", bytes);
  testing::FakeHost host;
  const std::optional<app::DailyRecord> read = app::ReadDailyRecord(host.files, name);
  FUZZ_CHECK(read == app::DecodeDailyRecord(bytes));
  FUZZ_CHECK(!host.files.ErrorPending());
  if (!read)
    return 0;

  const std::optional<std::vector<std::uint8_t>> encoded = app::EncodeDailyRecord(*read);
  FUZZ_CHECK(encoded && std::equal(encoded->begin(), encoded->end(), bytes.begin(), bytes.end()));
  app::DailyPhraseFile file{read->phraseFile, read->fileSize, read->fileStamp, read->phrase};
  FUZZ_CHECK(app::RecordedPhraseIn(*read, file) == read->phrase);
  file.phraseCount = read->phrase - 1;
  FUZZ_CHECK(app::RecordedPhraseIn(*read, file) == 0);
  file.phraseCount = read->phrase;
  file.stamp = read->fileStamp + 1;
  FUZZ_CHECK(app::RecordedPhraseIn(*read, file) == 0);

  const std::string again = fuzz::ScratchDir() + "/state/mottario/daily-again.day";
  FUZZ_CHECK(app::WriteDailyRecord(host.files, again, *read));
  FUZZ_CHECK(app::ReadDailyRecord(host.files, again) == read);
  FUZZ_CHECK(!host.files.ErrorPending());
  return 0;
}
