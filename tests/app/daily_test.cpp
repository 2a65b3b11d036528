/*
 * Checks the parts of the daily mode without running the program: reading a date, choosing today,
 * the record's byte layout, its file name, its file on disk and the start of a daily run. Today
 * and the start of a run are tested on a fake clock and environment, while the file tests go
 * through the real file layer in a temporary folder. SampleRecord and Encoded feed the record
 * tests, so the offsets and numbers written there hold only for that one 42-byte record. A change
 * to the layout or to the sample must be carried into the expected header and the damage table.
 */
#include "app/daily.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/posix_files.h"
#include "platform_testing/fake_host.h"

namespace mottario::app {
namespace {

namespace fs = std::filesystem;
using platform::CalendarDate;

// A date of nullopt means the text must be refused.
struct DateCase {
  const char* text;
  std::optional<CalendarDate> date;
};

TEST(ParseCalendarDate, DaysTheCalendarHasAndNothingElse) {
  // The refusals cover two rules. The shape is exactly four, two and two digits joined by hyphens,
  // with no sign, space or missing zero. The day must also exist: 2000 is a leap year because 400
  // divides it, 1900 is not because only 100 does. In the text with \xB0, that byte is '0' (0x30)
  // with the top bit set, so a parser that dropped the bit would read month 01.
  const DateCase cases[] = {
      {"2026-12-22", CalendarDate{2026, 12, 22}},
      {"2024-02-29", CalendarDate{2024, 2, 29}},
      {"2000-02-29", CalendarDate{2000, 2, 29}},
      {"0001-01-01", CalendarDate{1, 1, 1}},
      {"9999-12-31", CalendarDate{9999, 12, 31}},
      {"2026-04-30", CalendarDate{2026, 4, 30}},
      {"2023-02-29", std::nullopt},
      {"1900-02-29", std::nullopt},
      {"2026-04-31", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"2026-00-10", std::nullopt},
      {"2026-01-00", std::nullopt},
      {"2026-01-32", std::nullopt},
      {"0000-01-01", std::nullopt},
      {"2026-1-01", std::nullopt},
      {"2026-01-1", std::nullopt},
      {"26-01-01", std::nullopt},
      {"02026-01-01", std::nullopt},
      {" 2026-01-01", std::nullopt},
      {"2026-01-01 ", std::nullopt},
      {"2026/01/01", std::nullopt},
      {"20260101", std::nullopt},
      {"+026-01-01", std::nullopt},
      {"2026-01-0a", std::nullopt},
      {"2026-\xB0\x31-01", std::nullopt},
      {"", std::nullopt},
  };
  for (const DateCase& c : cases)
    EXPECT_EQ(ParseCalendarDate(c.text), c.date) << '"' << c.text << '"';
}

// An unset variable (nullopt) and an empty one ("") are separate cases; both must fall back to the
// clock. The clock may also know no date.
struct TodayCase {
  const char* name;
  std::optional<std::string> variable;  // MOTTARIO_TODAY, when set
  std::optional<CalendarDate> clock;    // what the clock knows
  std::optional<CalendarDate> expected;
};

TEST(TodayOfRun, TheVariableWhenItHoldsADateElseTheClock) {
  const CalendarDate clockDate{2026, 12, 22};
  // The last case shows that the clock's own date is checked too: 30 February from the clock gives
  // no date at all, just as it would from the variable.
  const TodayCase cases[] = {
      {"VariableWins", "2027-03-05", clockDate, CalendarDate{2027, 3, 5}},
      {"VariableWithoutClock", "2027-03-05", std::nullopt, CalendarDate{2027, 3, 5}},
      {"NoVariable", std::nullopt, clockDate, clockDate},
      {"EmptyVariable", "", clockDate, clockDate},
      {"MalformedVariableIgnored", "domani", clockDate, clockDate},
      {"DayNotInTheCalendarIgnored", "2027-02-30", clockDate, clockDate},
      {"NeitherGivesADate", "garbage", std::nullopt, std::nullopt},
      {"ClockOutsideTheCalendar", std::nullopt, CalendarDate{2026, 2, 30}, std::nullopt},
  };
  for (const TodayCase& c : cases) {
    // A new host for each case keeps a variable set by one from reaching the next.
    testing::FakeHost host;
    host.clock.today = c.clock;
    if (c.variable)
      host.process.environment[std::string(kTodayVariable)] = *c.variable;
    EXPECT_EQ(TodayOfRun(host.clock, host.process), c.expected) << c.name;
  }
}

// The path is 18 bytes long, so the encoded record takes 24 + 18 = 42 bytes.
DailyRecord SampleRecord() {
  return {CalendarDate{2026, 12, 22}, "/home/io/frasi.mot", 1234, 0x5D966638u, 7};
}

// On failure the expectation is recorded and an empty vector returned, so the caller never
// dereferences an empty optional. A fatal assertion cannot be used in a function that returns a
// value.
std::vector<std::uint8_t> Encoded(const DailyRecord& record) {
  const std::optional<std::vector<std::uint8_t>> bytes = EncodeDailyRecord(record);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or(std::vector<std::uint8_t>{});
}

TEST(DailyRecordBytes, LaidOutLittleEndianAndReadBack) {
  const DailyRecord record = SampleRecord();
  const std::vector<std::uint8_t> bytes = Encoded(record);
  // By offset: 4 bytes of magic, the year at 4 (0x07EA = 2026), month at 6, day at 7, phrase at 8,
  // file size at 12 (0x04D2 = 1234), stamp at 16 and path length at 20 (18). The path follows from
  // 24, with no terminator.
  const std::vector<std::uint8_t> header = {'M',  'D',  'A',  'Y',  0xEA, 0x07, 12, 22,
                                            7,    0,    0,    0,    0xD2, 4,    0,  0,
                                            0x38, 0x66, 0x96, 0x5D, 18,   0,    0,  0};
  ASSERT_EQ(bytes.size(), header.size() + record.phraseFile.size());
  EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
  EXPECT_EQ(std::string(bytes.begin() + 24, bytes.end()), record.phraseFile);
  EXPECT_EQ(DecodeDailyRecord(bytes), record);

  // Any bytes of a path but NUL are kept as they are.
  DailyRecord odd = record;
  odd.phraseFile = "/tmp/a\nb\xFF\x01/\x1B[31m.mot";
  EXPECT_EQ(DecodeDailyRecord(Encoded(odd)), odd);
}

TEST(DailyRecordBytes, RecordsThatCannotBeKept) {
  DailyRecord longest = SampleRecord();
  // The slash and kLongestRecordedPath - 1 letters make exactly the longest path allowed; one
  // letter more must be refused.
  longest.phraseFile = "/" + std::string(kLongestRecordedPath - 1, 'p');
  EXPECT_EQ(DecodeDailyRecord(Encoded(longest)), longest);
  DailyRecord tooLong = longest;
  tooLong.phraseFile += 'p';
  EXPECT_FALSE(EncodeDailyRecord(tooLong));
  DailyRecord noPhrase = SampleRecord();
  noPhrase.phrase = 0;
  EXPECT_FALSE(EncodeDailyRecord(noPhrase));
  DailyRecord noDay = SampleRecord();
  // 2026 is not a leap year, so the encoder has to check the day against its month, not merely
  // against 31.
  noDay.date = {2026, 2, 29};
  EXPECT_FALSE(EncodeDailyRecord(noDay));
}

TEST(DailyRecordBytes, DamagedRecordsReadAsNone) {
  const std::vector<std::uint8_t> good = Encoded(SampleRecord());
  // Every record cut short, and one byte more.
  for (std::size_t n = 0; n < good.size(); ++n)
    EXPECT_FALSE(DecodeDailyRecord(std::span(good).first(n))) << n << " bytes";
  std::vector<std::uint8_t> longer = good;
  longer.push_back('x');
  EXPECT_FALSE(DecodeDailyRecord(longer));

  struct Damage {
    const char* name;
    std::vector<std::pair<std::size_t, std::uint8_t>> bytes;  // offset, new value
  };
  // Offsets are those of the header above. 0x80 in byte 5 makes the year 0x80EA = 33002, past
  // 9999; in bytes 11 and 15 it sets the sign bit of a 32-bit number. A path length of 17 leaves
  // one byte over and 19 wants one too many, so the length must match the rest of the record
  // exactly.
  const Damage damages[] = {
      {"Magic", {{0, 'm'}}},
      {"YearZero", {{4, 0}, {5, 0}}},
      {"YearTooLarge", {{5, 0x80}}},
      {"MonthZero", {{6, 0}}},
      {"Month13", {{6, 13}}},
      {"Day32", {{7, 32}}},
      {"NoSuchDay", {{6, 2}, {7, 30}}},
      {"PhraseZero", {{8, 0}}},
      {"PhraseNegative", {{11, 0x80}}},
      {"SizeNegative", {{15, 0x80}}},
      {"LengthShort", {{20, 17}}},
      {"LengthLong", {{20, 19}}},
      {"LengthHuge", {{23, 0x7F}}},
  };
  for (const Damage& d : damages) {
    std::vector<std::uint8_t> bytes = good;
    for (const auto& [at, value] : d.bytes)
      bytes[at] = value;
    EXPECT_FALSE(DecodeDailyRecord(bytes)) << d.name;
  }
}

// Bytes of any length and contents: never a read outside them, and whatever reads as a record
// is written back as exactly those bytes.
TEST(DailyRecordBytes, AnyBytesReadSafely) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(20261222);
  const std::vector<std::uint8_t> good = Encoded(SampleRecord());
  int records = 0;
  for (int round = 0; round < 20000; ++round) {
    std::vector<std::uint8_t> bytes;
    if (round % 2 == 0) {
      // Lengths run from 0 to 79, on both sides of the 24-byte header. Half of these random rounds
      // also get the right magic, to carry the decoder past its first check.
      bytes.resize(random() % 80);
      for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(random());
      if (bytes.size() >= 4 && round % 4 == 0)
        std::copy_n(good.begin(), 4, bytes.begin());
    } else {
      // A good record with a few bytes changed.
      bytes = good;
      for (int k = 0; k < 2; ++k)
        bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
    }
    const std::optional<DailyRecord> record = DecodeDailyRecord(bytes);
    if (!record)
      continue;
    ++records;
    // Equality here means that a record has only one encoding: the decoder may not accept bytes
    // that the encoder would write differently.
    EXPECT_EQ(EncodeDailyRecord(*record), bytes);
  }
  // Without this the test would pass even if the decoder refused everything.
  EXPECT_GT(records, 0);
}

TEST(DailyRecordName, OneNamePerSetOfPhraseFiles) {
  const std::string home = "/home/io/.local/state";
  const std::vector<std::string> ab = {"/a/frasi.mot", "/b/altre.cmp"};
  // The same two files in another order and with one repeated: neither may change the name.
  const std::vector<std::string> ba = {"/b/altre.cmp", "/a/frasi.mot", "/b/altre.cmp"};
  const std::string name = DailyRecordName(ab, home);
  EXPECT_EQ(name, DailyRecordName(ba, home));
  ASSERT_TRUE(name.starts_with(home + "/mottario/daily-")) << name;
  EXPECT_TRUE(name.ends_with(".day")) << name;
  // Between the prefix and the 4 characters of ".day" stand 16 characters, whatever the number of
  // files.
  EXPECT_EQ(name.size(), (home + "/mottario/daily-").size() + 16 + 4);

  // Near misses of the first set: a part of it, one file more, its two names run together, and an
  // empty name added. "/a" with "/frasi.mot" joins to the same text as the single "/a/frasi.mot",
  // so the boundaries between names must count.
  const std::vector<std::vector<std::string>> sets = {
      {"/a/frasi.mot"},
      {"/b/altre.cmp"},
      {"/a/frasi.mot", "/b/altre.cmp", "/c/fortunes"},
      {"/a/frasi.mot/b/altre.cmp"},
      {"/a", "/frasi.mot"},
      {"/a/frasi.mot", ""}};
  std::set<std::string> names = {name};
  for (const auto& set : sets)
    names.insert(DailyRecordName(set, home));
  // Six sets and the first one give seven different names.
  EXPECT_EQ(names.size(), sets.size() + 1);
  // The state home's own name is taken as a path.
  EXPECT_EQ(DailyRecordName(ab, "/home/io/.local/state/"), name);
}

class DailyRecordFile : public ::testing::Test {
 protected:
  // Neither "state" nor "mottario" exists when a test begins, so the first write has to make both
  // folders.
  std::string Name() const { return dir.File("state/mottario/daily-1.day"); }
  testing::TempDir dir;
  platform::PosixFiles files;
};

TEST_F(DailyRecordFile, WrittenInItsOwnFolderAndReadBack) {
  const DailyRecord record = SampleRecord();
  // An error is left pending on purpose: writing and reading a record must neither clear nor
  // replace it, as the fetch below confirms.
  files.RecordError(platform::fileerror::kReadFault);
  EXPECT_TRUE(WriteDailyRecord(files, Name(), record));
  EXPECT_EQ(ReadDailyRecord(files, Name()), record);
  EXPECT_EQ(files.FetchError(), platform::fileerror::kReadFault);
  EXPECT_EQ(fs::status(dir.Path() / "state/mottario").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(dir.Path() / "state").permissions(), fs::perms::owner_all);

  DailyRecord next = record;
  // A second write to the same name must replace the whole record.
  next.date.day = 23;
  next.phrase = 2;
  EXPECT_TRUE(WriteDailyRecord(files, Name(), next));
  EXPECT_EQ(ReadDailyRecord(files, Name()), next);
  // Nothing of the replacement is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path() / "state/mottario"),
                          fs::directory_iterator()),
            1);
}

TEST_F(DailyRecordFile, WhatIsNoRecordReadsAsNone) {
  EXPECT_FALSE(ReadDailyRecord(files, Name()));
  fs::create_directories(dir.Path() / "state/mottario");
  const std::vector<std::uint8_t> good = Encoded(SampleRecord());
  std::string longFile(good.begin(), good.end());
  // A good record followed by a megabyte must be refused for its length, not read from its valid
  // beginning.
  longFile += std::string(1 << 20, 'x');
  const std::pair<const char*, std::string> contents[] = {
      {"Empty", ""},
      {"Text", "2026-12-22 7 /home/io/frasi.mot\n"},
      {"CutShort", std::string(good.begin(), good.end() - 1)},
      {"RecordThenAMegabyte", longFile},
  };
  for (const auto& [what, bytes] : contents) {
    testing::WriteBytes(Name(), bytes);
    EXPECT_FALSE(ReadDailyRecord(files, Name())) << what;
    EXPECT_FALSE(files.ErrorPending()) << what;
  }
  fs::remove(Name());
  // A folder standing where the record should be makes both reading and writing fail, still
  // without leaving an error pending.
  fs::create_directory(Name());
  EXPECT_FALSE(ReadDailyRecord(files, Name()));
  EXPECT_FALSE(WriteDailyRecord(files, Name(), SampleRecord()));
  EXPECT_FALSE(files.ErrorPending());
}

TEST_F(DailyRecordFile, NotKeptWhereNoFolderCanBeMade) {
  // With a file in the place of the state folder, no folder can be made below it. The write
  // reports failure and must leave that file's contents alone.
  testing::WriteBytes(dir.File("state"), "a file, not a folder");
  EXPECT_FALSE(WriteDailyRecord(files, Name(), SampleRecord()));
  EXPECT_FALSE(files.ErrorPending());
  EXPECT_EQ(testing::ReadBytes(dir.File("state")), "a file, not a folder");
}

struct PhraseInCase {
  const char* name;
  DailyPhraseFile file;
  std::int32_t expected;
};

TEST(RecordedPhraseIn, OnlyFromTheSameFileAsItWas) {
  const DailyRecord record = SampleRecord();  // phrase 7 of /home/io/frasi.mot
  const std::string other = "/home/io/altre.mot";
  // Phrases are numbered from 1, so 0 can mean that the record does not apply. The count is an
  // inclusive limit: phrase 7 still stands in a file of 7 and is gone from one of 6. Path, size
  // and stamp must all match.
  const PhraseInCase cases[] = {
      {"Same", {record.phraseFile, 1234, 0x5D966638u, 10}, 7},
      {"LastPhrase", {record.phraseFile, 1234, 0x5D966638u, 7}, 7},
      {"PhraseGone", {record.phraseFile, 1234, 0x5D966638u, 6}, 0},
      {"NoPhrases", {record.phraseFile, 1234, 0x5D966638u, 0}, 0},
      {"OtherSize", {record.phraseFile, 1235, 0x5D966638u, 10}, 0},
      {"OtherStamp", {record.phraseFile, 1234, 0x5D966639u, 10}, 0},
      {"OtherFile", {other, 1234, 0x5D966638u, 10}, 0},
  };
  for (const PhraseInCase& c : cases)
    EXPECT_EQ(RecordedPhraseIn(record, c.file), c.expected) << c.name;
}

TEST(StartDailyRun, NeedsADateAStateHomeAndAPlaceForEachFile) {
  const std::vector<std::string> files = {"frasi.mot", "/usr/share/mottario/MOTTARIO.MOT"};
  testing::FakeHost host;
  host.clock.today = CalendarDate{2026, 12, 22};
  // The "." in the folder must vanish from the full name, or one file could get two records.
  host.process.currentDirectory = "/home/io/./lavoro";
  host.process.environment["HOME"] = "/home/io";
  const std::optional<DailyRun> run = StartDailyRun(host.clock, host.process, files);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->today, (CalendarDate{2026, 12, 22}));
  EXPECT_EQ(run->phraseFiles, (std::vector<std::string>{"/home/io/lavoro/frasi.mot",
                                                        "/usr/share/mottario/MOTTARIO.MOT"}));
  EXPECT_EQ(run->recordName, DailyRecordName(run->phraseFiles, "/home/io/.local/state"));

  // When set, XDG_STATE_HOME takes the place of .local/state under HOME.
  host.process.environment["XDG_STATE_HOME"] = "/var/stato";
  EXPECT_EQ(StartDailyRun(host.clock, host.process, files)->recordName,
            DailyRecordName(run->phraseFiles, "/var/stato"));

  // Without a current folder the relative "frasi.mot" has no full name, and one such file is
  // enough to refuse the run. The second file alone is absolute and still works.
  host.process.currentDirectory.clear();
  EXPECT_FALSE(StartDailyRun(host.clock, host.process, files));
  EXPECT_TRUE(StartDailyRun(host.clock, host.process, std::span(files).subspan(1)));

  host.process.environment.erase("XDG_STATE_HOME");
  host.process.environment.erase("HOME");
  EXPECT_FALSE(StartDailyRun(host.clock, host.process, std::span(files).subspan(1)));

  // HOME is put back so that the missing date is the only reason left for the refusal.
  host.process.environment["HOME"] = "/home/io";
  host.clock.today.reset();
  EXPECT_FALSE(StartDailyRun(host.clock, host.process, std::span(files).subspan(1)));
}

}  // namespace
}  // namespace mottario::app
