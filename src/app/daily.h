// Once a day: the day's saying, kept in a small record in the user's state directory, so that
// every run of one local calendar day shows the same saying and the next day draws a new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"

namespace mottario::app {

// The environment variable whose date ("YYYY-MM-DD") a run takes for today in place of the
// clock's: how the days of a cycle are tried out without waiting for them.
inline constexpr std::string_view kTodayVariable = "MOTTARIO_TODAY";

// The longest phrase file path a record holds; a run over a longer one keeps no record.
inline constexpr std::size_t kLongestRecordedPath = 4096;

// A date written "YYYY-MM-DD" that the calendar has (years 1 to 9999, leap days where the
// Gregorian calendar has them); nothing for any other text.
std::optional<platform::CalendarDate> ParseCalendarDate(std::string_view text);

// Whether the calendar has the date, as ParseCalendarDate reads it.
bool IsCalendarDate(const platform::CalendarDate& date);

// Today for the run: the date of MOTTARIO_TODAY when it holds one (any other value is not
// looked at), else the clock's local date; nothing when neither gives one.
std::optional<platform::CalendarDate> TodayOfRun(platform::Clock& clock,
                                                 platform::Process& process);

// What the record of a day holds: the day, the phrase file its saying came from (the absolute
// path, and the size and the date and time the run knew it by) and the saying's number there.
struct DailyRecord {
  platform::CalendarDate date;
  std::string phraseFile;
  std::int32_t fileSize = 0;
  std::uint32_t fileStamp = 0;
  std::int32_t phrase = 0;
  friend bool operator==(const DailyRecord&, const DailyRecord&) = default;
};

// The record's bytes, all numbers little-endian: "MDAY"; the year in 2 bytes, the month and the
// day in 1 each; the phrase, the file size, the file's packed date and time and the path's length
// in 4 each; the path. Nothing for a record that cannot be kept so (a path longer than
// kLongestRecordedPath, a date the calendar lacks, a phrase number below 1).
std::optional<std::vector<std::uint8_t>> EncodeDailyRecord(const DailyRecord& record);

// The record held by bytes of any length and contents: nothing unless they are exactly one
// record, as EncodeDailyRecord writes them.
std::optional<DailyRecord> DecodeDailyRecord(std::span<const std::uint8_t> bytes);

// Where the record of a run over these phrase files (absolute paths) is kept:
// "<state home>/mottario/daily-<hash>.day", the hash taken over the set of paths, so that the
// order they come in and repeats do not count and each set of files keeps a day's saying of
// its own.
std::string DailyRecordName(std::span<const std::string> phraseFiles, std::string_view stateHome);

// The record kept under name, read whatever the file holds (no more than a record's largest
// size is read); nothing when there is none or it is damaged. Leaves the pending error as it
// was.
std::optional<DailyRecord> ReadDailyRecord(platform::FileHandles& files, std::string_view name);

// Puts the record in place in one step (a killed run leaves the old record or the new one),
// making its directory (mode 0700) where it is missing; false, with nothing reported, when it
// cannot be kept. Leaves the pending error as it was.
bool WriteDailyRecord(platform::Files& files, std::string_view name, const DailyRecord& record);

// A run asked for the day's saying.
struct DailyRun {
  platform::CalendarDate today;
  std::vector<std::string> phraseFiles;  // absolute paths, in the order handed over
  std::string recordName;
};

// The day's run over phrase files named as found (relative to the current directory or
// absolute). Nothing when no day's saying can be kept: no date, no state home, or no current
// directory to place a relative name in; the run then draws as any run does.
std::optional<DailyRun> StartDailyRun(platform::Clock& clock, platform::Process& process,
                                      std::span<const std::string> phraseFiles);

// What a run knows of one of its phrase files, brought into step with the file.
struct DailyPhraseFile {
  std::string_view path;  // absolute, as in DailyRun
  std::int32_t size = 0;
  std::uint32_t stamp = 0;
  std::int32_t phraseCount = 0;
};

// The run's record, when it is one of today's; nothing otherwise (none, damaged, another day's).
// Where something not of the run's own lies under the record's name (a folder, a symbolic
// link), the record is kept, and read, under a name beside it that ends in "-2.day".
std::optional<DailyRecord> TodaysRecord(const DailyRun& run, platform::Files& files);

// The saying the record names in this phrase file, when it came from there, the file is as it
// was when the record was made (the same size, date and time) and still has that saying; 0
// otherwise: the day's saying is then drawn anew.
std::int32_t RecordedPhraseIn(const DailyRecord& record, const DailyPhraseFile& file);

// Keeps the phrase just drawn from this file as the day's saying of the run.
void KeepDailyPhrase(const DailyRun& run, platform::Files& files, const DailyPhraseFile& file,
                     std::int32_t phrase);

}  // namespace mottario::app
