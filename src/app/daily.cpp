/*
 * Lets runs of one calendar day show the same saying by way of a small record file. StartDailyRun
 * settles the date, the absolute paths and the record's name; TodaysRecord then reads the record
 * and drops another day's, and RecordedPhraseIn checks it against the phrase file as it now is.
 * When nothing fits, the caller draws and hands the result to KeepDailyPhrase, which replaces the
 * record. Nothing is held in memory between these calls but the DailyRun, and reading and writing
 * must agree on the byte layout and on the name RecordNameInUse picks.
 */
#include "app/daily.h"

#include <algorithm>
#include <array>

#include "app/file_names.h"
#include "platform/little_endian.h"

namespace mottario::app {
namespace {

using platform::CalendarDate;
using platform::Files;

constexpr std::array<std::uint8_t, 4> kRecordMagic = {'M', 'D', 'A', 'Y'};
// Four bytes of magic, four of date and four fields of 4 bytes at 8, 12, 16 and 20 make 24; the
// path starts right behind them.
constexpr std::size_t kRecordHeaderSize = 24;
constexpr std::size_t kLargestRecord = kRecordHeaderSize + kLongestRecordedPath;

// 2024 and 2000 are leap years, 1900 is not.
bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table unchecked.
int DaysInMonth(int year, int month) {
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year))
    return 29;
  return kDays[static_cast<std::size_t>(month - 1)];
}

// The decimal number of a run of digits, nothing when a character is not one.
std::optional<int> Digits(std::string_view text) {
  // Empty text gives 0, and overflow is not looked for: callers pass two or four digits, so the
  // value stays at or below 9999.
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The caller makes sure that four bytes lie at the offset; the fixed-size span is built from a
// bare pointer.
std::uint32_t Field(std::span<const std::uint8_t> bytes, std::size_t at) {
  return platform::LoadLE32(std::span<const std::uint8_t, 4>(bytes.data() + at, 4));
}

void PutField(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
  platform::StoreLE32(std::span<std::uint8_t, 4>(bytes.data() + at, 4), value);
}

}  // namespace

bool IsCalendarDate(const CalendarDate& date) {
  // The month is tested before DaysInMonth is called, which relies on it. The upper year also
  // keeps the year within the record's two bytes.
  return date.year >= 1 && date.year <= 9999 && date.month >= 1 && date.month <= 12 &&
         date.day >= 1 && date.day <= DaysInMonth(date.year, date.month);
}

std::optional<CalendarDate> ParseCalendarDate(std::string_view text) {
  // The length comes first: it keeps the dash tests and the substr calls below within the text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-')
    return std::nullopt;
  const std::optional<int> year = Digits(text.substr(0, 4));
  const std::optional<int> month = Digits(text.substr(5, 2));
  const std::optional<int> day = Digits(text.substr(8, 2));
  if (!year || !month || !day)
    return std::nullopt;
  const CalendarDate date{*year, *month, *day};
  if (!IsCalendarDate(date))
    return std::nullopt;
  return date;
}

std::optional<CalendarDate> TodayOfRun(platform::Clock& clock, platform::Process& process) {
  if (const std::optional<CalendarDate> given =
          ParseCalendarDate(process.Environment(kTodayVariable)))
    return given;
  const std::optional<CalendarDate> today = clock.Today();
  // The clock's date is held to the same bounds as a given one, since EncodeDailyRecord refuses
  // any other.
  if (today && !IsCalendarDate(*today))
    return std::nullopt;
  return today;
}

std::optional<std::vector<std::uint8_t>> EncodeDailyRecord(const DailyRecord& record) {
  // The path's limit here is the one DecodeDailyRecord applies through kLargestRecord, so a record
  // written is never too long to be read back.
  if (record.phraseFile.size() > kLongestRecordedPath || !IsCalendarDate(record.date) ||
      record.phrase < 1)
    return std::nullopt;
  std::vector<std::uint8_t> bytes(kRecordHeaderSize + record.phraseFile.size());
  std::copy(kRecordMagic.begin(), kRecordMagic.end(), bytes.begin());
  const auto year = static_cast<std::uint32_t>(record.date.year);
  // Low byte first: 2024 is 0x07E8, stored as E8 07, and decoding gives 232 + 7 * 256 = 2024.
  bytes[4] = static_cast<std::uint8_t>(year & 0xFF);
  bytes[5] = static_cast<std::uint8_t>(year >> 8);
  bytes[6] = static_cast<std::uint8_t>(record.date.month);
  bytes[7] = static_cast<std::uint8_t>(record.date.day);
  PutField(bytes, 8, static_cast<std::uint32_t>(record.phrase));
  PutField(bytes, 12, static_cast<std::uint32_t>(record.fileSize));
  PutField(bytes, 16, record.fileStamp);
  PutField(bytes, 20, static_cast<std::uint32_t>(record.phraseFile.size()));
  std::copy(record.phraseFile.begin(), record.phraseFile.end(),
            bytes.begin() + static_cast<std::ptrdiff_t>(kRecordHeaderSize));
  return bytes;
}

std::optional<DailyRecord> DecodeDailyRecord(std::span<const std::uint8_t> bytes) {
  // The size test must come first, as the magic comparison and every fixed offset below count on a
  // whole header.
  if (bytes.size() < kRecordHeaderSize || bytes.size() > kLargestRecord ||
      !std::equal(kRecordMagic.begin(), kRecordMagic.end(), bytes.begin()))
    return std::nullopt;
  // The length is compared with what is there, never used to reach past it.
  if (Field(bytes, 20) != bytes.size() - kRecordHeaderSize)
    return std::nullopt;
  DailyRecord record;
  record.date = {bytes[4] | (bytes[5] << 8), bytes[6], bytes[7]};
  // A stored value above the signed range turns negative here and is refused by the check at the
  // end.
  record.phrase = static_cast<std::int32_t>(Field(bytes, 8));
  record.fileSize = static_cast<std::int32_t>(Field(bytes, 12));
  record.fileStamp = Field(bytes, 16);
  const auto path = bytes.subspan(kRecordHeaderSize);
  record.phraseFile.assign(path.begin(), path.end());
  if (!IsCalendarDate(record.date) || record.phrase < 1 || record.fileSize < 0)
    return std::nullopt;
  return record;
}

std::string DailyRecordName(std::span<const std::string> phraseFiles, std::string_view stateHome) {
  // Works on a copy, so the run's own list keeps its order. Sorting puts repeats side by side,
  // which unique needs: /b, /a, /b becomes /a, /b.
  std::vector<std::string> paths(phraseFiles.begin(), phraseFiles.end());
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  // No path holds a NUL byte, so the joined text tells the set apart from any other.
  std::string joined;
  for (const std::string& path : paths) {
    joined += path;
    joined += '\0';
  }
  return AbsolutePath("/", std::string(stateHome) + "/mottario") + "/daily-" + HashDigits(joined) +
         ".day";
}

std::optional<DailyRecord> ReadDailyRecord(platform::FileHandles& files, std::string_view name) {
  const platform::ErrorScope scope(files);
  const Files::Handle handle = files.Open(name, platform::OpenMode::Read);
  if (handle == Files::kNoHandle)
    return std::nullopt;
  // One byte beyond the largest record tells a longer file, which is no record.
  // A shorter file's read leaves an error that the scope drops.
  std::array<std::uint8_t, kLargestRecord + 1> buffer{};
  const std::size_t total = files.ReadRecord(handle, buffer);
  files.Close(handle);
  return DecodeDailyRecord(std::span<const std::uint8_t>(buffer).first(total));
}

bool WriteDailyRecord(Files& files, std::string_view name, const DailyRecord& record) {
  // Encoded before the disk is touched, so a record that cannot be kept makes no directory and no
  // file.
  const std::optional<std::vector<std::uint8_t>> bytes = EncodeDailyRecord(record);
  if (!bytes)
    return false;
  const platform::ErrorScope scope(files);
  files.CreateDirectories(SplitFileName(name).directory);
  const Files::Handle handle = files.CreateReplacement(name);
  if (handle == Files::kNoHandle)
    return false;
  // The commit is reached only after a full write; a short one leaves the old record in place. The
  // handle is closed after either outcome.
  const bool written =
      files.Write(handle, *bytes) == bytes->size() && files.CommitReplacement(handle, name);
  files.Close(handle);
  return written;
}

std::optional<DailyRun> StartDailyRun(platform::Clock& clock, platform::Process& process,
                                      std::span<const std::string> phraseFiles) {
  const std::optional<CalendarDate> today = TodayOfRun(clock, process);
  const std::string stateHome =
      StateHome(process.Environment("XDG_STATE_HOME"), process.Environment("HOME"));
  if (!today || stateHome.empty())
    return std::nullopt;
  DailyRun run;
  run.today = *today;
  const std::string currentDirectory = process.CurrentDirectory();
  // One path for each name, in the same order: the draw uses a file's position in its collection
  // as the index into this list.
  for (const std::string& name : phraseFiles) {
    // One name that cannot be placed ends the whole day's run, since the record's name is hashed
    // over all the paths.
    if (!name.starts_with('/') && currentDirectory.empty())
      return std::nullopt;
    run.phraseFiles.push_back(AbsolutePath(currentDirectory, name));
  }
  run.recordName = DailyRecordName(run.phraseFiles, stateHome);
  return run;
}

namespace {

// The name the day's record is kept under: the run's own, unless something not of the run's
// own lies there (a folder, a symbolic link, another user's file), which is passed over for a
// name beside it, so that the day still keeps one saying.
std::string RecordNameInUse(const DailyRun& run, platform::FileNames& names) {
  if (names.OwnFileStatusAsWritten(run.recordName) != platform::OwnFile::Unusable)
    return run.recordName;
  constexpr std::string_view kExtension = ".day";
  // Counts on the name ending in the extension, as DailyRecordName makes it: daily-X.day becomes
  // daily-X-2.day.
  const std::string_view name = run.recordName;
  return std::string(name.substr(0, name.size() - kExtension.size())) + "-2" +
         std::string(kExtension);
}

}  // namespace

std::optional<DailyRecord> TodaysRecord(const DailyRun& run, platform::Files& files) {
  std::optional<DailyRecord> record = ReadDailyRecord(files, RecordNameInUse(run, files));
  if (!record || record->date != run.today)
    return std::nullopt;
  return record;
}

std::int32_t RecordedPhraseIn(const DailyRecord& record, const DailyPhraseFile& file) {
  // Phrase numbers start at 1, so 0 is free to mean no match. A record of phrase 12 is refused
  // when the file now has 10.
  if (record.phraseFile != file.path || record.fileSize != file.size ||
      record.fileStamp != file.stamp || record.phrase > file.phraseCount)
    return 0;
  return record.phrase;
}

void KeepDailyPhrase(const DailyRun& run, Files& files, const DailyPhraseFile& file,
                     std::int32_t phrase) {
  const DailyRecord record{run.today, std::string(file.path), file.size, file.stamp, phrase};
  // The result is dropped: the saying is already out when the draw calls this, and a later run
  // without a fitting record draws anew.
  WriteDailyRecord(files, RecordNameInUse(run, files), record);
}

}  // namespace mottario::app
