// The program's binary looking for a bare name as fortune does: in games/fortunes of the data
// folders of its environment (the test's own), the locale's language folder first; programs
// along PATH passed over. Then side by side with Debian's fortune over the cookie files its
// installed packages list, whichever they are: both find each name in the same file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFortune = "/usr/games/fortune";
constexpr const char* kCookieFolder = "/usr/share/games/fortunes";

// One cookie file: its sayings tell which file they come from.
std::string Cookies(const std::string& label) {
  return "Primo biscotto di " + label + ".\n%\nSecondo biscotto di " + label + ".\n%\n";
}

class CookieNamesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"bin", "work", "path", "home"})
      fs::create_directories(dir.Path() / sub);
    binary = dir.File("bin/mottario");
    fs::copy_file(MottarioBinary(), binary);
    fs::permissions(binary, fs::perms::owner_all);
  }

  void Write(const std::string& relative, const std::string& bytes) {
    fs::create_directories((dir.Path() / relative).parent_path());
    dir.Write(relative, bytes);
  }

  // A run in the work folder; the data folders are the test's d1 and d2, the language the
  // one given (none when empty).
  RunResult Run(std::vector<std::string> args, std::map<std::string, std::string> locale = {}) {
    locale.insert({{"PATH", dir.File("path") + ":" + dir.File("bin")},
                   {"XDG_DATA_DIRS", dir.File("d1") + ":" + dir.File("d2")}});
    RunResult result = RunInFolder({.folder = dir.File("work"),
                                    .args = std::move(args),
                                    .program = binary,
                                    .home = dir.File("home"),
                                    .stateHome = dir.File("home/state"),
                                    .env = std::move(locale)});
    EXPECT_FALSE(result.timedOut);
    // Standard error holds the message of a run that ends with one, and nothing else.
    if (result.exitCode != 2) {
      EXPECT_EQ(result.err, "");
    }
    return result;
  }

  // The files of the test's folders, other than the state folder's.
  std::set<std::string> FilesOutsideTheState() const {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
      const std::string relative = fs::relative(entry.path(), dir.Path()).string();
      if (!relative.starts_with("home"))
        files.insert(relative);
    }
    return files;
  }

  TempDir dir;
  std::string binary;
};

// A bare cookie name is found in games/fortunes of a data folder: its sayings are shown one
// after the other, and its marks are kept in the state folder, nothing beside it.
TEST_F(CookieNamesEndToEnd, BareCookieNameInACookieFolder) {
  Write("d2/games/fortunes/biscotti", Cookies("d2"));
  const std::set<std::string> before = FilesOutsideTheState();
  std::set<std::string> shown;
  for (int run = 0; run < 2; ++run) {
    const RunResult r = Run({"biscotti"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    shown.insert(r.out);
  }
  EXPECT_EQ(shown, (std::set<std::string>{"Primo biscotto di d2.\n", "Secondo biscotto di d2.\n"}));
  EXPECT_EQ(FilesOutsideTheState(), before);
  EXPECT_FALSE(fs::is_empty(dir.Path() / "home/state/mottario"));
}

// The language folders of the locale come first, of every data folder; the locale as gettext
// takes it.
TEST_F(CookieNamesEndToEnd, LanguageFolderFirst) {
  Write("d1/games/fortunes/biscotti", Cookies("d1"));
  Write("d2/games/fortunes/it/biscotti", Cookies("d2/it"));
  Write("d1/games/fortunes/de/biscotti", Cookies("d1/de"));
  struct Case {
    std::map<std::string, std::string> locale;
    std::string from;
  };
  const Case cases[] = {
      {{}, "d1/games/fortunes"},
      {{{"LANG", "C.UTF-8"}}, "d1/games/fortunes"},
      {{{"LANG", "it_IT.UTF-8"}}, "d2/games/fortunes/it"},
      {{{"LANG", "de_AT.UTF-8"}}, "d1/games/fortunes/de"},
      {{{"LANG", "ru_RU.UTF-8"}}, "d1/games/fortunes"},
      {{{"LANG", "it_IT.UTF-8"}, {"LANGUAGE", "de:it"}}, "d1/games/fortunes/de"},
      {{{"LANG", "it_IT.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}}, "d1/games/fortunes/de"},
      {{{"LANG", "it_IT.UTF-8"}, {"LC_MESSAGES", "C"}, {"LANGUAGE", "de"}}, "d1/games/fortunes"},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const auto& [variable, value] : c.locale)
      label += variable + "=" + value + " ";
    const RunResult r = Run({"/T", "biscotti"}, c.locale);
    EXPECT_EQ(r.exitCode, 0) << label << r.out;
    const std::string title = "TEST del File \"" + dir.File(c.from) + "/biscotti\":";
    EXPECT_NE(r.out.find(title), std::string::npos) << label << r.out;
  }
}

// A bare folder name is found there too: a language folder, drawn from as a folder.
TEST_F(CookieNamesEndToEnd, BareFolderNameInACookieFolder) {
  Write("d1/games/fortunes/it/biscotti", Cookies("it"));
  const RunResult r = Run({"-c", "it"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(r.out.starts_with("(it/biscotti)\n%\n")) << r.out;
}

// Along PATH and in the program's own folder, a program of the name is passed over for the
// cookie file of the data folders; with none, the message names the file as typed. Given by
// its path, the program is what the user named.
TEST_F(CookieNamesEndToEnd, ProgramsAlongPathPassedOver) {
  Write("path/biscotti", "#!/bin/sh\necho biscotti\n");
  fs::permissions(dir.Path() / "path/biscotti", fs::perms::owner_all);
  fs::copy_file(MottarioBinary(), dir.Path() / "path/fortune");
  Write("d1/games/fortunes/biscotti", Cookies("d1"));
  const RunResult found = Run({"-c", "biscotti"});
  EXPECT_EQ(found.exitCode, 0) << found.out;
  EXPECT_TRUE(found.out.starts_with("(biscotti)\n%\n")) << found.out;
  EXPECT_NE(found.out.find("biscotto di d1."), std::string::npos) << found.out;
  for (const char* name : {"fortune", "mottario"}) {
    const RunResult r = Run({name});
    EXPECT_EQ(r.exitCode, 2) << name;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_EQ(r.err, "ERRORE: File \"" + std::string(name) + "\" Non Trovato\n");
    EXPECT_EQ(Run({"frasi.mot", name}).err,
              "ERRORE: File \"frasi.mot\" Non Trovato\n");  // the first name missing is told
  }
  const RunResult byPath = Run({dir.File("path/fortune")});
  EXPECT_EQ(byPath.exitCode, 2);
  EXPECT_EQ(byPath.out, "");
  EXPECT_TRUE(byPath.err.starts_with("ERRORE: Posso Leggere Solo i File")) << byPath.err;
}

// The cookie files the installed fortune packages list, by bare name (those directly in the
// cookie folder or in a language folder of it). Left out: a name also under /usr/local/share,
// where the two programs' orders differ, and one that begins with a digit, which fortune
// reads as a percentage.
std::set<std::string> PackagedCookieNames() {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& list : fs::directory_iterator("/var/lib/dpkg/info", error)) {
    const std::string listName = list.path().filename().string();
    if (!listName.starts_with("fortune") || !listName.ends_with(".list"))
      continue;
    std::ifstream in(list.path());
    for (std::string line; std::getline(in, line);) {
      const fs::path file(line);
      const fs::path parent = file.parent_path();
      const bool inLanguageFolder =
          parent.parent_path() == kCookieFolder && parent.filename().string().size() == 2;
      if ((parent != kCookieFolder && !inLanguageFolder) || file.extension() == ".dat" ||
          file.extension() == ".u8" || !fs::is_regular_file(file, error) ||
          fs::exists("/usr/local/share/games/fortunes" / file.filename(), error))
        continue;
      const std::string name = file.filename().string();
      if (name.front() < '0' || name.front() > '9')
        names.insert(name);
    }
  }
  return names;
}

// The file fortune -f names for the bare name under the locale; empty when it finds none.
std::string FortuneFinds(const std::string& name, const std::string& lang, const TempDir& dir) {
  RunRequest request;
  request.program = kFortune;
  request.args = {"-f", name};
  request.workingDir = dir.File("work");
  request.env = {{"LANG", lang}, {"PATH", dir.File("path")}};
  request.replaceEnv = true;
  const RunResult r = RunProgram(request);
  // Its first line: "100.00% /usr/share/games/fortunes/name".
  const std::string said = r.out + r.err;
  const std::string first = said.substr(0, said.find('\n'));
  const std::size_t path = first.find(" /");
  return r.exitCode == 0 && first.starts_with("100.00%") && path != std::string::npos
             ? first.substr(path + 1)
             : std::string();
}

// Where fortune finds a cookie file, the program finds the same file, or reads that file by
// no name (a file of one cookie and no "%" line is fortune's alone). Where fortune finds none,
// the program finds none either, or a file fortune cannot read for want of its ".dat".
TEST_F(CookieNamesEndToEnd, SameFilesAsFortune) {
  if (!fs::exists(kFortune))
    GTEST_SKIP() << "Debian's fortune is not installed (scripts/install-deps.sh installs it)";
  const std::set<std::string> names = PackagedCookieNames();
  ASSERT_FALSE(names.empty()) << "no cookie file listed by the fortune packages";
  const auto run = [&](const std::string& name, const std::string& lang) {
    return RunInFolder({.folder = dir.File("work"),
                        .args = {"/T", name},
                        .program = binary,
                        .home = dir.File("home"),
                        .stateHome = dir.File("home/state"),
                        .env = {{"LANG", lang}, {"PATH", dir.File("path")}}});
  };
  const std::string kTitle = "TEST del File \"";
  int same = 0;
  for (const char* lang : {"C.UTF-8", "it_IT.UTF-8", "de_DE.UTF-8", "ru_RU.UTF-8"}) {
    for (const std::string& name : names) {
      const std::string expected = FortuneFinds(name, lang, dir);
      const RunResult r = run(name, lang);
      const std::size_t title = r.out.find(kTitle);
      const std::string found =
          title == std::string::npos
              ? std::string()
              : r.out.substr(title + kTitle.size(),
                             r.out.find("\":", title) - title - kTitle.size());
      SCOPED_TRACE(name + " " + lang + ": fortune finds \"" + expected + "\", the program \"" +
                   found + "\"");
      if (found.empty()) {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "ERRORE: File \"" + name + "\" Non Trovato\n");
        if (!expected.empty()) {
          EXPECT_TRUE(run(expected, lang).err.starts_with("ERRORE: Posso Leggere Solo i File"));
        }
      } else if (expected.empty()) {
        EXPECT_FALSE(fs::exists(found + ".dat"));
      } else {
        EXPECT_EQ(found, expected);
        ++same;
      }
    }
  }
  EXPECT_GT(same, 0);
}

}  // namespace
}  // namespace mottario::testing
