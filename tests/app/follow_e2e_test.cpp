// The binary run over everyday edits of a phrase file part way through a cycle, for text in
// code page 437 and in UTF-8, cookie and compressed files: a saying inserted at the top, one
// removed, two swapped, one changed at the same size and date, the file replaced by another
// (a new file number), its permissions changed. After each, a whole cycle shows every saying of
// the new file that had not been shown exactly once, and none that had; the next cycle shows
// every saying once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

namespace fs = std::filesystem;

using Sayings = std::vector<std::string>;

// A fixed date (2001-09-09) that every edit puts back.
constexpr time_t kDate = 1'000'000'000;

Sayings FirstSayings() {
  Sayings sayings;
  for (const char* word : {"alfa", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"})
    sayings.push_back(std::string("Detto ") + word + " della serie");
  return sayings;
}

// One kind of phrase file: its name, and how the sayings are written into it.
struct FileKind {
  const char* name;
  const char* phraseFile;
  const char* usageFile;
  std::function<void(const TempDir& dir, const std::string& path, const Sayings&)> write;
};

std::string Lines(const Sayings& sayings, const char* lineEnd, const char* before = "") {
  std::string text = before;
  for (const std::string& saying : sayings)
    text += saying + lineEnd;
  return text;
}

// Written in place, as an editor that keeps the file does: the same file number.
void WriteInPlace(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (file == nullptr)
    file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  fs::resize_file(path, bytes.size());
}

const FileKind kKinds[] = {
    {"TextCp437", "FRASI.MOT", "FRASI.USO",
     [](const TempDir&, const std::string& path, const Sayings& sayings) {
       // A note and an empty line before the sayings, each with a letter of code page 437.
       WriteInPlace(path, Lines(sayings, " citt\x85\r\n", "; detti\r\n\r\n"));
     }},
    {"TextUtf8", "frasi.txt", "frasi.uso",
     [](const TempDir&, const std::string& path, const Sayings& sayings) {
       WriteInPlace(path, Lines(sayings, " \xC2\xB7 citt\xC3\xA0\n"));
     }},
    {"Cookie", "detti", "detti.uso",
     [](const TempDir&, const std::string& path, const Sayings& sayings) {
       WriteInPlace(path, Lines(sayings, "\n\t\t-- Autore\n%\n"));
     }},
    {"Compressed", "FRASI.CMP", "FRASI.USO",
     [](const TempDir& dir, const std::string& path, const Sayings& sayings) {
       dir.Write("testo.txt", Lines(sayings, "\r\n"));
       RunRequest pack;
       pack.program = BuildDir() + "/mottario-pack";
       pack.args = {dir.File("testo.txt"), path};
       const RunResult packed = RunProgram(pack);
       ASSERT_EQ(packed.exitCode, 0) << packed.out << packed.err;
     }},
};

// An edit: the sayings after it, and what is done to the file besides writing them.
struct Edit {
  const char* name;
  std::function<Sayings(Sayings)> change;
  // Writes the file a new one, put in the old one's place (a new file number).
  bool newFile = false;
  // Changes the permissions only: the text is not written again.
  bool chmodOnly = false;
};

const Edit kEdits[] = {
    {"InsertedAtTheTop",
     [](Sayings s) {
       s.insert(s.begin(), "Detto nuovo in cima");
       return s;
     }},
    {"OneRemoved",
     [](Sayings s) {
       s.erase(s.begin() + 2);
       return s;
     }},
    {"TwoSwapped",
     [](Sayings s) {
       std::swap(s[1], s[6]);
       return s;
     }},
    {"OneChangedAtTheSameSize",
     [](Sayings s) {
       s[4] = "Detto EPSILON della serie";
       return s;
     }},
    {"ReplacedByAnotherFile",
     [](Sayings s) {
       std::swap(s[0], s[3]);
       return s;
     },
     true},
    {"PermissionsChanged", [](Sayings s) { return s; }, false, true},
};

struct FollowCase {
  FileKind kind;
  Edit edit;
};

class MarksFollow : public ::testing::TestWithParam<FollowCase> {
 protected:
  void SetUp() override {
    fs::create_directories(dir.Path() / "work");
    fs::create_directories(dir.Path() / "home");
    path = dir.File(std::string("work/") + GetParam().kind.phraseFile);
  }

  // The saying one run shows, as the output's plain rows.
  std::string RunOnce() const {
    const RunResult result = RunInFolder({.folder = dir.File("work"),
                                          .args = {GetParam().kind.phraseFile},
                                          .home = dir.File("home"),
                                          .stateHome = dir.File("home/state")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return Trimmed(result.out);
  }

  // What n runs show, each output counted.
  std::multiset<std::string> Runs(std::size_t n) const {
    std::multiset<std::string> shown;
    for (std::size_t i = 0; i < n; ++i)
      shown.insert(RunOnce());
    return shown;
  }

  void Write(const Sayings& sayings) const {
    GetParam().kind.write(dir, path, sayings);
    SetDate();
  }

  void SetDate() const {
    const timespec times[2] = {{kDate, 0}, {kDate, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  // Each saying as a run shows it, learnt from a file that holds it alone.
  std::multiset<std::string> Shown(const Sayings& sayings) const {
    std::multiset<std::string> shown;
    TempDir alone;
    fs::create_directories(alone.Path() / "home");
    const std::string name = GetParam().kind.phraseFile;
    for (const std::string& saying : sayings) {
      GetParam().kind.write(alone, alone.File(name), {saying});
      const RunResult result = RunInFolder({.folder = alone.Path().string(),
                                            .args = {name, "/R"},
                                            .home = alone.File("home"),
                                            .stateHome = alone.File("home/state")});
      EXPECT_EQ(result.exitCode, 0) << result.err;
      shown.insert(Trimmed(result.out));
    }
    return shown;
  }

  TempDir dir;
  std::string path;
};

// The sayings shown before the edit (from 1): every edit moves, removes or changes one of them,
// and leaves another where it was.
constexpr int kShownBefore[] = {1, 2, 3, 5};

TEST_P(MarksFollow, ACycleAfterTheEditShowsWhatWasNotShownOnce) {
  const Edit& edit = GetParam().edit;
  const Sayings before = FirstSayings();
  Write(before);
  // A first run counts the file; then the marks are those of the sayings chosen, as runs that
  // drew them would have left them.
  RunOnce();
  std::string usage = dir.Read(std::string("work/") + GetParam().kind.usageFile);
  ASSERT_EQ(usage.size(), 17u);
  usage[16] = 0;
  Sayings shownSayings;
  for (const int n : kShownBefore) {
    usage[16] = static_cast<char>(usage[16] | (1 << (n - 1)));
    shownSayings.push_back(before[static_cast<std::size_t>(n - 1)]);
  }
  dir.Write(std::string("work/") + GetParam().kind.usageFile, usage);
  const std::multiset<std::string> shownBefore = Shown(shownSayings);

  const Sayings after = edit.change(before);
  if (edit.chmodOnly) {
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  } else if (edit.newFile) {
    const std::string old = path;
    path = dir.File("work/nuovo");
    Write(after);
    fs::rename(path, old);
    path = old;
  } else {
    Write(after);
  }
  SetDate();

  const std::multiset<std::string> all = Shown(after);
  std::multiset<std::string> unshown;
  std::set_difference(all.begin(), all.end(), shownBefore.begin(), shownBefore.end(),
                      std::inserter(unshown, unshown.begin()));
  EXPECT_EQ(Runs(unshown.size()), unshown);
  EXPECT_EQ(Runs(all.size()), all);
}

std::vector<FollowCase> AllCases() {
  std::vector<FollowCase> cases;
  for (const FileKind& kind : kKinds) {
    for (const Edit& edit : kEdits)
      cases.push_back({kind, edit});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Edits, MarksFollow, ::testing::ValuesIn(AllCases()),
                         [](const auto& param) {
                           return std::string(param.param.kind.name) + "_" + param.param.edit.name;
                         });

}  // namespace
}  // namespace mottario::testing
