// The draw over several phrase files against the test doubles: which file is drawn, when a
// cycle begins, shares, and memory held one table at a time.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "app/phrase_collection.h"
#include "app/phrase_files.h"
#include "app/run_sequence.h"
#include "cmdline/command_line.h"
#include "platform_testing/fake_host.h"

namespace mottario::testing {
namespace {

namespace fs = std::filesystem;

// A text phrase file of sayings "<stem> n (A)", n from 1.
std::string Sayings(const std::string& stem, int count) {
  std::string text;
  for (int n = 1; n <= count; ++n)
    text += stem + " " + std::to_string(n) + " (A)\r\n";
  return text;
}

// A usage file of a phrase file of count sayings with the given ones (from 1) marked, in step
// with no file: the run counts again and keeps the marks.
std::string Marked(int count, const std::vector<int>& marked) {
  std::string bits(static_cast<std::size_t>((count + 7) / 8), '\0');
  for (int n : marked)
    bits[static_cast<std::size_t>((n - 1) / 8)] |= static_cast<char>(1 << ((n - 1) % 8));
  return UsageFileBytes(count, 0, 0, bits);
}

struct Outcome {
  int exitCode = 0;
  std::vector<std::string> rows;
  std::vector<std::uint32_t> bounds;  // every bound the draws were asked for
  std::size_t heapUsedAtEnd = 0;
};

class MultiRun : public ::testing::Test {
 protected:
  cmdline::NamedEntry File(const std::string& name, double share = 0) const {
    return {name, dir.File(name), share, share > 0, false};
  }
  cmdline::NamedEntry Folder(const std::string& name) const {
    return {name, dir.File(name), 0, false, true};
  }

  Outcome Run(std::vector<cmdline::NamedEntry> entries, std::deque<std::uint32_t> draws = {},
              std::size_t heapBudget = 1u << 24) {
    FakeHost host(heapBudget, 50);
    host.random.values = std::move(draws);
    cmdline::Options options;
    options.sharesGiven = !entries.empty() && entries.front().shareGiven;
    options.entries = std::move(entries);
    options.typedName = options.entries.front().typedName;
    options.fileName = options.entries.front().foundName;
    Outcome outcome;
    outcome.exitCode = app::RunSequence(host.services, options);
    outcome.rows = ScreenRows(host.console);
    outcome.bounds = host.random.bounds;
    outcome.heapUsedAtEnd = host.heap.Used();
    return outcome;
  }

  TempDir dir;
};

// The file is drawn by its unshown sayings: the draw's bound is their sum over the files, and
// a value past the first file's unshown sayings falls to the second.
TEST_F(MultiRun, FileDrawnByItsUnshownSayings) {
  fs::create_directories(dir.Path() / "frasi");
  dir.Write("frasi/A.MOT", Sayings("A", 3));
  dir.Write("frasi/A.USO", Marked(3, {2}));
  dir.Write("frasi/B.MOT", Sayings("B", 2));
  // 2 of A and 2 of B unshown; the value 2 is B's first, then B's second saying is drawn.
  const Outcome outcome = Run({Folder("frasi")}, {2, 1});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.rows, std::vector<std::string>{"B 2 (A)"});
  ASSERT_GE(outcome.bounds.size(), 2u);
  EXPECT_EQ(outcome.bounds[0], 4u);
  EXPECT_EQ(outcome.bounds[1], 2u);
  EXPECT_EQ(MarkedPhrases(dir.Read("frasi/B.USO")), std::vector<int>{2});
  EXPECT_EQ(MarkedPhrases(dir.Read("frasi/A.USO")), std::vector<int>{2});
  EXPECT_EQ(outcome.heapUsedAtEnd, 0u);
}

// A file whose sayings are all shown waits for the others; only when every file is shown do
// all begin anew.
TEST_F(MultiRun, NewCycleOnlyWhenEveryFileIsShown) {
  dir.Write("A.MOT", Sayings("A", 2));
  dir.Write("A.USO", Marked(2, {1, 2}));
  dir.Write("B.MOT", Sayings("B", 2));
  dir.Write("B.USO", Marked(2, {1}));
  EXPECT_EQ(Run({File("A.MOT"), File("B.MOT")}).rows, std::vector<std::string>{"B 2 (A)"});
  EXPECT_EQ(MarkedPhrases(dir.Read("A.USO")), (std::vector<int>{1, 2}));
  EXPECT_EQ(MarkedPhrases(dir.Read("B.USO")), (std::vector<int>{1, 2}));
  // All shown: every file's marks cleared, then the one drawn marked.
  const Outcome next = Run({File("A.MOT"), File("B.MOT")}, {0, 0});
  EXPECT_EQ(next.rows, std::vector<std::string>{"A 1 (A)"});
  EXPECT_EQ(MarkedPhrases(dir.Read("A.USO")), std::vector<int>{1});
  EXPECT_EQ(MarkedPhrases(dir.Read("B.USO")), std::vector<int>{});
}

// A share drawn whose files are all shown begins its own cycle; the other share's marks stay.
TEST_F(MultiRun, EachShareCyclesOnItsOwn) {
  dir.Write("A.MOT", Sayings("A", 2));
  dir.Write("A.USO", Marked(2, {1, 2}));
  dir.Write("B.MOT", Sayings("B", 3));
  dir.Write("B.USO", Marked(3, {1, 3}));
  // The share draw's first step goes to the first share (A's 60%); its one file needs no
  // draw, and its second saying is drawn.
  const Outcome outcome = Run({File("A.MOT", 60), File("B.MOT", 40)}, {0, 1});
  EXPECT_EQ(outcome.rows, std::vector<std::string>{"A 2 (A)"});
  EXPECT_EQ(MarkedPhrases(dir.Read("A.USO")), std::vector<int>{2});
  EXPECT_EQ(MarkedPhrases(dir.Read("B.USO")), (std::vector<int>{1, 3}));
  // Its last step goes to the second share, which has one saying left.
  const Outcome second = Run({File("A.MOT", 60), File("B.MOT", 40)}, {999'999});
  EXPECT_EQ(second.rows, std::vector<std::string>{"B 2 (A)"});
  EXPECT_EQ(MarkedPhrases(dir.Read("B.USO")), (std::vector<int>{1, 2, 3}));
}

// A share without any saying is a name that holds none: told of, and nothing is drawn.
TEST_F(MultiRun, ShareWithoutSayingsIsToldOf) {
  dir.Write("VUOTO.MOT", "");
  dir.Write("B.MOT", Sayings("B", 1));
  const Outcome outcome = Run({File("VUOTO.MOT", 90), File("B.MOT", 10)}, {0});
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.rows,
            std::vector<std::string>{"ERRORE: Il File \"VUOTO.MOT\" Non Contiene Frasi"});
  EXPECT_EQ(MarkedPhrases(dir.Read("B.USO")), std::vector<int>{});
}

// Many files in a heap that holds one table and one read buffer, not two of each: the run
// takes the tables one at a time and gives every block back.
TEST_F(MultiRun, TablesHeldOneAtATime) {
  fs::create_directories(dir.Path() / "frasi");
  for (int f = 0; f < 8; ++f)
    dir.Write("frasi/F" + std::to_string(f) + ".MOT", Sayings("F" + std::to_string(f), 3));
  constexpr std::size_t kOneFilesWorth = 65'535 + 65'500 + 70'000;
  for (int run = 0; run < 3; ++run) {
    const Outcome outcome = Run({Folder("frasi")}, {}, kOneFilesWorth);
    EXPECT_EQ(outcome.exitCode, 0) << (outcome.rows.empty() ? "" : outcome.rows.front());
    ASSERT_EQ(outcome.rows.size(), 1u);
    EXPECT_TRUE(outcome.rows.front().starts_with("F")) << outcome.rows.front();
    EXPECT_EQ(outcome.heapUsedAtEnd, 0u);
  }
}

// Several names, the first without a saying: the message names it.
TEST_F(MultiRun, NoSayingsAnywhere) {
  dir.Write("VUOTO.MOT", "");
  const Outcome outcome = Run({File("VUOTO.MOT"), File("ASSENTE.MOT")});
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.rows,
            std::vector<std::string>{"ERRORE: Il File \"VUOTO.MOT\" Non Contiene Frasi"});
}

TEST(LeftOutOfFolder, HiddenFilesAndTheFilesBesidePhraseFiles) {
  for (const char* name : {".nascosto", ".A.MOT", "x.dat", "X.DAT", "F.USO", "f.uss", "F.Uco",
                           "f.UCS", "fortunes.u8", "FORTUNES.U8", ""})
    EXPECT_TRUE(app::LeftOutOfFolder(name)) << name;
  for (const char* name :
       {"A.MOT", "b.txt", "C.CMP", "fortunes", "x.dat.old", "datum", "u8", "lettere.it"})
    EXPECT_FALSE(app::LeftOutOfFolder(name)) << name;
}

// Each entry is a share of its own; a file met again (named, then in its folder) stays where
// it was first met; a named file of no phrase kind is passed by.
TEST_F(MultiRun, CollectionKeepsEachFileOnceInItsFirstShare) {
  fs::create_directories(dir.Path() / "frasi");
  dir.Write("frasi/A.MOT", Sayings("A", 1));
  dir.Write("frasi/b", "Uno\n%\nDue\n");
  dir.Write("NOTE.DOC", "Nessuna frase.");
  platform::PosixFiles files;
  std::vector<cmdline::NamedEntry> entries = {File("frasi/A.MOT", 20), Folder("frasi"),
                                              File("NOTE.DOC", 10)};
  entries[1].share = 70;
  const app::Collection collection = app::CollectPhraseFiles(files, entries, true);
  EXPECT_EQ(collection.groupPercents, (std::vector<double>{20, 70, 10}));
  ASSERT_EQ(collection.files.size(), 2u);
  EXPECT_EQ(collection.files[0].names.given, "frasi/A.MOT");
  EXPECT_EQ(collection.files[0].group, 0u);
  EXPECT_EQ(collection.files[1].names.given, "frasi/b");
  EXPECT_EQ(collection.files[1].names.full, dir.File("frasi/b"));
  EXPECT_EQ(collection.files[1].names.kind, app::PhraseFileKind::Cookie);
  EXPECT_EQ(collection.files[1].group, 1u);
  // Without shares, one share holds them all.
  const app::Collection one = app::CollectPhraseFiles(files, entries, false);
  EXPECT_EQ(one.groupPercents, std::vector<double>{100});
  ASSERT_EQ(one.files.size(), 2u);
  EXPECT_EQ(one.files[1].group, 0u);
}

// -e: every file a share of its own. A share is split evenly among its entries (a folder's
// offensive cookies joined to it an entry of their own), each entry's part among the files
// first met under it; a file met again keeps its first entry's part.
TEST_F(MultiRun, EqualSharesSplitEachShareAmongEntriesThenFiles) {
  fs::create_directories(dir.Path() / "frasi/off");
  for (const char* name : {"frasi/a", "frasi/b", "frasi/c", "frasi/off/d", "UNO.MOT"})
    dir.Write(name, std::string(name) + " uno\n%\n");
  platform::PosixFiles files;
  cmdline::NamedEntry off = Folder("frasi/off");
  off.joinsPrevious = true;
  struct {
    std::vector<cmdline::NamedEntry> entries;
    bool sharesGiven;
    std::vector<double> percents;  // of the files in the order met
  } cases[] = {
      // Two names, the folder's three files a third of its half each.
      {{File("UNO.MOT"), Folder("frasi")}, false, {50, 50.0 / 3, 50.0 / 3, 50.0 / 3}},
      // -a: the folder and its offensive cookies, each a half.
      {{Folder("frasi"), off}, false, {50.0 / 3, 50.0 / 3, 50.0 / 3, 50}},
      // Shares given: the folder's 60% split with its offensive cookies, then among the files.
      {{File("UNO.MOT", 40), Folder("frasi"), off}, true, {40, 10, 10, 10, 30}},
      // A file named again in its folder stays the named entry's, the folder splits the rest.
      {{File("frasi/a"), Folder("frasi")}, false, {50, 25, 25}},
  };
  for (auto& c : cases) {
    if (c.sharesGiven)
      c.entries[1].share = 60;
    app::Collection collection = app::CollectPhraseFiles(files, c.entries, c.sharesGiven);
    app::GiveEqualShares(collection, c.entries);
    ASSERT_EQ(collection.files.size(), c.percents.size());
    ASSERT_EQ(collection.groupPercents.size(), c.percents.size());
    for (std::size_t i = 0; i < c.percents.size(); ++i) {
      EXPECT_EQ(collection.files[i].group, i);
      EXPECT_NEAR(collection.groupPercents[i], c.percents[i], 1e-9)
          << collection.files[i].names.given << " of " << c.entries.size() << " entries";
    }
  }
}

// A folder whose listing holds, besides its real entries, as many hidden names as asked.
class CrowdedFolderFiles : public platform::PosixFiles {
 public:
  explicit CrowdedFolderFiles(std::size_t hidden) : hidden_(hidden) {}
  std::optional<std::vector<std::string>> ListDirectory(std::string_view name,
                                                        std::size_t limit) override {
    std::optional<std::vector<std::string>> names = PosixFiles::ListDirectory(name, limit);
    for (std::size_t n = 0; names && n < hidden_ && names->size() < limit; ++n)
      names->push_back(".nascosto" + std::to_string(n));
    return names;
  }

 private:
  std::size_t hidden_;
};

// A folder of as many entries as a run reads is read whole; one entry more and none of its
// files is taken, and the collection names the folder, so that it is never read in part.
TEST_F(MultiRun, FolderOfTheMostEntriesIsReadWholeAndOneMoreIsRefused) {
  fs::create_directories(dir.Path() / "frasi");
  dir.Write("frasi/b", "Uno\n%\nDue\n");
  dir.Write("ALTRO.MOT", Sayings("Altro", 1));
  const std::vector<cmdline::NamedEntry> entries = {File("ALTRO.MOT"), Folder("frasi")};
  CrowdedFolderFiles full(app::kMostFolderEntries - 1);
  const app::Collection whole = app::CollectPhraseFiles(full, entries, false);
  EXPECT_EQ(whole.overfullFolder, std::nullopt);
  ASSERT_EQ(whole.files.size(), 2u);
  EXPECT_EQ(whole.files[1].names.given, "frasi/b");
  CrowdedFolderFiles overfull(app::kMostFolderEntries);
  const app::Collection refused = app::CollectPhraseFiles(overfull, entries, false);
  EXPECT_EQ(refused.overfullFolder, std::optional<std::string>("frasi"));
  ASSERT_EQ(refused.files.size(), 1u);
  EXPECT_EQ(refused.files[0].names.given, "ALTRO.MOT");

  // The run says so, by the folder's name, and shows nothing.
  FakeHost host;
  platform::Services services{host.console, host.keyboard, host.speaker, host.clock,   overfull,
                              host.heap,    host.process,  host.random,  host.messages};
  cmdline::Options options;
  options.entries = entries;
  EXPECT_EQ(app::RunSequence(services, options), 2);
  EXPECT_EQ(ScreenRows(host.console),
            std::vector<std::string>{"ERRORE: La Cartella \"frasi\" Ha Oltre 100000 Voci"});
  EXPECT_FALSE(dir.Exists("ALTRO.USO"));
}

}  // namespace
}  // namespace mottario::testing
