// The program's binary over several phrase files and folders in one run: every saying of all of
// them once per cycle, shares of the runs, the folder's files, the files list, the file's name
// before the saying, short and long sayings, and Debian's cookie files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/phrase_files.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"
#include "platform_testing/unprivileged.h"

namespace mottario::testing {
namespace {

namespace fs = std::filesystem;

// A text phrase file of sayings "<stem> n (Autore n)", n from 1.
std::string Sayings(const std::string& stem, int count) {
  std::string text;
  for (int n = 1; n <= count; ++n)
    text += stem + " " + std::to_string(n) + " (Autore " + std::to_string(n) + ")\r\n";
  return text;
}

class MultiEndToEnd : public ::testing::Test {
 protected:
  RunResult Run(std::vector<std::string> args) {
    RunResult result = RunInFolder({.folder = dir.Path().string(),
                                    .args = std::move(args),
                                    .home = dir.File("home"),
                                    .env = {{"XDG_DATA_DIRS", dir.File("no-data")}}});
    ExpectEndedWithMessageOnlyOnError(result);
    return result;
  }
  // A run that shows a saying: its text.
  std::string Shown(std::vector<std::string> args) {
    const RunResult result = Run(std::move(args));
    EXPECT_EQ(result.exitCode, 0) << result.out;
    return Trimmed(result.out);
  }

  // Three files of three kinds in one folder: 4 + 3 + 2 sayings.
  std::set<std::string> ThreeFiles() {
    fs::create_directories(dir.Path() / "frasi");
    dir.Write("frasi/PRIMO.MOT", Sayings("Primo", 4));
    dir.Write("frasi/secondo.cmp",
              CompressedPhraseFile({"Secondo uno (A)", "Secondo due (B)", "Secondo tre (C)"}));
    dir.Write("frasi/terzo", "Terzo uno\n\t-- Tizio\n%\nTerzo due\n\t-- Caio\n%\n");
    std::set<std::string> all;
    for (int n = 1; n <= 4; ++n)
      all.insert("Primo " + std::to_string(n) + " (Autore " + std::to_string(n) + ")");
    for (const char* s : {"Secondo uno (A)", "Secondo due (B)", "Secondo tre (C)",
                          "Terzo uno (Tizio)", "Terzo due (Caio)"})
      all.insert(s);
    return all;
  }

  TempDir dir;
};

TEST_F(MultiEndToEnd, FolderShowsEverySayingOnceThenANewCycle) {
  const std::set<std::string> all = ThreeFiles();
  for (int cycle = 0; cycle < 2; ++cycle) {
    std::set<std::string> seen;
    for (std::size_t run = 0; run < all.size(); ++run) {
      const std::string shown = Shown({"frasi"});
      EXPECT_TRUE(all.contains(shown)) << shown;
      seen.insert(shown);
    }
    EXPECT_EQ(seen, all) << "cycle " << cycle;
  }
  // Each file keeps its own usage file beside it, in the form of a run of that file alone:
  // after two whole cycles every saying is marked.
  EXPECT_EQ(MarkedPhrases(dir.Read("frasi/PRIMO.USO")), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(MarkedPhrases(dir.Read("frasi/secondo.uso")), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(MarkedPhrases(dir.Read("frasi/terzo.uso")), (std::vector<int>{1, 2}));
  // The next run begins the third cycle: all marks cleared, then its own made.
  Shown({"frasi"});
  const std::size_t marks = MarkedPhrases(dir.Read("frasi/PRIMO.USO")).size() +
                            MarkedPhrases(dir.Read("frasi/secondo.uso")).size() +
                            MarkedPhrases(dir.Read("frasi/terzo.uso")).size();
  EXPECT_EQ(marks, 1u);
}

// Files and folders named together are one draw; a file alone keeps its old usage file.
TEST_F(MultiEndToEnd, NamedFilesAndFoldersDrawTogether) {
  const std::set<std::string> folder = ThreeFiles();
  dir.Write("ALTRE.TXT", Sayings("Altra", 3));
  std::set<std::string> all = folder;
  for (int n = 1; n <= 3; ++n)
    all.insert("Altra " + std::to_string(n) + " (Autore " + std::to_string(n) + ")");
  std::set<std::string> seen;
  for (std::size_t run = 0; run < all.size(); ++run)
    seen.insert(Shown({"altre.txt", "frasi"}));
  EXPECT_EQ(seen, all);
  EXPECT_EQ(MarkedPhrases(dir.Read("ALTRE.USO")), (std::vector<int>{1, 2, 3}));
}

// 90% of the runs draw from one file and 10% from the other, within five standard deviations
// of the binomial count (1,000 runs: 900 +- 47); each file goes through its sayings whole
// before it shows one again, whatever the other one does.
TEST_F(MultiEndToEnd, SharesOfTheRunsAndEachShareCyclesOnItsOwn) {
  constexpr int kRuns = 1000;
  dir.Write("MOLTE.MOT", Sayings("Molte", 20));
  dir.Write("POCHE.MOT", Sayings("Poche", 3));
  std::vector<std::string> fromMany;
  std::vector<std::string> fromFew;
  for (int run = 0; run < kRuns; ++run) {
    const std::string shown = Shown({"90%", "molte.mot", "10%poche.mot"});
    (shown.starts_with("Molte") ? fromMany : fromFew).push_back(shown);
  }
  const double sigma = std::sqrt(kRuns * 0.9 * 0.1);
  EXPECT_NEAR(static_cast<double>(fromMany.size()), 0.9 * kRuns, 5 * sigma);
  const auto wholeCycles = [](const std::vector<std::string>& shown, std::size_t count) {
    for (std::size_t start = 0; start + count <= shown.size(); start += count) {
      const std::set<std::string> cycle(shown.begin() + static_cast<std::ptrdiff_t>(start),
                                        shown.begin() + static_cast<std::ptrdiff_t>(start + count));
      if (cycle.size() != count)
        return false;
    }
    return true;
  };
  EXPECT_TRUE(wholeCycles(fromMany, 20));
  EXPECT_TRUE(wholeCycles(fromFew, 3));
}

// A folder stands for its phrase and cookie files alone: no subfolder, no index or state file,
// no hidden file, no file of another kind; a symbolic link to a phrase file is followed.
TEST_F(MultiEndToEnd, FolderHoldsItsPhraseFilesOnly) {
  fs::create_directories(dir.Path() / "frasi/sotto");
  fs::create_directories(dir.Path() / "altrove");
  dir.Write("frasi/sotto/DENTRO.MOT", Sayings("Dentro", 1));
  dir.Write("frasi/A.MOT", Sayings("A", 2));
  dir.Write("frasi/A.USO", UsageFileBytes(2, 0, 0, std::string(1, '\0')));
  dir.Write("frasi/A.USS", std::string(8, '\0'));
  dir.Write("frasi/biscotti", "Uno\n%\nDue\n%\n");
  dir.Write("frasi/biscotti.dat", std::string(24, '\x01'));
  fs::create_symlink("biscotti", dir.Path() / "frasi/biscotti.u8");
  dir.Write("frasi/.nascosto.mot", Sayings("Nascosto", 1));
  dir.Write("frasi/leggimi", "Un testo qualunque.\n");
  dir.Write("frasi/B.uco", "x");
  dir.Write("frasi/B.UCS", "x");
  dir.Write("altrove/LONTANO.TXT", Sayings("Lontano", 1));
  fs::create_symlink(dir.File("altrove/LONTANO.TXT"), dir.Path() / "frasi/vicino.txt");

  const RunResult list = Run({"-f", "frasi"});
  ASSERT_EQ(list.exitCode, 0) << list.out;
  EXPECT_EQ(Trimmed(list.out),
            "  Quota    Frasi  Da Mostrare  File\n"
            " 40.00%        2            2  frasi/A.MOT\n"
            " 40.00%        2            2  frasi/biscotti\n"
            " 20.00%        1            1  frasi/vicino.txt");
  std::set<std::string> seen;
  for (int run = 0; run < 5; ++run)
    seen.insert(Shown({"frasi"}));
  EXPECT_EQ(seen, (std::set<std::string>{"A 1 (Autore 1)", "A 2 (Autore 2)", "Uno", "Due",
                                         "Lontano 1 (Autore 1)"}));
  // The link's marks are kept beside it, under its own name.
  EXPECT_TRUE(dir.Exists("frasi/vicino.uso"));
  EXPECT_FALSE(dir.Exists("altrove/LONTANO.USO"));
}

// fortune keeps a file of one cookie without any "%" line (Debian's "banner"); its table
// (strfile's ".dat") beside it tells that it is a cookie file. Without the table, or with a
// folder in its place, such a file is text of some other kind and is left out.
TEST_F(MultiEndToEnd, OneCookieFileWithFortunesTable) {
  fs::create_directories(dir.Path() / "frasi");
  dir.Write("frasi/bandiera", "  __  __\n |  \\/  |\n | |\\/| |\n");
  dir.Write("frasi/bandiera.dat", std::string(24, '\x01'));
  dir.Write("frasi/leggimi", "Un testo qualunque.\n");
  dir.Write("frasi/senza", "Nemmeno questo.\n");
  fs::create_directories(dir.Path() / "frasi/senza.dat");

  const RunResult list = Run({"-f", "frasi"});
  ASSERT_EQ(list.exitCode, 0) << list.out;
  EXPECT_EQ(Trimmed(list.out),
            "  Quota    Frasi  Da Mostrare  File\n"
            "100.00%        1            1  frasi/bandiera");
  EXPECT_EQ(Shown({"frasi/bandiera"}), "  __  __\n |  \\/  |\n | |\\/| |");
  for (const char* refused : {"frasi/leggimi", "frasi/senza"}) {
    const RunResult result = Run({refused});
    EXPECT_EQ(result.exitCode, 2) << refused;
    EXPECT_EQ(result.out, "") << refused;
    EXPECT_NE(result.err.find("Posso Leggere Solo"), std::string::npos) << result.err;
  }
}

// The list shows each file's percent of the runs (its share's percent split among the share's
// files by their sayings), its sayings and those left in the cycle, and marks nothing.
TEST_F(MultiEndToEnd, FilesListCountsAndMarksNothing) {
  ThreeFiles();
  for (int run = 0; run < 3; ++run)
    Shown({"frasi/PRIMO.MOT"});
  const std::string before = dir.Read("frasi/PRIMO.USO");
  const RunResult list = Run({"--files", "30%", "frasi/primo.mot", "frasi"});
  ASSERT_EQ(list.exitCode, 0) << list.out;
  EXPECT_EQ(Trimmed(list.out),
            "  Quota    Frasi  Da Mostrare  File\n"
            " 30.00%        4            1  frasi/primo.mot\n"
            " 42.00%        3            3  frasi/secondo.cmp\n"
            " 28.00%        2            2  frasi/terzo");
  EXPECT_EQ(dir.Read("frasi/PRIMO.USO"), before);
  // A file alone is listed too.
  EXPECT_EQ(Trimmed(Run({"-f", "frasi/PRIMO.MOT"}).out),
            "  Quota    Frasi  Da Mostrare  File\n"
            "100.00%        4            1  frasi/PRIMO.MOT");
}

// The file's name, as typed (a folder's file: the folder as typed and its name), in
// parentheses on a line of its own, a "%" line, then the saying.
TEST_F(MultiEndToEnd, ShowFileNamesTheFileBeforeTheSaying) {
  dir.Write("SOLO.MOT", Sayings("Solo", 1));
  EXPECT_EQ(Shown({"-c", "solo.mot"}), "(solo.mot)\n%\nSolo 1 (Autore 1)");
  fs::create_directories(dir.Path() / "cartella");
  dir.Write("cartella/detti", "Un detto\n\t-- Qualcuno\n%\n");
  EXPECT_EQ(Shown({"--show-file", "./cartella/"}), "(./cartella/detti)\n%\nUn detto (Qualcuno)");
}

TEST_F(MultiEndToEnd, RefusedShareEndsWithExitCode2AndNothingRead) {
  ThreeFiles();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"frasi", "50%"},
                                               {"80%", "frasi", "30%frasi/PRIMO.MOT"},
                                               {"abc", "5.5%", "frasi"}}) {
    const RunResult result = Run(args);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("ERRORE: ")) << result.err;
  }
  EXPECT_FALSE(dir.Exists("frasi/PRIMO.USO"));
}

// Of several names, each one is accounted for: one that is missing, holds no saying, is a
// folder without one or is no phrase file ends the run with a message naming it as typed,
// before anything is shown or marked; with -f too.
TEST_F(MultiEndToEnd, EveryNameAccountedFor) {
  fs::create_directories(dir.Path() / "vuota");
  dir.Write("VUOTO.MOT", "");
  dir.Write("PIENO.MOT", Sayings("Pieno", 3));
  dir.Write("note", "Solo testo, senza righe di percento.\n");
  ASSERT_TRUE(Shown({"pieno.mot"}).starts_with("Pieno "));
  const std::string marks = dir.Read("PIENO.USO");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"pieno.mot", "assente.mot"}, "ERRORE: File \"assente.mot\" Non Trovato\n"},
      {{"Assente.Mot", "pieno.mot"}, "ERRORE: File \"Assente.Mot\" Non Trovato\n"},
      {{"-f", "pieno.mot", "assente.mot"}, "ERRORE: File \"assente.mot\" Non Trovato\n"},
      {{"90%", "pieno.mot", "assente"}, "ERRORE: File \"assente\" Non Trovato\n"},
      {{"vuoto.mot", "assente.mot", "vuota"}, "ERRORE: File \"assente.mot\" Non Trovato\n"},
      {{"pieno.mot", "vuoto.mot"}, "ERRORE: Il File \"vuoto.mot\" Non Contiene Frasi\n"},
      {{"-f", "pieno.mot", "vuoto.mot"}, "ERRORE: Il File \"vuoto.mot\" Non Contiene Frasi\n"},
      {{"-f", "vuoto.mot"}, "ERRORE: Il File \"vuoto.mot\" Non Contiene Frasi\n"},
      {{"/R", "pieno.mot", "vuoto.mot"}, "ERRORE: Il File \"vuoto.mot\" Non Contiene Frasi\n"},
      {{"/R", "pieno.mot", "assente.mot"}, "ERRORE: File \"assente.mot\" Non Trovato\n"},
      {{"-f", "vuota"}, "ERRORE: La Cartella \"vuota\" Non Contiene Frasi\n"},
      {{"pieno.mot", "vuota"}, "ERRORE: La Cartella \"vuota\" Non Contiene Frasi\n"},
      {{"pieno.mot", "note"}, "ERRORE: Il File \"note\" Non \u00e8 un File di Frasi\n"},
      {{"-m", "Pieno", "pieno.mot", "note"},
       "ERRORE: Il File \"note\" Non \u00e8 un File di Frasi\n"},
  };
  for (const Case& c : cases) {
    const RunResult result = Run(c.args);
    EXPECT_EQ(result.exitCode, 2) << c.err;
    EXPECT_EQ(result.out, "") << c.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(dir.Read("PIENO.USO"), marks) << c.err;
  }
}

// Only sayings of one kind are drawn (short: at most -n characters, each line end counted), each
// once per cycle of that kind; the other kind's marks stay when a kind's cycle begins anew.
TEST_F(MultiEndToEnd, ShortAndLongEachHaveTheirOwnCycle) {
  dir.Write("MISTE.MOT",
            CrLfLines({"Corta uno (A)", "Questa invece e lunga assai (B)", "Corta due (C)",
                       "Corta tre (D)", "Anche questa e lunga assai (E)"}));
  const std::set<std::string> shortOnes = {"Corta uno (A)", "Corta due (C)", "Corta tre (D)"};
  const std::set<std::string> longOnes = {"Questa invece e lunga assai (B)",
                                          "Anche questa e lunga assai (E)"};
  std::set<std::string> seen;
  for (int run = 0; run < 2; ++run)
    seen.insert(Shown({"-l", "-n", "20", "miste.mot"}));
  EXPECT_EQ(seen, longOnes);
  seen.clear();
  for (int run = 0; run < 3; ++run)
    seen.insert(Shown({"--short", "--length=20", "miste.mot"}));
  EXPECT_EQ(seen, shortOnes);
  EXPECT_EQ(MarkedPhrases(dir.Read("MISTE.USO")), (std::vector<int>{1, 2, 3, 4, 5}));
  // A new cycle of the short ones: the long ones stay marked.
  EXPECT_TRUE(shortOnes.contains(Shown({"-s", "-n", "20", "miste.mot"})));
  std::vector<int> marks = MarkedPhrases(dir.Read("MISTE.USO"));
  EXPECT_EQ(marks.size(), 3u);
  EXPECT_TRUE(std::find(marks.begin(), marks.end(), 2) != marks.end());
  EXPECT_TRUE(std::find(marks.begin(), marks.end(), 5) != marks.end());
  // The limit decides the kind: at 10 characters every saying is long.
  EXPECT_EQ(Run({"-s", "-n", "10", "miste.mot"}).err,
            "ERRORE: Il File \"miste.mot\" Non Contiene Frasi Brevi\n");
}

// Over several files, the short sayings of all of them once each, never a long one.
TEST_F(MultiEndToEnd, ShortSayingsOfSeveralFiles) {
  fs::create_directories(dir.Path() / "frasi");
  dir.Write("frasi/UNO.MOT",
            CrLfLines({"Corta uno (A)", "Questa invece e lunga assai (B)", "Corta due (C)"}));
  dir.Write("frasi/due", "Corta tre\n%\nAnche questa, lunga assai\n\t-- Qualcuno\n%\nCorta 4\n");
  const std::set<std::string> shortOnes = {"Corta uno (A)", "Corta due (C)", "Corta tre",
                                           "Corta 4"};
  for (int cycle = 0; cycle < 2; ++cycle) {
    std::set<std::string> seen;
    for (std::size_t run = 0; run < shortOnes.size(); ++run)
      seen.insert(Shown({"-s", "-n", "20", "frasi"}));
    EXPECT_EQ(seen, shortOnes) << "cycle " << cycle;
  }
  EXPECT_EQ(Run({"-l", "-n", "100", "frasi"}).err,
            "ERRORE: La Cartella \"frasi\" Non Contiene Frasi Lunghe\n");
}

// The reset forgets every file's marks; the test mode looks at the first file alone and marks
// nothing.
TEST_F(MultiEndToEnd, ResetEveryFileAndTestTheFirst) {
  ThreeFiles();
  for (int run = 0; run < 5; ++run)
    Shown({"frasi"});
  Shown({"/R", "frasi"});
  const std::size_t marks = MarkedPhrases(dir.Read("frasi/PRIMO.USO")).size() +
                            MarkedPhrases(dir.Read("frasi/secondo.uso")).size() +
                            MarkedPhrases(dir.Read("frasi/terzo.uso")).size();
  EXPECT_EQ(marks, 1u);
  const std::string before = dir.Read("frasi/PRIMO.USO");
  const RunResult test = Run({"/T", "frasi"});
  EXPECT_EQ(test.exitCode, 0);
  EXPECT_NE(test.out.find("TEST del File \"frasi/PRIMO.MOT\":"), std::string::npos) << test.out;
  EXPECT_EQ(test.out.find("secondo"), std::string::npos) << test.out;
  EXPECT_EQ(dir.Read("frasi/PRIMO.USO"), before);
}

}  // namespace
}  // namespace mottario::testing
