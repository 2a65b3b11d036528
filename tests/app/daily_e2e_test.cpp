// --daily run end to end in temporary directories, the days given through MOTTARIO_TODAY:
// one saying all day, a new one the next day, the no-repeat cycle kept whole, and the record
// of the day damaged, outdated or impossible to keep.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/daily.h"
#include "app/phrase_files.h"
#include "platform/posix_files.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"
#include "platform_testing/unprivileged.h"

namespace mottario::testing {
namespace {

namespace fs = std::filesystem;

// n one-line sayings, each telling its number and its file's label.
std::string Sayings(const std::string& label, int n) {
  std::string text;
  for (int k = 1; k <= n; ++k)
    text += "Detto " + std::to_string(k) + " di " + label + " (Autore)\r\n";
  return text;
}

std::uint32_t Field(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;)
    value = (value << 8) | static_cast<std::uint8_t>(bytes.at(at + i));
  return value;
}

class DailyEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.Path() / "work");
    env = {{"PATH", "/usr/bin:/bin"},
           {"HOME", dir.File("home")},
           {"XDG_DATA_HOME", dir.File("no-data")},
           {"XDG_DATA_DIRS", dir.File("no-data")},
           {"XDG_STATE_HOME", dir.File("state")}};
  }

  // One run in the work folder on the day given ("YYYY-MM-DD"); its output.
  std::string Run(const std::string& day,
                  std::vector<std::string> args = {"--daily", "frasi.mot"}) {
    // The environment is the fixture's whole: some tests take HOME or XDG_STATE_HOME away.
    RunRequest request = FolderRequest(
        {.folder = dir.File("work"),
         .args = std::move(args),
         .program = binary,
         .asAccount = account ? AsAccountCommand(*account) : std::vector<std::string>{}});
    request.env = env;
    request.env["MOTTARIO_TODAY"] = day;
    request.replaceEnv = true;
    const RunResult result = RunProgram(request);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_NE(result.out, "");
    return result.out;
  }

  // The marks the usage file holds.
  int Marks(const std::string& usageFile = "work/frasi.uso") const {
    const std::string bytes = dir.Read(usageFile);
    int marks = 0;
    for (std::size_t i = 16; i < bytes.size(); ++i)
      marks += std::popcount(static_cast<unsigned>(static_cast<std::uint8_t>(bytes[i])));
    return marks;
  }

  // The day's records kept in the state folder.
  std::vector<fs::path> Records() const {
    std::vector<fs::path> records;
    const fs::path folder = dir.Path() / "state/mottario";
    if (fs::is_directory(folder)) {
      for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("daily-"))
          records.push_back(entry.path());
      }
    }
    return records;
  }

  // The one record of the runs so far.
  fs::path TheRecord() const {
    const std::vector<fs::path> records = Records();
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? fs::path() : records.front();
  }

  std::optional<app::DailyRecord> ReadRecord(const fs::path& record) const {
    platform::PosixFiles files;
    return app::ReadDailyRecord(files, record.string());
  }

  TempDir dir;
  std::map<std::string, std::string> env;
  std::string binary = MottarioBinary();
  std::optional<Account> account;  // set: the runs are made by this unprivileged account
};

// Runs on one day show one saying and the usage file gains one mark; the next day shows
// another; back on an earlier day (the clock set back) the record of a later day is not
// today's, and a saying is drawn anew. For each kind of phrase file.
struct KindCase {
  const char* name;
  const char* file;
  const char* usage;
  std::string bytes;
};

class DailyKinds : public DailyEndToEnd, public ::testing::WithParamInterface<KindCase> {};

TEST_P(DailyKinds, OneSayingADay) {
  const KindCase& kind = GetParam();
  dir.Write(std::string("work/") + kind.file, kind.bytes);
  const std::vector<std::string> args = {"--daily", kind.file};
  const std::string first = Run("2026-12-22", args);
  for (int run = 0; run < 4; ++run)
    EXPECT_EQ(Run("2026-12-22", args), first);
  EXPECT_EQ(Marks(std::string("work/") + kind.usage), 1);

  const std::string second = Run("2026-12-23", args);
  EXPECT_NE(second, first);
  EXPECT_EQ(Run("2026-12-23", args), second);
  EXPECT_EQ(Marks(std::string("work/") + kind.usage), 2);

  const std::string third = Run("2026-12-22", args);
  EXPECT_NE(third, first);
  EXPECT_NE(third, second);
  EXPECT_EQ(Run("2026-12-22", args), third);
  EXPECT_EQ(Marks(std::string("work/") + kind.usage), 3);
  EXPECT_EQ(Records().size(), 1u);
}

std::string CookieSayings(int n) {
  std::string text;
  for (int k = 1; k <= n; ++k)
    text += "Biscotto numero " + std::to_string(k) + ".\n\t\t-- Autore\n%\n";
  return text;
}

std::vector<std::string> CompressedLines(int n) {
  std::vector<std::string> lines;
  for (int k = 1; k <= n; ++k)
    lines.push_back("Detto numero " + std::string(static_cast<std::size_t>(k), 'a') + " (Autore)");
  return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DailyKinds,
    ::testing::Values(KindCase{"Text", "frasi.mot", "frasi.uso", Sayings("frasi", 6)},
                      KindCase{"Compressed", "frasi.cmp", "frasi.uso",
                               CompressedPhraseFile(CompressedLines(6))},
                      KindCase{"Cookie", "biscotti", "biscotti.uso", CookieSayings(6)}),
    [](const auto& param) { return std::string(param.param.name); });

// N days of N sayings show them all, several runs a day, each day's first run marking one;
// the day after begins a new cycle. (A run after the cycle's last saying finds every saying
// marked and clears the marks, as any run does; it shows the day's saying and marks none.)
TEST_F(DailyEndToEnd, TheCycleStaysWholeOverTheDays) {
  constexpr int kSayings = 7;
  dir.Write("work/frasi.mot", Sayings("frasi", kSayings));
  // Across the end of a month and of a year.
  const std::vector<std::string> days = {"2026-12-28", "2026-12-29", "2026-12-30", "2026-12-31",
                                         "2027-01-01", "2027-01-02", "2027-01-03"};
  std::set<std::string> shown;
  for (const std::string& day : days) {
    const std::string saying = Run(day);
    shown.insert(saying);
    EXPECT_EQ(Marks(), static_cast<int>(shown.size())) << day;
    EXPECT_EQ(Run(day), saying) << day;
    EXPECT_EQ(Run(day), saying) << day;
  }
  EXPECT_EQ(shown.size(), static_cast<std::size_t>(kSayings));
  const std::string next = Run("2027-01-04");
  EXPECT_TRUE(shown.count(next));
  EXPECT_EQ(Marks(), 1);
  EXPECT_EQ(Run("2027-01-04"), next);
  EXPECT_EQ(Marks(), 1);
}

// Over a folder of several files: one saying all day, from whichever file it was drawn, with
// one mark in all; over the days, every saying of every file once before any comes again.
TEST_F(DailyEndToEnd, AFolderOfSeveralFilesKeepsOneSayingADay) {
  fs::create_directories(dir.Path() / "work/detti");
  dir.Write("work/detti/a.mot", Sayings("a", 2));
  dir.Write("work/detti/b.txt", Sayings("b", 1));
  dir.Write("work/detti/c.mot", Sayings("c", 3));
  const auto allMarks = [&] {
    return Marks("work/detti/a.uso") + Marks("work/detti/b.uso") + Marks("work/detti/c.uso");
  };
  std::set<std::string> shown;
  for (int day = 1; day <= 6; ++day) {
    const std::string date = "2027-02-0" + std::to_string(day);
    const std::string saying = Run(date, {"--daily", "detti"});
    EXPECT_TRUE(shown.insert(saying).second) << date << ": " << saying;
    for (int again = 0; again < 2; ++again)
      EXPECT_EQ(Run(date, {"--daily", "detti"}), saying) << date;
    EXPECT_EQ(allMarks(), day) << date;
  }
  EXPECT_EQ(Records().size(), 1u);
}

// Runs without --daily draw as ever, and leave the day's saying as it is.
TEST_F(DailyEndToEnd, PlainRunsBetweenKeepTheDaysSaying) {
  dir.Write("work/frasi.mot", Sayings("frasi", 5));
  const std::string daily = Run("2026-12-22");
  std::set<std::string> shown = {daily};
  for (int run = 0; run < 3; ++run)
    shown.insert(Run("2026-12-22", {"frasi.mot"}));
  EXPECT_EQ(shown.size(), 4u);
  EXPECT_EQ(Run("2026-12-22"), daily);
  EXPECT_EQ(Marks(), 4);
}

// One record per set of phrase files: the default file and another one each keep their
// saying of the day, whatever order the runs come in and however the file is named.
TEST_F(DailyEndToEnd, EachSetOfFilesKeepsItsOwnSaying) {
  dir.Write("work/MOTTARIO.MOT", Sayings("predefinito", 6));
  dir.Write("work/altre.mot", Sayings("altre", 6));
  const std::string byDefault = Run("2026-12-22", {"--daily"});
  const std::string other = Run("2026-12-22", {"--daily", "altre.mot"});
  EXPECT_NE(byDefault.find("di predefinito"), std::string::npos) << byDefault;
  EXPECT_NE(other.find("di altre"), std::string::npos) << other;
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Run("2026-12-22", {"--daily", "altre.mot"}), other);
    EXPECT_EQ(Run("2026-12-22", {"--daily"}), byDefault);
  }
  EXPECT_EQ(Run("2026-12-22", {"--daily", "MOTTARIO.MOT"}), byDefault);
  EXPECT_EQ(Run("2026-12-22", {"--daily", "./MOTTARIO.MOT"}), byDefault);
  EXPECT_EQ(Run("2026-12-22", {"--daily", dir.File("work/altre.mot")}), other);
  EXPECT_EQ(Records().size(), 2u);
  EXPECT_EQ(Marks("work/MOTTARIO.USO"), 1);
  EXPECT_EQ(Marks("work/altre.uso"), 1);
}

// The record holds the day, the phrase file as found and the saying's number.
TEST_F(DailyEndToEnd, TheRecordNamesTheDayTheFileAndTheSaying) {
  dir.Write("work/frasi.mot", Sayings("frasi", 9));
  const std::string saying = Run("2027-02-03");
  const std::optional<app::DailyRecord> record = ReadRecord(TheRecord());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->date, (platform::CalendarDate{2027, 2, 3}));
  EXPECT_EQ(record->phraseFile, dir.File("work/frasi.mot"));
  EXPECT_EQ(saying, "Detto " + std::to_string(record->phrase) + " di frasi (Autore)\n");
  EXPECT_EQ(static_cast<std::uint32_t>(record->fileSize), Field(dir.Read("work/frasi.uso"), 4));
  EXPECT_EQ(record->fileStamp, Field(dir.Read("work/frasi.uso"), 8));
  EXPECT_EQ(fs::status(TheRecord().parent_path()).permissions(), fs::perms::owner_all);
}

// A record that is no record of this run: the day's saying is drawn anew (so another one,
// the first being marked), the record rewritten, and then kept to.
struct DamageCase {
  const char* name;
  std::string bytes;
};

class DamagedRecord : public DailyEndToEnd, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedRecord, IsDrawnAnewAndRewritten) {
  dir.Write("work/frasi.mot", Sayings("frasi", 6));
  const std::string first = Run("2026-12-22");
  const fs::path record = TheRecord();
  const std::string good = ReadBytes(record);
  std::string bytes = GetParam().bytes;
  if (bytes == "cut")
    bytes = good.substr(0, good.size() - 1);
  if (bytes == "longer")
    bytes = good + "x";
  WriteBytes(record, bytes);
  const std::string second = Run("2026-12-22");
  EXPECT_NE(second, first);
  EXPECT_EQ(Marks(), 2);
  const std::optional<app::DailyRecord> rewritten = ReadRecord(record);
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(second, "Detto " + std::to_string(rewritten->phrase) + " di frasi (Autore)\n");
  EXPECT_EQ(Run("2026-12-22"), second);
  EXPECT_EQ(Marks(), 2);
}

std::string Garbage(std::size_t n) {
  std::string bytes;
  std::uint32_t state = 2463534242u;
  for (std::size_t i = 0; i < n; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes += static_cast<char>(state & 0xFF);
  }
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedRecord,
                         ::testing::Values(DamageCase{"Empty", ""}, DamageCase{"CutShort", "cut"},
                                           DamageCase{"OneByteMore", "longer"},
                                           DamageCase{"Garbage", Garbage(200)},
                                           DamageCase{"GarbageAfterTheMagic", "MDAY" + Garbage(60)},
                                           DamageCase{"AMegabyte", Garbage(1 << 20)},
                                           DamageCase{"Text", "2026-12-22 1 frasi.mot\n"}),
                         [](const auto& param) { return std::string(param.param.name); });

// The phrase file changed since the day's saying was drawn (more sayings, the same size with
// a new date, fewer sayings): the record is not kept to. The first day's mark stays where its
// saying is still in the file, and goes with it where every saying is new.
TEST_F(DailyEndToEnd, AChangedPhraseFileDrawsTheDayAnew) {
  struct Change {
    const char* name;
    std::string text;  // the phrase file's new text
    int touch;         // seconds added to its date of last change
    int marks;         // the marks after the second day's draw
  };
  const Change changes[] = {
      {"OneMore", Sayings("frasi", 7), 0, 2},
      {"Touched", Sayings("frasi", 6), 10, 2},
      {"SameSizeOtherText", Sayings("FRASI", 6), 10, 1},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    fs::remove_all(dir.Path() / "work");
    fs::remove_all(dir.Path() / "state");
    fs::create_directories(dir.Path() / "work");
    dir.Write("work/frasi.mot", Sayings("frasi", 6));
    const std::string first = Run("2026-12-22");
    dir.Write("work/frasi.mot", change.text);
    struct stat info {};
    ASSERT_EQ(stat(dir.File("work/frasi.mot").c_str(), &info), 0);
    const utimbuf times{info.st_atime, info.st_mtime + change.touch};
    ASSERT_EQ(utime(dir.File("work/frasi.mot").c_str(), &times), 0);
    const std::string second = Run("2026-12-22");
    EXPECT_NE(second, first);
    EXPECT_EQ(Marks(), change.marks);
    EXPECT_EQ(Run("2026-12-22"), second);
  }
}

// The index damaged after the day's saying was drawn: the phrases are counted again and the
// same saying is shown, with no new mark.
TEST_F(DailyEndToEnd, ADamagedIndexStillShowsTheDaysSaying) {
  dir.Write("work/frasi.mot", Sayings("frasi", 6));
  const std::string first = Run("2026-12-22");
  const std::string index = dir.Read("work/frasi.uss");
  for (const std::string& damaged : {std::string(index.size(), '\x07'), index.substr(0, 5),
                                     std::string(index.rbegin(), index.rend())}) {
    dir.Write("work/frasi.uss", damaged);
    EXPECT_EQ(Run("2026-12-22"), first);
    EXPECT_EQ(Marks(), 1);
    EXPECT_EQ(dir.Read("work/frasi.uss"), index);
  }
  // The day's saying's own entry one byte off its start.
  const std::optional<app::DailyRecord> record = ReadRecord(TheRecord());
  ASSERT_TRUE(record);
  std::string offEntry = index;
  offEntry.at(static_cast<std::size_t>(record->phrase - 1) * 4) += 1;
  dir.Write("work/frasi.uss", offEntry);
  EXPECT_EQ(Run("2026-12-22"), first);
  EXPECT_EQ(Marks(), 1);
  EXPECT_EQ(dir.Read("work/frasi.uss"), index);
}

// A record of today that names a saying past the phrase file's count, the file otherwise as
// the record says: the saying is drawn anew.
TEST_F(DailyEndToEnd, ARecordedSayingPastTheCountIsDrawnAnew) {
  dir.Write("work/frasi.mot", Sayings("frasi", 4));
  Run("2026-12-22");
  const fs::path name = TheRecord();
  std::optional<app::DailyRecord> record = ReadRecord(name);
  ASSERT_TRUE(record);
  record->phrase = 5;
  platform::PosixFiles files;
  ASSERT_TRUE(app::WriteDailyRecord(files, name.string(), *record));
  const std::string saying = Run("2026-12-22");
  EXPECT_EQ(Marks(), 2);
  record = ReadRecord(name);
  ASSERT_TRUE(record);
  EXPECT_LE(record->phrase, 4);
  EXPECT_EQ(saying, "Detto " + std::to_string(record->phrase) + " di frasi (Autore)\n");
}

// The reset forgets the day's saying with the marks: a new one is drawn and kept to.
TEST_F(DailyEndToEnd, ResetDrawsTheDayAnew) {
  dir.Write("work/frasi.mot", Sayings("frasi", 5));
  Run("2026-12-22");
  Run("2026-12-22", {"frasi.mot"});
  const std::string reset = Run("2026-12-22", {"--daily", "/R", "frasi.mot"});
  EXPECT_EQ(Marks(), 1);
  const std::optional<app::DailyRecord> record = ReadRecord(TheRecord());
  ASSERT_TRUE(record);
  EXPECT_EQ(reset, "Detto " + std::to_string(record->phrase) + " di frasi (Autore)\n");
  EXPECT_EQ(Run("2026-12-22"), reset);
}

// Where no record can be kept (the state home is a file, or none is known) every run still
// shows a saying: each draws one, as runs without --daily do.
TEST_F(DailyEndToEnd, WithoutARecordEveryRunDraws) {
  dir.Write("work/frasi.mot", Sayings("frasi", 4));
  dir.Write("state", "not a folder");
  std::set<std::string> shown;
  for (int run = 0; run < 2; ++run)
    shown.insert(Run("2026-12-22"));
  env.erase("XDG_STATE_HOME");
  env.erase("HOME");
  for (int run = 0; run < 2; ++run)
    shown.insert(Run("2026-12-22"));
  EXPECT_EQ(shown.size(), 4u);
  EXPECT_EQ(Marks(), 4);
  EXPECT_EQ(dir.Read("state"), "not a folder");
}

// A folder, a symbolic link or a hard-linked file in the record's place is left alone: the
// record is kept beside it, and the day keeps one saying with one mark.
TEST_F(DailyEndToEnd, ARecordReplacedByAFolderOrALinkStillKeepsOneSayingADay) {
  enum class Kind { Folder, Link, HardLink };
  struct Case {
    const char* name;
    Kind kind;
    const char* day;
  };
  const Case cases[] = {{"folder", Kind::Folder, "2026-12-22"},
                        {"link", Kind::Link, "2026-12-23"},
                        {"hard link", Kind::HardLink, "2026-12-24"}};
  dir.Write("work/frasi.mot", Sayings("frasi", 6));
  dir.Write("elsewhere", "a file the link points at");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run(c.day);
    const fs::path record = TheRecord();
    fs::remove(record);
    if (c.kind == Kind::Folder)
      fs::create_directory(record);
    else if (c.kind == Kind::Link)
      fs::create_symlink(dir.File("elsewhere"), record);
    else
      fs::create_hard_link(dir.File("elsewhere"), record);
    const int marks = Marks();
    const std::string daily = Run(c.day);
    for (int run = 0; run < 3; ++run)
      EXPECT_EQ(Run(c.day), daily);
    EXPECT_EQ(Marks(), marks + 1);
    EXPECT_TRUE(c.kind == Kind::Folder ? fs::is_directory(record)
                : c.kind == Kind::Link ? fs::is_symlink(record)
                                       : fs::hard_link_count(record) == 2u);
    EXPECT_EQ(dir.Read("elsewhere"), "a file the link points at");
    fs::remove_all(dir.Path() / "state/mottario");
  }
}

// A malformed MOTTARIO_TODAY is not a date: the clock's own is taken, and runs of that day
// (the same one twice, unless midnight passes between them) keep one saying.
TEST_F(DailyEndToEnd, AMalformedDateIsTheClocksDay) {
  dir.Write("work/frasi.mot", Sayings("frasi", 6));
  const std::string first = Run("domani");
  const std::optional<app::DailyRecord> record = ReadRecord(TheRecord());
  ASSERT_TRUE(record);
  const std::string again = Run("2026-02-30");
  const std::optional<app::DailyRecord> after = ReadRecord(TheRecord());
  ASSERT_TRUE(after);
  if (after->date == record->date) {
    EXPECT_EQ(again, first);
    EXPECT_EQ(Marks(), 1);
  }
  const std::string named =
      Run(std::to_string(after->date.year) + "-" + (after->date.month < 10 ? "0" : "") +
          std::to_string(after->date.month) + "-" + (after->date.day < 10 ? "0" : "") +
          std::to_string(after->date.day));
  EXPECT_EQ(named, again);
}

// Runs by an unprivileged account, for whom the folders' permissions bind.
class DailyAsUser : public DailyEndToEnd {
 protected:
  void SetUp() override {
    DailyEndToEnd::SetUp();
    account = UnprivilegedAccount();
    ASSERT_TRUE(account) << "no unprivileged account to run the program as";
    fs::permissions(dir.Path(), kOpenFolder);
    fs::create_directories(dir.Path() / "bin");
    binary = dir.File("bin/mottario");
    fs::copy_file(MottarioBinary(), binary);
    fs::permissions(binary, kOpenFolder);
    fs::create_directories(dir.Path() / "home");
    ASSERT_TRUE(GiveToAccount(dir.Path() / "home", *account));
    ASSERT_TRUE(GiveToAccount(dir.Path() / "work", *account));
    env["XDG_STATE_HOME"] = dir.File("home/state");
  }

  static constexpr fs::perms kReadOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec |
                                               fs::perms::group_read | fs::perms::group_exec |
                                               fs::perms::others_read | fs::perms::others_exec;
  static constexpr fs::perms kOpenFolder = kReadOnlyFolder | fs::perms::owner_write;
};

// A phrase file in a folder the user may not write: the marks and the day's record are kept
// in the state folder, and nothing appears beside the phrase file.
TEST_F(DailyAsUser, AReadOnlyFolderKeepsItsDayInTheStateFolder) {
  fs::create_directories(dir.Path() / "sola");
  dir.Write("sola/frasi.mot", Sayings("sola", 5));
  fs::permissions(dir.Path() / "sola", kReadOnlyFolder);
  const std::vector<std::string> args = {"--daily", dir.File("sola/frasi.mot")};
  const std::string first = Run("2026-12-22", args);
  EXPECT_EQ(Run("2026-12-22", args), first);
  const std::string second = Run("2026-12-23", args);
  EXPECT_NE(second, first);
  EXPECT_EQ(Run("2026-12-23", args), second);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path() / "sola"), fs::directory_iterator()),
            1);
  const fs::path state = dir.Path() / "home/state/mottario";
  std::set<std::string> kinds;
  for (const auto& entry : fs::directory_iterator(state))
    kinds.insert(entry.path().extension().string());
  EXPECT_EQ(kinds, (std::set<std::string>{".uso", ".uss", ".ump", ".day"}));
  EXPECT_EQ(fs::status(state).permissions(), fs::perms::owner_all);
}

// A state home the user may not write: no record can be kept, and each run draws a saying of
// its own, as without --daily.
TEST_F(DailyAsUser, AStateHomeTheUserMayNotWriteLeavesEachRunToDraw) {
  dir.Write("work/frasi.mot", Sayings("frasi", 4));
  ASSERT_TRUE(GiveToAccount(dir.Path() / "work", *account));
  fs::create_directories(dir.Path() / "chiusa");
  fs::permissions(dir.Path() / "chiusa", kReadOnlyFolder);
  env["XDG_STATE_HOME"] = dir.File("chiusa");
  std::set<std::string> shown;
  for (int run = 0; run < 4; ++run)
    shown.insert(Run("2026-12-22"));
  EXPECT_EQ(shown.size(), 4u);
  EXPECT_EQ(Marks(), 4);
  EXPECT_TRUE(fs::is_empty(dir.Path() / "chiusa"));
}

}  // namespace
}  // namespace mottario::testing
