// The program's binary run as its users are, by an unprivileged account: where the usage and
// index files go when they cannot be kept beside the phrase file, and files beside it that
// must not be written (a symbolic link, another user's file).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/file_names.h"
#include "app/phrase_files.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"
#include "platform_testing/unprivileged.h"

namespace mottario::testing {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kReadOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec;
constexpr fs::perms kOpenFolder = kReadOnlyFolder | fs::perms::owner_write;

// n sayings, each naming its file and number, so that the output tells which one was shown.
std::string Sayings(const std::string& label, int n) {
  std::string text;
  for (int k = 1; k <= n; ++k)
    text += "Detto " + std::to_string(k) + " di " + label + " (Autore)\r\n";
  return text;
}

std::set<std::string> Shown(const std::string& label, int n) {
  std::set<std::string> shown;
  for (int k = 1; k <= n; ++k)
    shown.insert("Detto " + std::to_string(k) + " di " + label + " (Autore)\n");
  return shown;
}

std::string Report(int phrases) {
  return "Struttura: " + std::to_string(phrases) + " Frasi";
}

class StateEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    account = UnprivilegedAccount();
    ASSERT_TRUE(account) << "no unprivileged account to run the program as";
    fs::permissions(dir.Path(), kOpenFolder);
    for (const char* sub : {"bin", "home", "work"})
      fs::create_directory(dir.Path() / sub);
    binary = dir.File("bin/mottario");
    fs::copy_file(MottarioBinary(), binary);
    fs::permissions(binary, kOpenFolder);
    env = {{"PATH", "/usr/bin:/bin"},
           {"HOME", dir.File("home")},
           {"XDG_DATA_HOME", dir.File("home/share")},
           {"XDG_DATA_DIRS", dir.File("no-data")},
           {"XDG_STATE_HOME", dir.File("home/state")}};
    Give("home");
    Give("work");
  }

  void Give(const std::string& relative) {
    ASSERT_TRUE(GiveToAccount(dir.Path() / relative, *account));
  }

  // A folder of phrase files that the account may read and not write.
  void ReadOnlyFolder(const std::string& relative,
                      const std::map<std::string, std::string>& phraseFiles) {
    fs::create_directories(dir.Path() / relative);
    for (const auto& [name, bytes] : phraseFiles)
      dir.Write(relative + "/" + name, bytes);
    fs::permissions(dir.Path() / relative, kReadOnlyFolder);
  }

  // The request with the fixture's environment, whole: some tests take XDG_STATE_HOME away.
  RunRequest WithFixtureEnv(RunRequest request) const {
    request.env = env;
    request.replaceEnv = true;
    return request;
  }

  // The program run by the account (or by the user running the tests), in a folder of the
  // test's.
  RunResult Run(std::vector<std::string> args, const std::string& folder = "work",
                bool unprivileged = true, const std::string& program = "") {
    RunResult result = RunProgram(
        WithFixtureEnv(FolderRequest({.folder = dir.File(folder),
                                      .args = std::move(args),
                                      .program = program.empty() ? binary : program,
                                      .asAccount = !unprivileged     ? std::vector<std::string>{}
                                                   : through.empty() ? AsAccountCommand(*account)
                                                                     : through})));
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0) << result.out;
    return result;
  }

  // What n runs of the phrase file show, each output once.
  std::set<std::string> RunTimes(int n, const std::vector<std::string>& args,
                                 const std::string& folder = "work") {
    std::set<std::string> shown;
    for (int run = 0; run < n; ++run)
      shown.insert(Run(args, folder).out);
    return shown;
  }

  std::set<std::string> Entries(const std::string& relative) const {
    std::set<std::string> names;
    if (fs::is_directory(dir.Path() / relative)) {
      for (const auto& entry : fs::directory_iterator(dir.Path() / relative))
        names.insert(entry.path().filename().string());
    }
    return names;
  }

  app::StateFileNames StateFiles(const std::string& phraseFile,
                                 const std::string& stateHome = "home/state") const {
    return app::DeriveStateFileNames(dir.File(phraseFile), dir.File(stateHome));
  }

  TempDir dir;
  std::optional<Account> account;
  std::string binary;
  std::map<std::string, std::string> env;
  // When set, the words that start every run of the account's in place of AsAccountCommand.
  std::vector<std::string> through;
};

// Every file under the folder with its bytes.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    files[entry.path().string()] = entry.is_regular_file() ? ReadBytes(entry.path()) : "";
  return files;
}

// A phrase file in a data folder that every user shares keeps its marks in the user's state
// folder whoever runs, as the user running the tests (root, who may write there, in CI): one
// in an XDG_DATA_DIRS entry, found by its bare name or named by its path, one in the install
// prefix's share, a cookie file in games/fortunes there; an old collection's usage file lying
// beside one is left as it is. Three runs show the three sayings and write nothing there.
TEST_F(StateEndToEnd, SharedDataFoldersKeepNoState) {
  env["XDG_DATA_DIRS"] = dir.File("data");
  const std::string program = dir.File("prefix/bin/mottario");
  fs::create_directories(dir.Path() / "prefix/bin");
  fs::copy_file(binary, program);
  const auto write = [&](const std::string& relative, const std::string& bytes) {
    fs::create_directories((dir.Path() / relative).parent_path());
    dir.Write(relative, bytes);
  };
  write("data/mottario/FRASI.MOT", Sayings("frasi", 3));
  write("data/vecchia/ALTRE.MOT", Sayings("altre", 3));
  write("data/vecchia/ALTRE.USO", std::string(24, '\0'));
  write("prefix/share/mottario/PREFISSO.MOT", Sayings("prefisso", 3));
  write("data/games/fortunes/biscotti",
        "Detto 1 di biscotti\n\t\t-- Autore\n%\nDetto 2 di biscotti\n\t\t-- Autore\n%\n"
        "Detto 3 di biscotti\n\t\t-- Autore\n");
  struct Case {
    std::string name;
    std::string label;
  };
  const Case cases[] = {{"frasi.mot", "frasi"},
                        {dir.File("data/vecchia/ALTRE.MOT"), "altre"},
                        {"prefisso.mot", "prefisso"},
                        {"biscotti", "biscotti"}};
  const auto before =
      std::make_pair(Contents(dir.Path() / "data"), Contents(dir.Path() / "prefix"));
  for (const Case& c : cases) {
    std::set<std::string> shown;
    for (int run = 0; run < 3; ++run)
      shown.insert(Run({c.name}, "work", false, program).out);
    EXPECT_EQ(shown, Shown(c.label, 3)) << c.name;
  }
  EXPECT_EQ(Contents(dir.Path() / "data"), before.first);
  EXPECT_EQ(Contents(dir.Path() / "prefix"), before.second);
  std::size_t usageFiles = 0;
  for (const std::string& name : Entries("home/state/mottario"))
    usageFiles += name.ends_with(".uso") ? 1u : 0u;
  EXPECT_EQ(usageFiles, 4u);
}

// A phrase file reached through a symbolic link of the user's into a shared data folder (a
// link to the folder of cookies, a link to one file of it) counts as inside shared data: run
// by the user running the tests (root in CI, who may write there) and by the unprivileged
// account, three runs show the three sayings, their marks are kept in the state folder, and
// nothing is written beside the link or into the data folder.
TEST_F(StateEndToEnd, LinkIntoSharedDataKeepsNoStateBesideIt) {
  env["XDG_DATA_DIRS"] = dir.File("data");
  fs::create_directories(dir.Path() / "data/games/fortunes");
  dir.Write("data/games/fortunes/biscotti",
            "Detto 1 di biscotti\n\t\t-- Autore\n%\nDetto 2 di biscotti\n\t\t-- Autore\n%\n"
            "Detto 3 di biscotti\n\t\t-- Autore\n");
  dir.Write("data/games/fortunes/FRASI.MOT", Sayings("frasi", 3));
  struct Case {
    std::string link;    // in work/, made by the test
    std::string target;  // what it names
    std::string name;    // as typed, in work/
    std::string label;
  };
  const Case cases[] = {
      {"cartella", dir.File("data/games/fortunes"), "cartella/biscotti", "biscotti"},
      {"biscotti", dir.File("data/games/fortunes/biscotti"), "biscotti", "biscotti"},
      {"cartella", "../data/games/fortunes", "cartella/FRASI.MOT", "frasi"},
      {"frasi.mot", "../data/games/fortunes/FRASI.MOT", "frasi.mot", "frasi"},
  };
  const std::map<std::string, std::string> before = Contents(dir.Path() / "data");
  for (const bool unprivileged : {false, true}) {
    for (const Case& c : cases) {
      const std::string trace = c.name + (unprivileged ? " (unprivileged)" : "");
      fs::remove_all(dir.Path() / "home/state");
      fs::remove(dir.Path() / "work" / c.link);
      fs::create_symlink(c.target, dir.Path() / "work" / c.link);
      Give("work");
      std::set<std::string> shown;
      for (int run = 0; run < 3; ++run)
        shown.insert(Run({c.name}, "work", unprivileged).out);
      EXPECT_EQ(shown, Shown(c.label, 3)) << trace;
      EXPECT_EQ(Entries("work"), std::set<std::string>{c.link}) << trace;
      EXPECT_TRUE(fs::is_regular_file(StateFiles("work/" + c.name).usage)) << trace;
      EXPECT_EQ(Contents(dir.Path() / "data"), before) << trace;
      fs::remove(dir.Path() / "work" / c.link);
    }
  }
}

// A folder the user may not write: N runs show the N sayings, the marks kept in the state
// folder under the default state home (~/.local/state), made for the user alone; nothing
// appears beside the phrase file; the next N runs are a new cycle; the test mode counts N.
TEST_F(StateEndToEnd, ReadOnlyFolderKeepsTheMarksInTheStateFolder) {
  ReadOnlyFolder("sola", {{"frasi.mot", Sayings("sola", 5)}});
  env.erase("XDG_STATE_HOME");
  const std::vector<std::string> args = {dir.File("sola/frasi.mot")};
  EXPECT_EQ(RunTimes(5, args), Shown("sola", 5));
  EXPECT_EQ(Entries("sola"), std::set<std::string>{"frasi.mot"});
  const app::StateFileNames state = StateFiles("sola/frasi.mot", "home/.local/state");
  EXPECT_TRUE(fs::is_regular_file(state.usage));
  EXPECT_TRUE(fs::is_regular_file(state.index));
  EXPECT_TRUE(fs::is_regular_file(state.prints));
  EXPECT_EQ(Entries("home/.local/state/mottario").size(), 3u);
  EXPECT_EQ(fs::status(state.directory).permissions(), fs::perms::owner_all);
  EXPECT_EQ(RunTimes(5, args), Shown("sola", 5));
  EXPECT_NE(Run({args[0], "/T"}).out.find(Report(5)), std::string::npos);
  EXPECT_EQ(Entries("sola"), std::set<std::string>{"frasi.mot"});
}

// Runs started together take turns through the lock on the phrase file, whose folder they
// may not write: each finds the marks the one before kept in the state folder.
TEST_F(StateEndToEnd, RunsAtOnceTakeTurnsWithTheStateFolder) {
  constexpr int kRuns = 8;
  ReadOnlyFolder("sola", {{"frasi.mot", Sayings("sola", kRuns)}});
  const RunResult r = RunProgram(WithFixtureEnv(
      FolderRequest({.folder = dir.File("sola"),
                     .args = {"-c", "for i in 1 2 3 4 5 6 7 8; do \"$0\" \"$1\" & done; wait",
                              binary, "frasi.mot"},
                     .program = "/bin/sh",
                     .asAccount = AsAccountCommand(*account)})));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::multiset<std::string> shown;
  for (std::size_t start = 0; start < r.out.size();) {
    const std::size_t end = r.out.find('\n', start);
    shown.insert(r.out.substr(start, end - start + 1));
    start = end == std::string::npos ? r.out.size() : end + 1;
  }
  const std::set<std::string> all = Shown("sola", kRuns);
  EXPECT_EQ(shown, std::multiset<std::string>(all.begin(), all.end())) << r.out;
  EXPECT_EQ(Entries("sola"), std::set<std::string>{"frasi.mot"});
}

// Where no state can be kept at all (the state home is a folder the user may not write
// either), every run still counts the file and shows one of its sayings.
TEST_F(StateEndToEnd, NoPlaceForStateStillCountsAndShows) {
  ReadOnlyFolder("sola", {{"frasi.mot", Sayings("sola", 3)}});
  ReadOnlyFolder("chiusa", {});
  env["XDG_STATE_HOME"] = dir.File("chiusa");
  const std::string test = Run({"frasi.mot", "/T"}, "sola").out;
  EXPECT_NE(test.find(Report(3)), std::string::npos) << test;
  for (int run = 0; run < 3; ++run)
    EXPECT_EQ(Shown("sola", 3).count(Run({"frasi.mot"}, "sola").out), 1u);
  EXPECT_EQ(Entries("sola"), std::set<std::string>{"frasi.mot"});
  EXPECT_EQ(Entries("chiusa"), std::set<std::string>{});
}

// Installed under a prefix that nobody may write, a bare "mottario" greets the user with a
// different saying at each run until all have been shown.
TEST_F(StateEndToEnd, BareRunOfAReadOnlyInstallShowsEverySaying) {
  const std::string prefix = dir.File("prefix");
  const RunResult installed = InstallBuildUnder(MOTTARIO_CMAKE_COMMAND, prefix);
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
  const std::string program = prefix + "/bin/mottario";
  std::vector<fs::path> paths{prefix};
  for (const auto& entry : fs::recursive_directory_iterator(prefix))
    paths.push_back(entry.path());
  for (const fs::path& path : paths) {
    fs::permissions(path,
                    fs::is_directory(path) || path == program
                        ? kReadOnlyFolder
                        : fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }

  const std::string test = Run({"/T"}, "work", true, program).out;
  const std::size_t at = test.find("Struttura: ");
  ASSERT_NE(at, std::string::npos) << test;
  const int phrases = std::stoi(test.substr(at + 11));
  ASSERT_GT(phrases, 1);
  std::set<std::string> shown;
  for (int run = 0; run < phrases; ++run) {
    const RunResult r = Run({}, "work", true, program);
    EXPECT_FALSE(r.out.empty());
    shown.insert(r.out);
  }
  EXPECT_EQ(shown.size(), static_cast<std::size_t>(phrases));
  EXPECT_EQ(Entries("prefix/share/mottario"), std::set<std::string>{"MOTTARIO.MOT"});
  EXPECT_TRUE(fs::exists(StateFiles("prefix/share/mottario/MOTTARIO.MOT").usage));
}

// Two phrase files of the same name in two read-only folders, named from the folder they lie
// in: each has marks of its own.
TEST_F(StateEndToEnd, SameNameInTwoReadOnlyFoldersSharesNoState) {
  ReadOnlyFolder("uno", {{"frasi.mot", Sayings("uno", 3)}});
  ReadOnlyFolder("due", {{"frasi.mot", Sayings("due", 3)}});
  std::set<std::string> first;
  std::set<std::string> second;
  for (int run = 0; run < 3; ++run) {
    first.insert(Run({"frasi.mot"}, "uno").out);
    second.insert(Run({"frasi.mot"}, "due").out);
  }
  EXPECT_EQ(first, Shown("uno", 3));
  EXPECT_EQ(second, Shown("due", 3));
  EXPECT_EQ(Entries("home/state/mottario").size(), 6u);
}

// A usage file beside the phrase file that is a symbolic link to another file of the user's:
// the file it names is left as it is, the link stays, and the marks go to the state folder.
TEST_F(StateEndToEnd, SymlinkedUsageFileIsNotWrittenThrough) {
  dir.Write("work/frasi.mot", Sayings("work", 3));
  dir.Write("home/lettera.txt", "Cara zia,\n");
  fs::create_symlink(dir.File("home/lettera.txt"), dir.File("work/frasi.uso"));
  Give("work");
  Give("home");
  EXPECT_EQ(RunTimes(3, {"frasi.mot"}), Shown("work", 3));
  EXPECT_EQ(ReadBytes(dir.Path() / "home/lettera.txt"), "Cara zia,\n");
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "work/frasi.uso"));
  EXPECT_EQ(Entries("work"), (std::set<std::string>{"frasi.mot", "frasi.uso"}));
  EXPECT_TRUE(fs::exists(StateFiles("work/frasi.mot").usage));
}

// A usage file of root's in a folder open to everyone with the sticky bit (as /tmp), even one
// whose bits let everyone write it: another user's runs leave it and its index byte for byte
// and keep their marks in their own state folder. Where the tests run as a user who may give
// a file to no one, the account's runs are the program in a user namespace of its own, as its
// root, with files of the real root's (/etc/passwd and /etc/group, on every system) mounted
// over the two: no account of that namespace owns them, so they are another user's there.
TEST_F(StateEndToEnd, RootsUsageFileInAStickyFolderIsLeftAlone) {
  if (geteuid() != 0)
    through = {"/usr/bin/unshare",
               "--user",
               "--map-root-user",
               "--mount",
               "--",
               "/bin/sh",
               "-c",
               "mount --bind /etc/passwd \"$1\" && mount --bind /etc/group \"$2\" && shift 2 && "
               "exec \"$@\"",
               "sh",
               dir.File("comune/frasi.uso"),
               dir.File("comune/frasi.uss")};
  fs::create_directory(dir.Path() / "comune");
  fs::permissions(dir.Path() / "comune", fs::perms::all | fs::perms::sticky_bit);
  dir.Write("comune/frasi.mot", Sayings("comune", 3));
  Run({"frasi.mot"}, "comune", false);
  const fs::perms everyone = fs::perms::owner_read | fs::perms::owner_write |
                             fs::perms::group_read | fs::perms::group_write |
                             fs::perms::others_read | fs::perms::others_write;
  std::map<std::string, std::string> before;
  for (const char* name : {"frasi.uso", "frasi.uss"}) {
    ASSERT_TRUE(dir.Exists(std::string("comune/") + name)) << name;
    fs::permissions(dir.Path() / "comune" / name, everyone);
    before[name] = dir.Read(std::string("comune/") + name);
  }
  EXPECT_EQ(RunTimes(3, {"frasi.mot"}, "comune"), Shown("comune", 3));
  for (const auto& [name, bytes] : before)
    EXPECT_EQ(dir.Read("comune/" + name), bytes) << name;
  EXPECT_EQ(Entries("comune"), (std::set<std::string>{"frasi.mot", "frasi.uso", "frasi.uss"}));
  EXPECT_TRUE(fs::exists(StateFiles("comune/frasi.mot").usage));
}

// A compressed file beside a text one of the same name keeps marks of its own: runs of the two
// in turn each go through their own cycle instead of starting over.
TEST_F(StateEndToEnd, TextAndCompressedFileOfOneNameTakeTurns) {
  dir.Write("work/frasi.mot", Sayings("testo", 4));
  dir.Write("altro.txt", Sayings("compresso", 4));
  RunRequest pack;
  pack.program = BuildDir() + "/mottario-pack";
  pack.args = {dir.File("altro.txt"), dir.File("work/frasi.cmp")};
  const RunResult packed = RunProgram(pack);
  ASSERT_EQ(packed.exitCode, 0) << packed.out << packed.err;
  Give("work");
  std::set<std::string> text;
  std::set<std::string> compressed;
  for (int run = 0; run < 4; ++run) {
    text.insert(Run({"frasi.mot"}).out);
    compressed.insert(Run({"frasi.cmp"}).out);
  }
  EXPECT_EQ(text, Shown("testo", 4));
  EXPECT_EQ(compressed, Shown("compresso", 4));
  const std::set<std::string> beside = Entries("work");
  EXPECT_TRUE(beside.count("frasi.uso") == 1 && beside.count("frasi.uco") == 1);
  // The state folder holds the two files' prints and nothing else of theirs.
  EXPECT_EQ(Entries("home/state/mottario"),
            (std::set<std::string>{
                StateFiles("work/frasi.mot")
                    .prints.substr(StateFiles("work/frasi.mot").directory.size() + 1),
                StateFiles("work/frasi.cmp")
                    .prints.substr(StateFiles("work/frasi.cmp").directory.size() + 1)}));
}

// The prints of a phrase file whose usage file lies beside it go to the state folder, which a
// run makes only in a home of its own: root running with the account's home (sudo keeps HOME)
// makes none there, which would shut the account out of its own state folder; the account's
// runs then make it as theirs. Run by an unprivileged user, the home is that user's own and
// both runs make it alike.
TEST_F(StateEndToEnd, NoStateFolderIsMadeInAnotherUsersHome) {
  dir.Write("work/frasi.mot", Sayings("work", 3));
  const bool anotherUsersHome = account->uid != geteuid();
  EXPECT_EQ(Shown("work", 3).count(Run({"frasi.mot"}, "work", false).out), 1u);
  EXPECT_EQ(fs::exists(dir.Path() / "home/state"), !anotherUsersHome);
  const app::StateFileNames state = StateFiles("work/frasi.mot");
  EXPECT_EQ(fs::exists(state.prints), !anotherUsersHome);
  Give("work");
  EXPECT_EQ(Shown("work", 3).count(Run({"frasi.mot"}).out), 1u);
  struct stat info {};
  ASSERT_EQ(stat(state.directory.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, account->uid);
  EXPECT_TRUE(fs::is_regular_file(state.prints));
}

// Phrase files of one name in one folder, each with sayings of its own, run in turn and as
// the folder: every run shows a saying not shown before in its file's cycle, in either order
// of the runs, so no two of them share a usage or index file. Of those whose state names are
// the same, the first in the order .MOT, .TXT, cookie file keeps its files beside them and the
// others keep theirs in the state folder; a .CMP keeps its own .UCO and .UCS beside them; names
// in other cases are each their own file's.
struct NamesakeCase {
  const char* name;
  std::vector<std::string> files;  // a name without an extension of ours holds cookies
  std::set<std::string> beside;    // every entry of the folder after the runs
  int inStateFolder = 0;           // the usage files kept in the state folder
};

const NamesakeCase kNamesakeCases[] = {
    {"MotAndTxt", {"x.mot", "x.txt"}, {"x.mot", "x.txt", "x.uso", "x.uss"}, 1},
    {"MotTxtAndCmp",
     {"x.mot", "x.txt", "x.cmp"},
     {"x.mot", "x.txt", "x.cmp", "x.uso", "x.uss", "x.uco", "x.ucs"},
     1},
    {"TwoCases", {"a.mot", "A.MOT"}, {"a.mot", "A.MOT", "a.uso", "a.uss", "A.USO", "A.USS"}, 0},
    {"CapitalsAndACookieFile",
     {"X.MOT", "X.TXT", "x.txt", "x"},
     {"X.MOT", "X.TXT", "x.txt", "x", "X.USO", "X.USS", "x.uso", "x.uss"},
     2},
};

void PrintTo(const NamesakeCase& c, std::ostream* out) {
  *out << c.name;
}

class Namesakes : public StateEndToEnd, public ::testing::WithParamInterface<NamesakeCase> {
 protected:
  static constexpr int kSayings = 3;

  // Each file's sayings name it; a ".cmp" is packed from a text file of them.
  void WriteFiles() {
    for (const std::string& file : GetParam().files) {
      if (file.ends_with(".cmp")) {
        dir.Write("testo.txt", Sayings(file, kSayings));
        RunRequest pack;
        pack.program = BuildDir() + "/mottario-pack";
        pack.args = {dir.File("testo.txt"), dir.File("work/" + file)};
        const RunResult packed = RunProgram(pack);
        ASSERT_EQ(packed.exitCode, 0) << packed.out << packed.err;
      } else if (file.find('.') == std::string::npos) {
        std::string cookies;
        for (int k = 1; k <= kSayings; ++k)
          cookies += (k > 1 ? "%\n" : "") + std::string("Detto ") + std::to_string(k) + " di " +
                     file + " (Autore)\n";
        dir.Write("work/" + file, cookies);
      } else {
        dir.Write("work/" + file, Sayings(file, kSayings));
      }
    }
    Give("work");
  }
};

TEST_P(Namesakes, EachFileKeepsItsOwnCycle) {
  const NamesakeCase& c = GetParam();
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "later files first" : "in order");
    fs::remove_all(dir.Path() / "work");
    fs::remove_all(dir.Path() / "home/state");
    fs::create_directory(dir.Path() / "work");
    WriteFiles();
    std::vector<std::string> files = c.files;
    if (reversed)
      std::reverse(files.begin(), files.end());
    std::map<std::string, std::set<std::string>> shown;
    for (int run = 0; run < kSayings; ++run) {
      for (const std::string& file : files) {
        const std::string out = Run({file}).out;
        EXPECT_TRUE(shown[file].insert(out).second) << file << " showed again: " << out;
      }
    }
    for (const std::string& file : files)
      EXPECT_EQ(shown[file], Shown(file, kSayings)) << file;
    EXPECT_EQ(Entries("work"), c.beside);
    std::size_t usageFiles = 0;
    for (const std::string& name : Entries("home/state/mottario"))
      usageFiles += name.ends_with(".uso") ? 1u : 0u;
    EXPECT_EQ(usageFiles, static_cast<std::size_t>(c.inStateFolder));
  }
  // The folder named: every saying of every file once, none twice, in one cycle of them all.
  std::set<std::string> all;
  for (const std::string& file : c.files) {
    const std::set<std::string> own = Shown(file, kSayings);
    all.insert(own.begin(), own.end());
  }
  fs::remove_all(dir.Path() / "home/state");
  for (const auto& entry : fs::directory_iterator(dir.Path() / "work")) {
    if (std::find(c.files.begin(), c.files.end(), entry.path().filename()) == c.files.end())
      fs::remove(entry.path());
  }
  std::set<std::string> folderShown;
  for (std::size_t run = 0; run < all.size(); ++run) {
    const std::string out = Run({"."}).out;
    EXPECT_TRUE(folderShown.insert(out).second) << "shown again: " << out;
  }
  EXPECT_EQ(folderShown, all);
}

INSTANTIATE_TEST_SUITE_P(Folders, Namesakes, ::testing::ValuesIn(kNamesakeCases),
                         [](const auto& named) { return std::string(named.param.name); });

// An index beside the phrase file that cannot be written (read-only, a folder in its place)
// or cannot be made (the folder turned read-only): the index is rebuilt in the state folder
// and the usage file beside goes on with its cycle, so with 2 of 3 sayings shown the next
// run shows the third. The index beside, and the folder, are left as they were.
TEST_F(StateEndToEnd, AnIndexThatCannotBeKeptBesideCostsNoMarks) {
  struct Case {
    const char* name;
    std::function<void()> damage;
  };
  const std::string index = dir.File("work/frasi.uss");
  const Case cases[] = {
      {"read-only index", [&] { fs::permissions(index, fs::perms::owner_read); }},
      {"a folder in its place",
       [&] {
         fs::remove(index);
         fs::create_directory(index);
       }},
      {"no index in a read-only folder",
       [&] {
         fs::remove(index);
         fs::permissions(dir.Path() / "work", kReadOnlyFolder);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::permissions(dir.Path() / "work", kOpenFolder);
    fs::remove_all(dir.Path() / "work");
    fs::remove_all(dir.Path() / "home/state");
    fs::create_directory(dir.Path() / "work");
    dir.Write("work/frasi.mot", Sayings("work", 3));
    Give("work");
    std::set<std::string> shown = RunTimes(2, {"frasi.mot"});
    ASSERT_EQ(shown.size(), 2u);
    c.damage();
    const std::set<std::string> before = Entries("work");
    const std::string third = Run({"frasi.mot"}).out;
    EXPECT_TRUE(shown.insert(third).second) << "shown again: " << third;
    EXPECT_EQ(shown, Shown("work", 3));
    EXPECT_EQ(MarkedPhrases(dir.Read("work/frasi.uso")), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Entries("work"), before);
    const app::StateFileNames state = StateFiles("work/frasi.mot");
    const std::string text = Sayings("work", 3);
    EXPECT_EQ(ReadBytes(state.index),
              PutLe32(0) + PutLe32(static_cast<std::uint32_t>(text.find("Detto 2"))) +
                  PutLe32(static_cast<std::uint32_t>(text.find("Detto 3"))));
    EXPECT_FALSE(fs::exists(state.usage));
    // The next cycle goes on the same way.
    EXPECT_EQ(RunTimes(3, {"frasi.mot"}), Shown("work", 3));
  }
  fs::permissions(dir.Path() / "work", kOpenFolder);
}

// A usage file beside the phrase file that is also another file (a hard link), run by the
// account and by the user running the tests (root, in CI), and where root runs the tests a file
// of root's linked into the account's folder: it is never written, its other name keeps its
// bytes and its links, and the marks go to the state folder.
TEST_F(StateEndToEnd, AHardLinkedUsageFileIsNeverWritten) {
  struct Case {
    const char* name;
    bool asAccount;
    bool rootsFile;  // the linked file stays root's while the account runs
  };
  std::vector<Case> cases = {{"the account's own file, run by the account", true, false},
                             {"run by the user running the tests", false, false}};
  if (geteuid() == 0)
    cases.push_back({"root's file, run by the account", true, true});
  std::string other;
  for (int k = 0; k < 100; ++k)
    other += static_cast<char>('A' + k % 26);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.Path() / "work");
    fs::remove_all(dir.Path() / "home/state");
    fs::create_directory(dir.Path() / "work");
    dir.Write("work/frasi.mot", Sayings("work", 3));
    dir.Write("work/altro.bin", other);
    fs::create_hard_link(dir.File("work/altro.bin"), dir.File("work/frasi.uso"));
    if (c.asAccount)
      Give("work");
    if (c.rootsFile) {
      ASSERT_EQ(lchown(dir.File("work/altro.bin").c_str(), 0, 0), 0);
    }
    std::set<std::string> shown;
    for (int run = 0; run < 3; ++run)
      shown.insert(Run({"frasi.mot"}, "work", c.asAccount).out);
    EXPECT_EQ(shown, Shown("work", 3));
    EXPECT_EQ(dir.Read("work/altro.bin"), other);
    EXPECT_EQ(fs::hard_link_count(dir.File("work/frasi.uso")), 2u);
    EXPECT_EQ(Entries("work"), (std::set<std::string>{"altro.bin", "frasi.mot", "frasi.uso"}));
    EXPECT_EQ(MarkedPhrases(ReadBytes(StateFiles("work/frasi.mot").usage)),
              (std::vector<int>{1, 2, 3}));
  }
}

// Phrase files of one name keep a day's saying each: a day's run of one of them leaves the
// other's saying of the day as it was.
TEST_P(Namesakes, EachFileKeepsItsOwnDay) {
  WriteFiles();
  env["MOTTARIO_TODAY"] = "2027-01-04";
  std::map<std::string, std::string> daily;
  for (int round = 0; round < 2; ++round) {
    for (const std::string& file : GetParam().files) {
      const std::string out = Run({"--daily", file}).out;
      EXPECT_EQ(Shown(file, kSayings).count(out), 1u) << file << ": " << out;
      if (round == 0) {
        daily[file] = out;
      } else {
        EXPECT_EQ(out, daily[file]) << file;
      }
    }
  }
}

// In the state folder, something not of the user's own under a state file's name (a folder, a
// link to another file, a hard-linked file) of a phrase file in a folder the account may not
// write: it is left as it is, the state file is kept under the name aside ("=2" before the
// extension), and each cycle shows every saying once.
TEST_F(StateEndToEnd, ADamagedStateFolderNameCostsNoMarks) {
  struct Case {
    const char* name;
    bool index;  // the index's name, not the usage file's
    std::function<void(const std::string&)> damage;
  };
  const std::string other = dir.File("home/altro.bin");
  const Case cases[] = {
      {"usage file a folder", false, [](const std::string& at) { fs::create_directory(at); }},
      {"usage file a link", false, [&](const std::string& at) { fs::create_symlink(other, at); }},
      {"usage file hard-linked", false,
       [&](const std::string& at) { fs::create_hard_link(other, at); }},
      {"index a folder", true, [](const std::string& at) { fs::create_directory(at); }},
  };
  ReadOnlyFolder("sola", {{"frasi.mot", Sayings("sola", 3)}});
  const app::StateFileNames state = StateFiles("sola/frasi.mot");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.Path() / "home");
    fs::create_directories(state.directory);
    dir.Write("home/altro.bin", "parole di un altro file\n");
    const std::string damaged = c.index ? state.index : state.usage;
    c.damage(damaged);
    Give("home");
    const std::vector<std::string> args = {dir.File("sola/frasi.mot")};
    EXPECT_EQ(RunTimes(3, args), Shown("sola", 3));
    EXPECT_EQ(RunTimes(3, args), Shown("sola", 3));
    EXPECT_EQ(dir.Read("home/altro.bin"), "parole di un altro file\n");
    EXPECT_TRUE(fs::is_directory(damaged) || fs::is_symlink(damaged) ||
                fs::hard_link_count(damaged) == 2u);
    const std::string aside = app::StateFileAside(damaged);
    EXPECT_TRUE(fs::is_regular_file(aside)) << aside;
    if (!c.index) {
      EXPECT_EQ(MarkedPhrases(ReadBytes(aside)).size(), 3u);
    }
  }
}

}  // namespace
}  // namespace mottario::testing
