// fortune's options through the program's binary, on small cookie folders laid out as Debian
// lays out its own (the offensive cookies rot13-encoded in the folder "off" of a cookie
// folder): equal shares, the offensive cookies alone or with the others, the output in UTF-8
// whatever the locale, the wait after the saying, bundled letters; and the files and shares
// that -f lists beside those of Debian's fortune on the same folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFortune = "/usr/games/fortune";
constexpr const char* kStrfile = "/usr/bin/strfile";

// Cookies "<stem> n", n from 1, each with its "%" line.
std::string Cookies(const std::string& stem, int count) {
  std::string text;
  for (int n = 1; n <= count; ++n)
    text += stem + " " + std::to_string(n) + "\n%\n";
  return text;
}

// The text with each ASCII letter 13 places along, as Debian stores offensive cookies.
std::string Rot13(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>('a' + (c - 'a' + 13) % 26);
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>('A' + (c - 'A' + 13) % 26);
  }
  return text;
}

class FortuneOptions : public ::testing::Test {
 protected:
  // A cookie folder: "uno" of 1 cookie, "molti" of 40; its "off" holds "uno" of 2 offensive
  // cookies (one with its author, one with a letter outside ASCII) and "altro" of 1.
  void SetUp() override {
    fs::create_directories(dir.Path() / "biscotti/off");
    dir.Write("biscotti/uno", "Solo uno\n%\n");
    dir.Write("biscotti/molti", Cookies("Molti", 40));
    dir.Write(
        "biscotti/off/uno",
        Rot13("Offensivo uno\n\t\t-- Autore Ignoto\n%\nOffensivo due, caff") + "\xC3\xA8 42\n%\n");
    dir.Write("biscotti/off/altro", Rot13("Offensivo Altro\n%\n"));
  }

  RunResult Run(std::vector<std::string> args, std::map<std::string, std::string> env = {},
                int timeoutSeconds = 30) {
    env.emplace("XDG_DATA_DIRS", dir.File("nessun-dato"));
    env.emplace("LC_ALL", "C.UTF-8");
    return RunInFolder({.folder = dir.Path().string(),
                        .args = std::move(args),
                        .home = dir.File("casa"),
                        .env = std::move(env),
                        .timeoutSeconds = timeoutSeconds});
  }
  // A run that shows a saying: its text.
  std::string Shown(std::vector<std::string> args) {
    const RunResult result = Run(args);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_FALSE(result.timedOut);
    return Trimmed(result.out);
  }
  // The sayings of as many runs.
  std::multiset<std::string> ShownInRuns(const std::vector<std::string>& args, int runs) {
    std::multiset<std::string> shown;
    for (int run = 0; run < runs; ++run)
      shown.insert(Shown(args));
    return shown;
  }

  TempDir dir;
};

const std::set<std::string> kOffensive = {"Offensivo uno (Autore Ignoto)",
                                          "Offensivo due, caff\xC3\xA8 42", "Offensivo Altro"};

// -e: the file of one cookie and the file of forty each take about half the runs, each cycling
// on its own, whether they are named or are a folder's; without it the one cookie comes up
// once in each cycle of all 41.
TEST_F(FortuneOptions, EqualSharesGiveEachFileHalfTheRuns) {
  constexpr int kRuns = 120;
  const double sigma = std::sqrt(kRuns * 0.25);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-e", "biscotti/uno", "biscotti/molti"},
        std::vector<std::string>{"--equal", "biscotti"}}) {
    const std::multiset<std::string> shown = ShownInRuns(args, kRuns);
    const auto fromOne = static_cast<double>(shown.count("Solo uno"));
    EXPECT_NEAR(fromOne, kRuns / 2.0, 5 * sigma) << args.back();
    // Molti's draws make whole cycles: none twice among the first forty of them.
    std::set<std::string> distinct(shown.begin(), shown.end());
    EXPECT_EQ(distinct.size() - 1,
              std::min<std::size_t>(40, shown.size() - shown.count("Solo uno")))
        << args.back();
    fs::remove_all(dir.Path() / "casa");
    for (const char* name : {"uno", "molti"}) {
      fs::remove(dir.Path() / "biscotti" / (std::string(name) + ".uso"));
      fs::remove(dir.Path() / "biscotti" / (std::string(name) + ".uss"));
    }
  }
  // Without -e a cycle of all 41 shows the one cookie once: 2 cycles and 38 runs, 2 or 3.
  const std::size_t fromOne = ShownInRuns({"biscotti"}, kRuns).count("Solo uno");
  EXPECT_GE(fromOne, 2u);
  EXPECT_LE(fromOne, 3u);
}

// -o: the offensive cookies alone, decoded, each once in a cycle; -a: those and the others,
// each once in a cycle of all 44. Bundled with other letters they read alike.
TEST_F(FortuneOptions, OffensiveAloneOrWithTheOthers) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-o", "biscotti"},
                                               {"--offensive", "biscotti/off"},
                                               {"-so", "biscotti"}}) {
    const std::multiset<std::string> shown = ShownInRuns(args, 3);
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()), kOffensive) << args.front();
    fs::remove_all(dir.Path() / "casa");
    fs::remove(dir.Path() / "biscotti/off/uno.uso");
    fs::remove(dir.Path() / "biscotti/off/altro.uso");
  }
  const std::multiset<std::string> all = ShownInRuns({"-a", "biscotti"}, 44);
  const std::set<std::string> distinct(all.begin(), all.end());
  EXPECT_EQ(distinct.size(), 44u);
  for (const std::string& offensive : kOffensive)
    EXPECT_TRUE(distinct.contains(offensive)) << offensive;
  EXPECT_TRUE(distinct.contains("Solo uno"));
  EXPECT_TRUE(distinct.contains("Molti 40"));
  // Bundled with -c and -e: the file's name, then an offensive cookie or another.
  const std::string named = Shown({"-cae", "biscotti"});
  EXPECT_TRUE(named.starts_with("(biscotti/")) << named;
}

// The cookies of a folder "off" are read decoded wherever they are met: named alone, found by
// a search (the stored text is never matched), and with -u, which leaves them decoded as
// fortune does. The file named alone, -a and -o leave as it is, as fortune does.
TEST_F(FortuneOptions, OffensiveCookiesAreDecodedWhereverMet) {
  EXPECT_EQ(Shown({"biscotti/off/altro"}), "Offensivo Altro");
  EXPECT_EQ(Shown({"-u", "biscotti/off/altro"}), "Offensivo Altro");
  EXPECT_EQ(Shown({"-o", "biscotti/uno"}), "Solo uno");
  const RunResult found = Run({"-o", "-m", "caff\xC3\xA8 4", "biscotti"});
  EXPECT_EQ(found.exitCode, 0);
  EXPECT_EQ(Trimmed(found.out), "(biscotti/off/uno)\n%\nOffensivo due, caff\xC3\xA8 42\n%");
  const RunResult stored = Run({"-a", "-m", Rot13("Offensivo"), "biscotti"});
  EXPECT_EQ(stored.exitCode, 1) << stored.out;
  EXPECT_EQ(stored.out, "");
}

// With -o a folder without offensive cookies holds no saying: an error naming where they were
// looked for, nothing shown. With -a it is drawn from as it is, and a folder with them is told
// of as the folder named.
TEST_F(FortuneOptions, FolderWithoutOffensiveCookies) {
  fs::create_directories(dir.Path() / "puliti");
  dir.Write("puliti/pulito", "Pulito\n%\n");
  const RunResult offensive = Run({"-o", "puliti"});
  EXPECT_EQ(offensive.exitCode, 2);
  EXPECT_EQ(offensive.out + offensive.err,
            "ERRORE: La Cartella \"puliti/off\" Non Contiene Frasi\n");
  EXPECT_EQ(Shown({"-a", "puliti"}), "Pulito");
  EXPECT_FALSE(fs::exists(dir.Path() / "puliti/off"));
  // With its offensive cookies beside it, a folder named alone is still the one told of.
  const RunResult none = Run({"-a", "-s", "-n", "1", "biscotti"});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_EQ(none.out + none.err, "ERRORE: La Cartella \"biscotti\" Non Contiene Frasi Brevi\n");
}

// Without a name, -o and -a draw from fortune's first cookie folder, as fortune does, and
// without them the program's own phrase file is looked for as ever.
TEST_F(FortuneOptions, WithoutANameTheCookieFolderOfTheDataFolders) {
  fs::create_directories(dir.Path() / "dati/games");
  fs::rename(dir.Path() / "biscotti", dir.Path() / "dati/games/fortunes");
  const std::map<std::string, std::string> data = {{"XDG_DATA_DIRS", dir.File("dati")},
                                                   {"LC_ALL", "C"}};
  std::set<std::string> shown;
  for (int run = 0; run < 3; ++run) {
    const RunResult result = Run({"-o"}, data);
    EXPECT_EQ(result.exitCode, 0) << result.out;
    shown.insert(Trimmed(result.out));
  }
  EXPECT_EQ(shown, kOffensive);
  // The data folder is shared: the marks of its offensive cookies are the user's, kept in the
  // state folder, and nothing is written beside them.
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path() / "dati"))
    EXPECT_FALSE(entry.path().string().ends_with(".uso")) << entry.path();
  EXPECT_FALSE(fs::is_empty(dir.Path() / "casa/.local/state/mottario"));
  const RunResult all = Run({"-a", "-f"}, data);
  EXPECT_EQ(all.exitCode, 0) << all.out;
  EXPECT_NE(all.out.find("games/fortunes/off/altro"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("games/fortunes/molti"), std::string::npos) << all.out;
  const RunResult none = Run({}, data);
  EXPECT_EQ(none.out.find("Offensivo"), std::string::npos) << none.out;
  EXPECT_EQ(none.out.find("Molti"), std::string::npos) << none.out;
}

// -u: UTF-8 out where the locale names another character set, which otherwise gets ASCII.
TEST_F(FortuneOptions, Utf8WhateverTheLocale) {
  dir.Write("accenti", "Caff\xC3\xA8 \xE2\x80\x94 na\xC3\xAFve\n%\n");
  const std::map<std::string, std::string> latin = {{"LC_ALL", "it_IT.ISO-8859-1"}};
  const RunResult ascii = Run({"accenti"}, latin);
  EXPECT_EQ(Trimmed(ascii.out), "Caffe' - naive");
  const RunResult utf8 = Run({"-u", "accenti"}, latin);
  EXPECT_EQ(Trimmed(utf8.out), "Caff\xC3\xA8 \xE2\x80\x94 na\xC3\xAFve");
}

// The rows of a saying's output joined by blanks, as the words were before they were wrapped.
std::string Unwrapped(const std::string& out) {
  std::string text = Trimmed(out);
  for (char& c : text)
    c = c == '\n' ? ' ' : c;
  return text;
}

// -w: the saying is out and marked, and the program still waits: a saying of 196 characters
// asks for 9 seconds, so it is still running when the run is stopped after 4, whatever the
// machine's speed; the listing then finds the saying marked, saved before the wait.
TEST_F(FortuneOptions, WaitAfterTheSaying) {
  std::string longOne = "parola";
  for (int word = 1; word < 28; ++word)
    longOne += " parola";
  dir.Write("attesa", longOne + "\n%\nBreve\n%\n");
  // Long sayings only, so that the long one is drawn.
  const RunResult waited = Run({"-w", "-ln", "150", "attesa"}, {}, 4);
  EXPECT_TRUE(waited.timedOut) << "-w ended before its 9 seconds";
  EXPECT_EQ(Unwrapped(waited.out), longOne);
  const RunResult listed = Run({"-f", "attesa"});
  EXPECT_EQ(Trimmed(listed.out),
            "  Quota    Frasi  Da Mostrare  File\n100.00%        2            1  attesa");
  // Without -w the same run ends by itself.
  const RunResult unwaited = Run({"-ln", "150", "attesa"});
  EXPECT_FALSE(unwaited.timedOut);
  EXPECT_EQ(Unwrapped(unwaited.out), longOne);
}

// Debian's fortune on the same folder, given by its absolute path: the files -f lists and,
// with -e, their shares are fortune's. fortune takes its offensive folder only when no name
// is given, as fortune's -a and -o do with its own folder; -a and -o here are compared with
// fortune given the two folders and the folder "off" alone.
TEST_F(FortuneOptions, FilesListedAsFortuneListsThem) {
  if (access(kFortune, X_OK) != 0 || access(kStrfile, X_OK) != 0)
    GTEST_SKIP() << "Debian's fortune is not installed (scripts/install-deps.sh installs it)";
  const std::string folder = dir.File("biscotti");
  const std::string off = dir.File("biscotti/off");
  for (const char* name : {"uno", "molti", "off/uno", "off/altro"}) {
    const bool rotated = std::string(name).starts_with("off/");
    const std::string command =
        std::string(kStrfile) + (rotated ? " -x" : "") + " -s " + folder + "/" + name;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // Each file that a listing names, by its full path, with its share where one is shown.
  const auto ours = [&](std::vector<std::string> args) {
    const RunResult result = Run(std::move(args));
    EXPECT_EQ(result.exitCode, 0) << result.out;
    std::map<std::string, std::string> files;
    std::istringstream rows(result.out);
    std::string row;
    std::getline(rows, row);  // the heading
    const bool shares = row.find("Quota") != std::string::npos;
    while (std::getline(rows, row)) {
      std::istringstream words(row);
      std::string share, count, unshown, name;
      if (shares)
        words >> share;
      words >> count >> unshown >> name;
      files[name] = share;
    }
    return files;
  };
  // fortune writes its list on standard error.
  const auto fortunes = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "-f");
    const RunResult result = RunInFolder({.folder = dir.Path().string(),
                                          .args = args,
                                          .program = kFortune,
                                          .home = dir.File("casa")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string text = result.out + result.err;
    std::map<std::string, std::string> files;
    std::istringstream rows(text);
    std::string row, within;
    while (std::getline(rows, row)) {
      std::istringstream words(row);
      std::string share, name;
      words >> share >> name;
      if (name.starts_with("/")) {
        within = name;
        if (!fs::is_directory(name))
          files[name] = share;
      } else {
        files[within + "/" + name] = share;
      }
    }
    return files;
  };
  EXPECT_EQ(ours({"-f", folder}), fortunes({folder}));
  EXPECT_EQ(ours({"-f", "-e", folder}), fortunes({"-e", folder}));
  EXPECT_EQ(ours({"-ef", folder + "/uno", folder + "/molti"}),
            fortunes({"-e", folder + "/uno", folder + "/molti"}));
  EXPECT_EQ(ours({"-f", "-o", folder}), fortunes({off}));
  EXPECT_EQ(ours({"-f", "-a", folder}), fortunes({folder, off}));
  EXPECT_EQ(ours({"-fae", folder}), fortunes({"-e", folder, off}));
  EXPECT_EQ(ours({"-eo", "-f", folder}), fortunes({"-e", off}));
}

}  // namespace
}  // namespace mottario::testing
