// The program's binary run as its users are, by an unprivileged account: where the usage and
// index files go when they cannot be kept beside the phrase file, and files beside it that
// must not be written (a symbolic link, another user's file).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/file_names.h"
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
    RunResult result = RunProgram(WithFixtureEnv(FolderRequest(
        {.folder = dir.File(folder),
         .args = std::move(args),
         .program = program.empty() ? binary : program,
         .asAccount = unprivileged ? AsAccountCommand(*account) : std::vector<std::string>{}})));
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
  RunRequest install;
  install.program = MOTTARIO_CMAKE_COMMAND;
  install.args = {"--install", BuildDir(), "--prefix", prefix};
  const RunResult installed = RunProgram(install);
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
// and keep their marks in their own state folder.
TEST_F(StateEndToEnd, RootsUsageFileInAStickyFolderIsLeftAlone) {
  if (geteuid() != 0)
    GTEST_SKIP() << "only root can make a file of another user's for the account";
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

}  // namespace
}  // namespace mottario::testing
