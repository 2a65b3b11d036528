// Several runs of the binary on one phrase file at the same time, runs killed at any moment,
// and a test-mode session open while normal runs happen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "concurrency/child_runs.h"
#include "platform/posix_files.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

std::uint32_t LoadLE32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

void StoreLE32(std::string& into, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    into += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A phrase file of one-line sayings with CR LF line ends, and what the program makes of it.
struct PhraseFile {
  std::string text;
  std::vector<std::string> sayings;
  std::string index;  // the exact index file

  explicit PhraseFile(int count, const std::string& words = "") {
    for (int n = 1; n <= count; ++n) {
      StoreLE32(index, static_cast<std::uint32_t>(text.size()));
      sayings.push_back("Detto numero " + std::to_string(n) + words + ". (Autore " +
                        std::to_string(n) + ")");
      text += sayings.back() + "\r\n";
    }
  }
  int Count() const { return static_cast<int>(sayings.size()); }
};

std::uint32_t StampOf(const std::string& path) {
  platform::PosixFiles files;
  const auto handle = files.Open(path, platform::OpenMode::Read);
  const auto stamp = files.GetStamp(handle);
  files.Close(handle);
  return stamp.value_or(0);
}

// The usage file of a table in step with the phrase file, with the marks given.
std::string UsageFileOf(const PhraseFile& phrases, std::uint32_t stamp, const std::string& bits) {
  std::string bytes;
  StoreLE32(bytes, static_cast<std::uint32_t>(phrases.Count()));
  StoreLE32(bytes, static_cast<std::uint32_t>(phrases.text.size()));
  StoreLE32(bytes, stamp);
  StoreLE32(bytes, static_cast<std::uint32_t>(bits.size()));
  return bytes + bits;
}

// A usage file as any run must leave it: whole, its length 16 + byteCount.
::testing::AssertionResult WholeUsageFile(const std::string& bytes) {
  if (bytes.size() < 16)
    return ::testing::AssertionFailure() << "only " << bytes.size() << " bytes";
  const std::uint32_t byteCount = LoadLE32(bytes, 12);
  if (bytes.size() != 16 + byteCount)
    return ::testing::AssertionFailure()
           << bytes.size() << " bytes for a byteCount of " << byteCount;
  return ::testing::AssertionSuccess();
}

std::size_t CountMarks(const std::string& usage) {
  std::size_t marks = 0;
  for (std::size_t i = 16; i < usage.size(); ++i)
    marks += static_cast<std::size_t>(std::popcount(static_cast<std::uint8_t>(usage[i])));
  return marks;
}

// The saying a run wrote, when its output is exactly one whole saying of the file.
std::optional<std::string> ShownSaying(const PhraseFile& phrases, const std::string& out) {
  if (out.size() < 2 || out.back() != '\n')
    return std::nullopt;
  const std::string row = out.substr(0, out.size() - 1);
  for (const std::string& saying : phrases.sayings) {
    if (row == saying)
      return row;
  }
  return std::nullopt;
}

// The status change time of a file, 0 when there is none: any write of it moves this time,
// in place or by a new file put in its place.
std::chrono::nanoseconds StatusChangeTime(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0)
    return std::chrono::nanoseconds(0);
  return std::chrono::seconds(st.st_ctim.tv_sec) + std::chrono::nanoseconds(st.st_ctim.tv_nsec);
}

// A test-mode session on F.MOT, its output into the file "session", its input kept open.
// Started once the usage file is in place, it writes its table before it lets go of the lock
// to wait for keys; tableWritten tells whether that write was seen within 10 seconds.
struct Session {
  ChildRun run;
  bool tableWritten = false;
};

Session StartSession(const TempDir& dir) {
  const std::string usage = dir.File("F.USO");
  // The system's clock for file times moves by ticks of a few milliseconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto before = StatusChangeTime(usage);
  Session session;
  session.run =
      StartMottario(dir.Path().string(), {"/T", "F.MOT"}, dir.File("session"), /*keepInput=*/true);
  if (session.run.pid <= 0)
    return session;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (StatusChangeTime(usage) == before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  session.tableWritten = StatusChangeTime(usage) != before;
  return session;
}

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

RunResult RunOnce(const TempDir& dir, std::vector<std::string> args) {
  return RunInFolder({.folder = dir.Path().string(), .args = std::move(args)});
}

TEST(ConcurrentRuns, SixteenAtOnceOnAFreshFileShowSixteenSayings) {
  const PhraseFile phrases(16);
  const std::set<std::string> files = {"F.MOT", "F.USO", "F.USS"};
  for (int round = 1; round <= 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    dir.Write("F.MOT", phrases.text);
    std::vector<ChildRun> runs;
    for (int i = 0; i < 16; ++i)
      runs.push_back(
          StartMottario(dir.Path().string(), {"F.MOT"}, dir.File("out" + std::to_string(i))));
    std::set<std::string> shown;
    for (int i = 0; i < 16; ++i) {
      const ChildEnd end = WaitForChild(runs[static_cast<std::size_t>(i)]);
      EXPECT_EQ(end.exitCode, 0) << "run " << i << ", signal " << end.signal;
      const std::string out = dir.Read("out" + std::to_string(i));
      const std::optional<std::string> saying = ShownSaying(phrases, out);
      EXPECT_TRUE(saying) << "run " << i << " wrote \"" << out << "\"";
      if (saying)
        shown.insert(*saying);
      std::filesystem::remove(dir.File("out" + std::to_string(i)));
    }
    EXPECT_EQ(shown.size(), 16u);
    EXPECT_EQ(dir.Read("F.USO"), UsageFileOf(phrases, StampOf(dir.File("F.MOT")), "\xFF\xFF"));
    EXPECT_EQ(dir.Read("F.USS"), phrases.index);
    EXPECT_EQ(DirectoryEntries(dir.Path().string()), files);
    if (::testing::Test::HasFailure())
      break;
  }
}

// Kills first runs (no usage or index file yet), rebuilding runs (the phrase file touched)
// and normal runs at random moments. Whatever moment it was, the files are the old ones or the
// new ones, never a part of either; the next run shows a whole saying, finds the table in step
// with the phrase file, and leaves no temporary file behind.
TEST(KilledRuns, LeaveWholeFilesAndNothingBehind) {
  const PhraseFile phrases(80000, " del grande mucchio di prova");
  ASSERT_GT(phrases.text.size(), 5'000'000u);
  TempDir dir;
  dir.Write("F.MOT", phrases.text);
  const std::string phrasePath = dir.File("F.MOT");
  const std::set<std::string> files = {"F.MOT", "F.USO", "F.USS"};

  // How long each kind of run takes here, so that the kills fall within them.
  const auto timed = [&] {
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = RunOnce(dir, {"F.MOT"});
    EXPECT_EQ(result.exitCode, 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  };
  // The kills fall within a run's span: each kind's span shrinks when a run ended before its
  // kill, so a machine whose load falls after the spans were taken still kills enough runs.
  std::chrono::microseconds spans[2] = {timed(), timed()};

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  int kills = 0;
  int leftoversRightAfter = 0;
  for (int attempt = 0; kills < 60 && attempt < 400; ++attempt) {
    const int kind = attempt % 3;
    if (kind == 0) {
      std::filesystem::remove(dir.File("F.USO"));
      std::filesystem::remove(dir.File("F.USS"));
    } else if (kind == 1) {
      std::filesystem::last_write_time(
          phrasePath, std::filesystem::last_write_time(phrasePath) + std::chrono::seconds(2));
    }
    std::chrono::microseconds& span = spans[kind == 2 ? 1 : 0];
    const auto delay = std::chrono::microseconds(
        std::uniform_int_distribution<std::int64_t>(0, span.count() + 500)(random));

    ChildRun run = StartMottario(dir.Path().string(), {"F.MOT"});
    std::this_thread::sleep_for(delay);
    kill(run.pid, SIGKILL);
    const ChildEnd end = WaitForChild(run);
    if (end.signal == SIGKILL)
      ++kills;
    else
      span = span * 3 / 4;
    SCOPED_TRACE("attempt " + std::to_string(attempt) + ", kind " + std::to_string(kind) +
                 ", killed after " + std::to_string(delay.count()) + " us");

    // As the kill left them: the text never changes, so an index file, old or new, is exact.
    if (dir.Exists("F.USO")) {
      ASSERT_TRUE(WholeUsageFile(dir.Read("F.USO")));
    }
    if (dir.Exists("F.USS")) {
      ASSERT_EQ(dir.Read("F.USS"), phrases.index) << "an index file is never seen in part";
    }
    if (DirectoryEntries(dir.Path().string()).size() > files.size())
      ++leftoversRightAfter;

    // The next run.
    const RunResult next = RunOnce(dir, {"F.MOT"});
    ASSERT_EQ(next.exitCode, 0);
    ASSERT_TRUE(ShownSaying(phrases, next.out)) << "shown: \"" << next.out << "\"";
    const std::string usage = dir.Read("F.USO");
    ASSERT_TRUE(WholeUsageFile(usage));
    ASSERT_EQ(usage.substr(0, 16),
              UsageFileOf(phrases, StampOf(phrasePath), std::string(10000, '\0')).substr(0, 16));
    ASSERT_EQ(dir.Read("F.USS"), phrases.index);
    ASSERT_EQ(DirectoryEntries(dir.Path().string()), files);
  }
  EXPECT_GE(kills, 50);
  RecordProperty("kills", kills);
  RecordProperty("leftoversRightAfterAKill", leftoversRightAfter);
}

// A replacement of the usage file that a run killed before committing it left behind goes at
// the next run's save, also when that save changes the usage file in place (as a normal run's
// does); the replacements of a process still running stay.
TEST(KilledRuns, AReplacementLeftBehindGoesAtTheNextChangeInPlace) {
  const PhraseFile phrases(16);
  TempDir dir;
  dir.Write("F.MOT", phrases.text);
  ASSERT_EQ(RunOnce(dir, {"F.MOT"}).exitCode, 0);
  const pid_t ended = fork();
  if (ended == 0)
    _exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string abandoned = ".F.USO." + std::to_string(ended) + "-0.tmp";
  const std::string ours = ".F.USO." + std::to_string(getpid()) + "-0.tmp";
  dir.Write(abandoned, "x");
  dir.Write(ours, "x");
  const std::string usageBefore = dir.Read("F.USO");
  const ino_t inode = InodeOf(dir.File("F.USO"));

  const RunResult next = RunOnce(dir, {"F.MOT"});
  ASSERT_EQ(next.exitCode, 0);
  ASSERT_TRUE(ShownSaying(phrases, next.out)) << "shown: \"" << next.out << "\"";
  EXPECT_NE(dir.Read("F.USO"), usageBefore) << "the run's mark is saved";
  EXPECT_EQ(InodeOf(dir.File("F.USO")), inode) << "changed in place, not replaced";
  EXPECT_EQ(DirectoryEntries(dir.Path().string()),
            (std::set<std::string>{"F.MOT", "F.USO", "F.USS", ours}));
}

// A test-mode session lets go of the lock while it waits for keys, so normal runs take their
// turns meanwhile, and its own save at the end keeps the marks they made.
TEST(TestModeSession, KeepsTheMarksOfRunsMadeWhileItWasOpen) {
  const PhraseFile phrases(16);
  TempDir dir;
  dir.Write("F.MOT", phrases.text);
  const RunResult first = RunOnce(dir, {"F.MOT"});
  ASSERT_EQ(first.exitCode, 0);
  std::set<std::string> shown = {first.out};
  Session started = StartSession(dir);
  ChildRun& session = started.run;
  ASSERT_GT(session.pid, 0);
  ASSERT_TRUE(started.tableWritten);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool free = false;
  while (!free && std::chrono::steady_clock::now() < deadline) {
    free = HeldLock(dir.File("F.MOT")).Held();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(free) << "the session holds no lock while it waits for keys";
  ASSERT_TRUE(StillRunning(session));

  for (int i = 0; i < 5; ++i) {
    const RunResult run = RunOnce(dir, {"F.MOT"});
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_TRUE(ShownSaying(phrases, run.out)) << run.out;
    shown.insert(run.out);
  }
  EXPECT_EQ(shown.size(), 6u);
  EXPECT_EQ(CountMarks(dir.Read("F.USO")), 6u);
  ASSERT_TRUE(StillRunning(session));

  // Two phrases paged through, then Escape.
  ASSERT_TRUE(SendInput(session, "  \x1B"));
  const ChildEnd end = WaitForChild(session);
  EXPECT_EQ(end.exitCode, 0);
  const std::string report = dir.Read("session");
  EXPECT_NE(report.find("Utilizzo: 1 Frase gi\xC3\xA0 Utilizzata"), std::string::npos) << report;
  EXPECT_NE(report.find(phrases.sayings[1]), std::string::npos) << report;
  const std::string usage = dir.Read("F.USO");
  EXPECT_TRUE(WholeUsageFile(usage));
  EXPECT_EQ(usage.substr(0, 16),
            UsageFileOf(phrases, StampOf(dir.File("F.MOT")), std::string(2, '\0')).substr(0, 16));
  EXPECT_EQ(CountMarks(usage), 6u) << "the marks made meanwhile survive the session's end";
  EXPECT_EQ(DirectoryEntries(dir.Path().string()),
            (std::set<std::string>{"F.MOT", "F.USO", "F.USS", "session"}));
}

// A phrase file edited while a test-mode session is open (the session counted the old text):
// the session's save leaves the table stale, so the next run counts the phrases again and
// shows whole sayings of the new text, not pieces read through the old index.
TEST(TestModeSession, PhraseFileEditedMeanwhileIsCountedAgainByTheNextRun) {
  const PhraseFile before(16);
  TempDir dir;
  dir.Write("F.MOT", before.text);
  ASSERT_EQ(RunOnce(dir, {"F.MOT"}).exitCode, 0);
  Session started = StartSession(dir);
  ChildRun& session = started.run;
  ASSERT_GT(session.pid, 0);
  ASSERT_TRUE(started.tableWritten) << "the session has read and written its table";

  PhraseFile after = before;
  after.sayings.insert(after.sayings.begin(), "Un detto nuovo in testa al file. (Io)");
  after.text = after.sayings.front() + "\r\n" + before.text;
  dir.Write("F.MOT", after.text);
  std::filesystem::last_write_time(
      dir.File("F.MOT"),
      std::filesystem::last_write_time(dir.File("F.MOT")) + std::chrono::seconds(4));
  ASSERT_TRUE(SendInput(session, "\x1B"));
  EXPECT_EQ(WaitForChild(session).exitCode, 0);

  for (int i = 0; i < 4; ++i) {
    const RunResult run = RunOnce(dir, {"F.MOT"});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(ShownSaying(after, run.out)) << "shown: \"" << run.out << "\"";
  }
  const std::string usage = dir.Read("F.USO");
  EXPECT_EQ(LoadLE32(usage, 0), 17u);
  EXPECT_EQ(LoadLE32(usage, 4), after.text.size());
  EXPECT_EQ(LoadLE32(usage, 8), StampOf(dir.File("F.MOT")));
}

// Normal runs end a cycle and begin the next while a test-mode session is open: the session's
// end keeps the new cycle's marks as they are and puts back none of the old one that its
// table held, so the next cycle shows every saying once.
TEST(TestModeSession, EndedAfterANewCycleBeganPutsBackNoOldMarks) {
  const PhraseFile phrases(100);
  const std::set<std::string> all(phrases.sayings.begin(), phrases.sayings.end());
  TempDir dir;
  dir.Write("F.MOT", phrases.text);
  constexpr int kShownBefore = 5;
  for (int i = 0; i < kShownBefore; ++i)
    ASSERT_EQ(RunOnce(dir, {"F.MOT"}).exitCode, 0);
  Session started = StartSession(dir);
  ChildRun& session = started.run;
  ASSERT_GT(session.pid, 0);
  ASSERT_TRUE(started.tableWritten) << "the session has counted and written its table";

  const auto shownBy = [&](int runs) {
    std::vector<std::string> shown;
    for (int i = 0; i < runs; ++i) {
      const RunResult run = RunOnce(dir, {"F.MOT"});
      EXPECT_EQ(run.exitCode, 0);
      const std::optional<std::string> saying = ShownSaying(phrases, run.out);
      EXPECT_TRUE(saying) << "shown: \"" << run.out << "\"";
      shown.push_back(saying.value_or(""));
    }
    return shown;
  };
  const std::vector<std::string> endOfCycle = shownBy(phrases.Count() - kShownBefore);
  EXPECT_EQ(std::set<std::string>(endOfCycle.begin(), endOfCycle.end()).size(), endOfCycle.size());
  ASSERT_EQ(CountMarks(dir.Read("F.USO")), static_cast<std::size_t>(phrases.Count()));
  const std::vector<std::string> nextTwo = shownBy(2);
  const std::set<std::string> begun(nextTwo.begin(), nextTwo.end());
  ASSERT_EQ(begun.size(), 2u);
  const std::string usageBefore = dir.Read("F.USO");
  ASSERT_EQ(CountMarks(usageBefore), 2u);
  ASSERT_TRUE(StillRunning(session));

  ASSERT_TRUE(SendInput(session, "\x1B"));
  EXPECT_EQ(WaitForChild(session).exitCode, 0);
  EXPECT_EQ(dir.Read("F.USO"), usageBefore) << "the session's end changes no mark";

  const std::vector<std::string> rest = shownBy(phrases.Count() - 2);
  std::set<std::string> restSet(rest.begin(), rest.end());
  EXPECT_EQ(restSet.size(), rest.size()) << "no saying twice in the cycle";
  for (const std::string& saying : begun)
    EXPECT_EQ(restSet.count(saying), 0u) << saying << " was shown earlier in this cycle";
  restSet.insert(begun.begin(), begun.end());
  EXPECT_EQ(restSet, all);
  EXPECT_EQ(CountMarks(dir.Read("F.USO")), static_cast<std::size_t>(phrases.Count()));

  // The cycle is over: the next run begins another.
  ASSERT_EQ(shownBy(1).size(), 1u);
  EXPECT_EQ(CountMarks(dir.Read("F.USO")), 1u);
}

// What a run wrote: its lines, among them the saying it showed and, where it could not mark
// the saying for want of the usage file's turn, the note that says so, in either order (the
// note may go to another stream than the saying).
struct RunReport {
  std::optional<std::string> saying;
  bool unmarked = false;
  std::vector<std::string> otherLines;
};

constexpr std::string_view kUnmarkedNote = "ATTENZIONE: Frase Non Segnata Come Utilizzata";

RunReport ReportOf(const PhraseFile& phrases, const std::string& out) {
  RunReport report;
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = std::min(out.find('\n', at), out.size());
    const std::string line = out.substr(at, end - at);
    at = end + 1;
    if (!report.saying && ShownSaying(phrases, line + "\n"))
      report.saying = line;
    else if (!report.unmarked && line.find(kUnmarkedNote) != std::string::npos)
      report.unmarked = true;
    else
      report.otherLines.push_back(line);
  }
  return report;
}

// The marks of a usage file, as the numbers (0-based) of the sayings marked.
std::set<int> MarksOf(const std::string& usage) {
  std::set<int> marks;
  for (std::size_t i = 16; i < usage.size(); ++i)
    for (int bit = 0; bit < 8; ++bit) {
      if ((static_cast<std::uint8_t>(usage[i]) >> bit) & 1)
        marks.insert(static_cast<int>((i - 16) * 8) + bit);
    }
  return marks;
}

// XDG_STATE_HOME set for the runs started while the scope lasts, and set back after.
class StateHomeScope {
 public:
  explicit StateHomeScope(const std::string& value) {
    if (const char* old = std::getenv("XDG_STATE_HOME"))
      saved_ = old;
    setenv("XDG_STATE_HOME", value.c_str(), 1);
  }
  ~StateHomeScope() {
    if (saved_)
      setenv("XDG_STATE_HOME", saved_->c_str(), 1);
    else
      unsetenv("XDG_STATE_HOME");
  }
  StateHomeScope(const StateHomeScope&) = delete;
  StateHomeScope& operator=(const StateHomeScope&) = delete;

 private:
  std::optional<std::string> saved_;
};

int NumberOf(const PhraseFile& phrases, const std::string& saying) {
  const auto at = std::find(phrases.sayings.begin(), phrases.sayings.end(), saying);
  return static_cast<int>(at - phrases.sayings.begin());
}

// A run whose turn does not come waits for it, then goes on without the lock rather than hang:
// it shows its saying with status 0, says that the saying is left unmarked, and writes nothing
// to the usage file, whose marks it did not read in its turn. Once the turn is free, the next
// run marks its saying as ever.
TEST(LockedPhraseFile, RunWaitsForItsTurnThenShowsItsSayingAndWritesNothing) {
  const PhraseFile phrases(4);
  TempDir dir;
  dir.Write("F.MOT", phrases.text);
  const RunResult first = RunOnce(dir, {"F.MOT"});
  ASSERT_EQ(first.exitCode, 0);
  const std::string usageBefore = dir.Read("F.USO");
  {
    HeldLock held(dir.File("F.MOT"));
    ASSERT_TRUE(held.Held());
    ChildRun run =
        StartMottario(dir.Path().string(), {"F.MOT"}, dir.File("out"), false, dir.File("err"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(StillRunning(run)) << "it waits while another run has the turn";
    EXPECT_EQ(dir.Read("F.USO"), usageBefore);
    const ChildEnd end = WaitForChild(run);
    EXPECT_EQ(end.exitCode, 0);
    // The saying alone on standard output, the note alone on standard error.
    const RunReport shown = ReportOf(phrases, dir.Read("out"));
    EXPECT_TRUE(shown.saying) << dir.Read("out");
    EXPECT_NE(shown.saying.value_or("") + "\n", first.out);
    EXPECT_FALSE(shown.unmarked) << dir.Read("out");
    EXPECT_TRUE(shown.otherLines.empty()) << dir.Read("out");
    const RunReport told = ReportOf(phrases, dir.Read("err"));
    EXPECT_FALSE(told.saying) << dir.Read("err");
    EXPECT_TRUE(told.unmarked) << dir.Read("err");
    EXPECT_TRUE(told.otherLines.empty()) << dir.Read("err");
    EXPECT_EQ(dir.Read("F.USO"), usageBefore);
    EXPECT_EQ(dir.Read("F.USS"), phrases.index);
  }
  const RunResult next = RunOnce(dir, {"F.MOT"});
  EXPECT_EQ(next.exitCode, 0);
  EXPECT_TRUE(ShownSaying(phrases, next.out)) << next.out;
  EXPECT_EQ(CountMarks(dir.Read("F.USO")), 2u);
  EXPECT_EQ(DirectoryEntries(dir.Path().string()),
            (std::set<std::string>{"F.MOT", "F.USO", "F.USS", "out", "err"}));
}

// 32 runs at once while another process keeps the phrase file locked just past their wait:
// each shows a whole saying with status 0, and says so where it left its saying unmarked.
// Afterwards the usage file holds every mark it held before and those of every run that did
// not say so (each took the turn at its save, if not before, and merged its mark with what the
// others saved meanwhile), and no other; at the end of a cycle, the runs' new cycle holds
// exactly their marks. A run that waited in vain never writes what it read without the turn.
TEST(LockedPhraseFile, RunsPastTheWaitLoseNoMarkAndOverwriteNone) {
  constexpr int kRuns = 32;
  // How long a run waits for its turn at its load, and the hold a little past it.
  constexpr auto kWait = std::chrono::milliseconds(2000);
  constexpr auto kHold = kWait + std::chrono::milliseconds(100);
  const PhraseFile phrases(64);
  const struct {
    const char* what;
    std::string bits;  // the marks before the runs
  } cases[] = {
      {"within a cycle", std::string("\x49\x92\x24\x49\x92\x24\x49\x02", 8)},
      {"a cycle ended", std::string(8, '\xFF')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The runs' state folder, this case's own: a first run leaves there what a warm run finds
    // (the sayings' prints), so that the runs below count nothing again.
    const StateHomeScope stateHome(dir.File("state"));
    dir.Write("F.MOT", phrases.text);
    ChildRun first = StartMottario(dir.Path().string(), {"F.MOT"});
    ASSERT_EQ(WaitForChild(first).exitCode, 0);
    ASSERT_EQ(dir.Read("F.USS"), phrases.index);
    const std::string usageBefore = dir.Read("F.USO").substr(0, 16) + c.bits;
    ASSERT_EQ(usageBefore.substr(0, 16),
              UsageFileOf(phrases, StampOf(dir.File("F.MOT")), c.bits).substr(0, 16));
    dir.Write("F.USO", usageBefore);
    const std::set<int> before = MarksOf(usageBefore);

    std::vector<ChildRun> runs;
    {
      HeldLock held(dir.File("F.MOT"));
      ASSERT_TRUE(held.Held());
      for (int i = 0; i < kRuns; ++i)
        runs.push_back(
            StartMottario(dir.Path().string(), {"F.MOT"}, dir.File("out" + std::to_string(i))));
      std::this_thread::sleep_for(kHold);
    }
    std::set<int> saved;
    int unmarked = 0;
    for (int i = 0; i < kRuns; ++i) {
      const ChildEnd end = WaitForChild(runs[static_cast<std::size_t>(i)]);
      EXPECT_EQ(end.exitCode, 0) << "run " << i << ", signal " << end.signal;
      const std::string out = dir.Read("out" + std::to_string(i));
      const RunReport report = ReportOf(phrases, out);
      EXPECT_TRUE(report.saying) << "run " << i << " wrote \"" << out << "\"";
      EXPECT_TRUE(report.otherLines.empty()) << "run " << i << " wrote \"" << out << "\"";
      if (report.unmarked)
        ++unmarked;
      else if (report.saying)
        saved.insert(NumberOf(phrases, *report.saying));
    }
    const std::string usage = dir.Read("F.USO");
    ASSERT_TRUE(WholeUsageFile(usage));
    EXPECT_EQ(usage.substr(0, 16), usageBefore.substr(0, 16));
    std::set<int> expected = saved;
    if (c.bits.find('\xFF') == std::string::npos || saved.empty())
      expected.insert(before.begin(), before.end());
    EXPECT_EQ(MarksOf(usage), expected);
    EXPECT_EQ(dir.Read("F.USS"), phrases.index);
    EXPECT_EQ(DirectoryEntries(dir.Path().string()).size(), 4u + kRuns) << "nothing left beside";
    RecordProperty(
        c.bits.find('\xFF') == std::string::npos ? "unmarkedWithinACycle" : "unmarkedAtACycleEnd",
        unmarked);
  }
}

// A usage file without write permission is the DOS read-only file: no run replaces it.
TEST(ReadOnlyUsageFile, IsNeverReplacedAndNothingIsLeftBeside) {
  const PhraseFile phrases(4);
  TempDir dir;
  dir.Write("F.MOT", phrases.text);
  ASSERT_EQ(RunOnce(dir, {"F.MOT"}).exitCode, 0);
  std::filesystem::permissions(dir.File("F.USO"), std::filesystem::perms(0444));
  const std::string before = dir.Read("F.USO");
  for (const auto& args : {std::vector<std::string>{"F.MOT"}, {"/T", "F.MOT"}}) {
    const RunResult run = RunOnce(dir, args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read("F.USO"), before);
    EXPECT_EQ(std::filesystem::status(dir.File("F.USO")).permissions(),
              std::filesystem::perms(0444));
    EXPECT_EQ(DirectoryEntries(dir.Path().string()),
              (std::set<std::string>{"F.MOT", "F.USO", "F.USS"}));
  }
}

}  // namespace
}  // namespace mottario::testing
