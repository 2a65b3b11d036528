// The program's binary over fortune cookie files: whole sayings with their authors, wrapped and
// cut, every one once per cycle, and marks kept where the user may write them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"
#include "platform_testing/unprivileged.h"

namespace mottario::testing {
namespace {

namespace fs = std::filesystem;

std::string Numbered(int from, int to) {
  std::string lines;
  for (int i = from; i <= to; ++i)
    lines += "riga " + std::to_string(i) + "\n";
  return lines;
}

// A cookie file of our own, of every shape the cookie files hold, and its sayings as the plain
// output shows them.
const std::string kCookies =
    "Chi va piano va sano e va lontano.\n\t\t-- Proverbio Toscano\n%\n"
    "Prima di parlare -- dicono -- conta fino a dieci.\n   -- Nonna Lina\n%\n"
    "Una riga assai lunga, che passa gli ottanta caratteri e deve quindi andare a capo tra "
    "due parole.\n%\n"
    "Nome:\tvalore\n%\n"
    "Perch\xC3\xA9 la citt\xC3\xA0 \xC3\xA8 pi\xC3\xB9 bella?\n\t-- Anonimo\n%\n" +
    Numbered(1, 30) + "\t\t-- Autore Prolisso\n%\n" +
    "\n%\n"
    "Ultimo biscotto, senza segno alla fine.";

const std::vector<std::string> kShown = {
    "Chi va piano va sano e va lontano. (Proverbio Toscano)",
    "Prima di parlare -- dicono -- conta fino a dieci. (Nonna Lina)",
    "Una riga assai lunga, che passa gli ottanta caratteri e deve quindi andare a\n"
    "capo tra due parole.",
    "Nome:   valore",
    "Perch\xC3\xA9 la citt\xC3\xA0 \xC3\xA8 pi\xC3\xB9 bella? (Anonimo)",
    Numbered(1, 29) + "riga 30 (Autore Prolisso)",
    "Ultimo biscotto, senza segno alla fine.",
};

class CookieEndToEnd : public ::testing::Test {
 protected:
  RunRequest Request(const std::string& name) {
    return FolderRequest({.folder = dir.Path().string(), .args = {name}, .home = dir.File("home")});
  }

  // Runs as many times as the file has sayings: each shows a different one, whole.
  void ExpectOneCycle(const std::function<RunResult()>& run) {
    std::set<std::string> seen;
    for (std::size_t n = 0; n < kShown.size(); ++n) {
      const RunResult result = run();
      ASSERT_FALSE(result.timedOut);
      ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
      EXPECT_EQ(result.err, "");
      const std::string shown = Trimmed(result.out);
      EXPECT_NE(std::find(kShown.begin(), kShown.end(), shown), kShown.end()) << shown;
      seen.insert(shown);
    }
    EXPECT_EQ(seen.size(), kShown.size());
  }

  TempDir dir;
};

TEST_F(CookieEndToEnd, EverySayingOncePerCycleWithItsAuthor) {
  dir.Write("fortunes", kCookies);
  const auto run = [&] { return RunProgram(Request("fortunes")); };
  ExpectOneCycle(run);
  // A new cycle: every saying again, once.
  ExpectOneCycle(run);
  EXPECT_TRUE(dir.Exists("fortunes.uso"));
  EXPECT_EQ(dir.Read("fortunes.uss").size(), 4 * kShown.size());
}

// Cookie files of one shape each, and every saying of each as the plain output shows it: one
// run per saying shows each once.
struct ShapeCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> shown;
};

const std::string kWord100(100, 'w');

std::vector<ShapeCase> ShapeCases() {
  return {
      {"Cp437WithCrLf",
       "Non \x8A vero,\r\nma ci credo.\r\n\t-- Lui\r\n%\r\nCitt\x85 in festa, perci\x95 "
       "si balla.\r\n",
       {"Non \xC3\xA8 vero,\nma ci credo. (Lui)",
        "Citt\xC3\xA0 in festa, perci\xC3\xB2 si balla."}},
      // A row of 80 characters fills the screen's width: the line break after it leaves an
      // empty row, as for every phrase file.
      {"WordLongerThanALineCut",
       "Ecco: " + kWord100 + " fine.\n\t-- Lui\n%\nBreve.\n",
       {"Ecco:\n" + kWord100.substr(0, 80) + "\n" + kWord100.substr(80) + " fine. (Lui)",
        "Breve."}},
      {"AuthorOnALineOfItsOwnWhenTheLastLineIsFull",
       std::string(75, 'x') + "\n\t\t-- Zia Carla\n%\n" + std::string(68, 'y') +
           "\n                -- Zia Carla\n%\n",
       {std::string(75, 'x') + "\n                (Zia Carla)",
        std::string(68, 'y') + " (Zia Carla)"}},
      {"AuthorsWithTabsAndWithBlanks",
       "Uno.\n\t\t-- Tizio\n%\nDue.\n        -- Caio\n%\nTre.\n-- Sempronio\n",
       {"Uno. (Tizio)", "Due. (Caio)", "Tre. (Sempronio)"}},
      {"DashesInsideASentenceAndAloneAreText",
       "Prima -- poi.\n%\nFine.\n\t--\n%\n-- solo un autore\n",
       {"Prima -- poi.", "Fine.\n        --", "-- solo un autore"}},
      {"EmptyAndBlankCookiesSkipped", "%\n%\n\n%\n \t \n%\nUnico.\n%\n\n", {"Unico."}},
      {"OwnParenthesesKept",
       "Lo scrisse lui (sic).\n%\nBreve.\n\t-- C. Rossi (1950)\n",
       {"Lo scrisse lui (sic).", "Breve. (C. Rossi (1950))"}},
  };
}

void PrintTo(const ShapeCase& c, std::ostream* os) {
  *os << c.name;
}

class CookieShapes : public CookieEndToEnd, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(CookieShapes, EverySayingShownOnceAsLaidOut) {
  const ShapeCase& c = GetParam();
  dir.Write("biscotti", c.bytes);
  std::multiset<std::string> seen;
  for (std::size_t n = 0; n < c.shown.size(); ++n) {
    const RunResult result = RunProgram(Request("biscotti"));
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.err, "");
    seen.insert(Trimmed(result.out));
  }
  EXPECT_EQ(seen, std::multiset<std::string>(c.shown.begin(), c.shown.end()));
}

INSTANTIATE_TEST_SUITE_P(Files, CookieShapes, ::testing::ValuesIn(ShapeCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// The test mode names the kind of file it reports on, and pages through every saying.
TEST_F(CookieEndToEnd, TestModeReportsACookieFile) {
  dir.Write("fortunes", kCookies);
  RunRequest request = Request("fortunes");
  request.args.push_back("/T");
  const RunResult result = RunProgram(request);
  ASSERT_EQ(result.exitCode, 0) << result.out;
  EXPECT_NE(result.out.find(" Tipo File: Biscotti della Fortuna (testo tra righe di %)\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find(" Struttura: " + std::to_string(kShown.size()) + " Frasi"),
            std::string::npos)
      << result.out;
}

TEST_F(CookieEndToEnd, FileWithoutSeparatorsKeepsTheExtensionMessage) {
  dir.Write("frasi", "Nessun segno qui.\nNemmeno qui.\n");
  const RunResult result = RunProgram(Request("frasi"));
  EXPECT_NE(result.exitCode, 0);
  EXPECT_NE(result.out.find("ERRORE"), std::string::npos) << result.out;
  EXPECT_FALSE(dir.Exists("frasi.uso"));
}

// A folder the user may not write, as the system's cookie folders are: the marks go to the
// state folder, and every saying is shown once per cycle all the same.
TEST_F(CookieEndToEnd, ReadOnlyFolderKeepsItsMarksInTheStateFolder) {
  const std::optional<Account> account = UnprivilegedAccount();
  ASSERT_TRUE(account) << "no unprivileged account to run the program as";
  const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                    fs::perms::others_read | fs::perms::others_exec;
  const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(dir.Path(), open);
  fs::create_directories(dir.Path() / "home");
  fs::create_directories(dir.Path() / "giochi");
  const std::string binary = dir.File("mottario");
  fs::copy_file(MottarioBinary(), binary);
  fs::permissions(binary, open);
  dir.Write("giochi/fortunes", kCookies);
  ASSERT_TRUE(GiveToAccount(dir.Path() / "home", *account));
  ASSERT_TRUE(GiveToAccount(dir.Path() / "giochi", *account));
  fs::permissions(dir.Path() / "giochi", readOnly);

  const auto run = [&] {
    RunRequest request = Request("fortunes");
    request.workingDir = dir.File("giochi");
    std::vector<std::string> command = AsAccountCommand(*account);
    command.push_back(binary);
    request.program = command.front();
    request.args.insert(request.args.begin(), command.begin() + 1, command.end());
    return RunProgram(request);
  };
  ExpectOneCycle(run);
  ExpectOneCycle(run);

  std::set<std::string> beside;
  for (const auto& entry : fs::directory_iterator(dir.Path() / "giochi"))
    beside.insert(entry.path().filename().string());
  EXPECT_EQ(beside, std::set<std::string>{"fortunes"});
  std::set<std::string> kept;
  for (const auto& entry : fs::directory_iterator(dir.Path() / "home/.local/state/mottario"))
    kept.insert(entry.path().extension().string());
  EXPECT_EQ(kept, (std::set<std::string>{".uso", ".uss", ".ump"}));
}

}  // namespace
}  // namespace mottario::testing
