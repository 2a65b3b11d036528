// Where a phrase file's usage and index files are kept: the choice itself, and the names and
// the state directory it leads to on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/file_names.h"
#include "platform_testing/fake_host.h"

namespace mottario::app {
namespace {

namespace fs = std::filesystem;
using platform::OwnFile;

struct ChoiceCase {
  const char* label;
  StatePlaceFacts facts;
  StatePlaces place;
};

TEST(ChooseStatePlace, BesideFirstElseWhereTheMarksAreElseTheStateDirectory) {
  constexpr OwnFile kMissing = OwnFile::Missing;
  constexpr OwnFile kUsable = OwnFile::Usable;
  constexpr OwnFile kUnusable = OwnFile::Unusable;
  constexpr StatePlaces kBeside{StatePlace::BesidePhraseFile, StatePlace::BesidePhraseFile};
  constexpr StatePlaces kState{StatePlace::StateDirectory, StatePlace::StateDirectory};
  // The usage file kept beside, the index in the state directory.
  constexpr StatePlaces kApart{StatePlace::BesidePhraseFile, StatePlace::StateDirectory};
  const ChoiceCase cases[] = {
      {"new in a writable folder", {kMissing, kMissing, true, false}, kBeside},
      {"old collection", {kUsable, kUsable, true, false}, kBeside},
      {"old collection in a read-only folder", {kUsable, kUsable, false, false}, kBeside},
      {"old collection, marks also in the state directory",
       {kUsable, kUsable, true, true},
       kBeside},
      {"usage file without index, writable folder", {kUsable, kMissing, true, false}, kBeside},
      // A sound usage file keeps its marks where the index cannot be kept beside it.
      {"usage file without index, read-only folder", {kUsable, kMissing, false, false}, kApart},
      {"unusable index beside", {kUsable, kUnusable, true, false}, kApart},
      {"unusable index beside, marks also in the state directory",
       {kUsable, kUnusable, true, true},
       kApart},
      {"read-only folder", {kMissing, kMissing, false, false}, kState},
      {"unusable usage file", {kUnusable, kMissing, true, false}, kState},
      {"unusable usage file, usable index", {kUnusable, kUsable, true, false}, kState},
      {"index alone, read-only folder", {kMissing, kUsable, false, false}, kState},
      {"index alone, writable folder", {kMissing, kUsable, true, false}, kBeside},
      {"marks in the state directory, folder now writable",
       {kMissing, kMissing, true, true},
       kState},
      {"marks in the state directory, read-only folder", {kMissing, kMissing, false, true}, kState},
      // In a data folder every user shares, never beside, whatever lies there.
      {"shared data, writable folder", {kMissing, kMissing, true, false, true}, kState},
      {"shared data, old collection", {kUsable, kUsable, true, false, true}, kState},
      {"shared data, old collection, marks in the state directory",
       {kUsable, kUsable, true, true, true},
       kState},
      // Names beside that belong to another phrase file are never taken, whatever lies there.
      {"another's names, nothing there yet",
       {kMissing, kMissing, true, false, false, true},
       kState},
      {"another's usage and index", {kUsable, kUsable, true, false, false, true}, kState},
      {"another's usage file, read-only index",
       {kUsable, kUnusable, true, false, false, true},
       kState},
  };
  for (const ChoiceCase& c : cases)
    EXPECT_EQ(ChooseStatePlace(c.facts), c.place) << c.label;
}

// File services of a folder that takes no new files from this user, as a read-only one is to
// an ordinary user (the tests may run as root, who may write every folder).
class ClosedFolderFiles : public platform::PosixFiles {
 public:
  explicit ClosedFolderFiles(std::string closed) : closed_(std::move(closed)) {}
  bool CanCreateIn(std::string_view directory) override {
    return AbsolutePath("/", directory) != closed_ && PosixFiles::CanCreateIn(directory);
  }

 private:
  std::string closed_;
};

class PlaceStateFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir.Path() / "work");
    process.currentDirectory = dir.File("work");
    process.environment["HOME"] = dir.File("home");
    process.environment["XDG_STATE_HOME"] = dir.File("state");
    dir.Write("work/FRASI.MOT", "A (x)\r\n");
  }

  PhraseFileNames Placed(const std::string& typed) {
    // Absolute names: the process's current directory is the test's own, not work/.
    std::optional<PhraseFileNames> names = DerivePhraseFileNames(files, typed, typed);
    EXPECT_TRUE(names);
    PlaceStateFiles(files, process, *names);
    return *names;
  }

  StateFileNames InStateDirectory(const std::string& home = "") {
    return DeriveStateFileNames(dir.File("work/FRASI.MOT"),
                                home.empty() ? dir.File("state") : home);
  }

  testing::TempDir dir;
  std::string phraseFile = dir.File("work/FRASI.MOT");
  ClosedFolderFiles files{dir.File("closed")};
  testing::FakeProcess process;
};

TEST_F(PlaceStateFilesTest, WritableFolderKeepsThemBesideAndMakesNoStateDirectory) {
  const PhraseFileNames names = Placed(phraseFile);
  EXPECT_EQ(names.usage, dir.File("work/FRASI.USO"));
  EXPECT_EQ(names.index, dir.File("work/FRASI.USS"));
  EXPECT_FALSE(fs::exists(dir.Path() / "state"));
}

// A folder that takes no files: the state directory, named after the absolute path, made with
// its parents for the owner alone. A later run, in a writable folder or not, finds them there.
TEST_F(PlaceStateFilesTest, ClosedFolderSendsThemToTheStateDirectory) {
  ClosedFolderFiles closed(dir.File("work"));
  std::optional<PhraseFileNames> names = DerivePhraseFileNames(closed, phraseFile, phraseFile);
  ASSERT_TRUE(names);
  process.environment["XDG_STATE_HOME"] = dir.File("deep/state");
  PlaceStateFiles(closed, process, *names);
  const StateFileNames state = InStateDirectory(dir.File("deep/state"));
  EXPECT_EQ(names->usage, state.usage);
  EXPECT_EQ(names->index, state.index);
  EXPECT_EQ(names->full, phraseFile);
  for (const char* made : {"deep", "deep/state", "deep/state/mottario"})
    EXPECT_EQ(fs::status(dir.Path() / made).permissions(), fs::perms::owner_all) << made;

  dir.Write("deep/state/mottario/" + fs::path(state.usage).filename().string(), "marks");
  const PhraseFileNames later = Placed(phraseFile);
  EXPECT_EQ(later.usage, state.usage);
  EXPECT_EQ(later.index, state.index);
  EXPECT_FALSE(dir.Exists("work/FRASI.USO"));
}

// A compressed file's index keeps its own name there too, never a text index's.
TEST_F(PlaceStateFilesTest, CompressedFileKeepsItsIndexNameInTheStateDirectory) {
  const std::string compressedFile = dir.File("work/FRASI.CMP");
  dir.Write("work/FRASI.CMP", "x");
  ClosedFolderFiles closed(dir.File("work"));
  std::optional<PhraseFileNames> names =
      DerivePhraseFileNames(closed, compressedFile, compressedFile);
  ASSERT_TRUE(names);
  EXPECT_EQ(names->index, dir.File("work/FRASI.UCS"));
  PlaceStateFiles(closed, process, *names);
  const StateFileNames state = DeriveStateFileNames(compressedFile, dir.File("state"));
  EXPECT_EQ(names->usage, state.usage);
  ASSERT_TRUE(state.index.ends_with(".uss"));
  const std::string stateIndex = state.index.substr(0, state.index.size() - 4) + ".ucs";
  EXPECT_EQ(names->index, stateIndex);

  // Beside its own usage file (".UCO", with FRASI.MOT beside it), a read-only index sends that
  // index alone there, as ".ucs".
  dir.Write("work/FRASI.UCO", "u");
  dir.Write("work/FRASI.UCS", "i");
  chmod(dir.File("work/FRASI.UCS").c_str(), 0444);
  const PhraseFileNames apart = Placed(compressedFile);
  EXPECT_EQ(apart.usage, dir.File("work/FRASI.UCO"));
  EXPECT_EQ(apart.index, stateIndex);
}

// A usage file beside the phrase file that is no file of this user's to write (a link, a
// hard-linked file, a read-only file, a folder) sends both to the state directory; an index
// beside that cannot be written sends the index alone there, next to a sound usage file that
// keeps its marks; an old collection's own files stay where they are.
TEST_F(PlaceStateFilesTest, FilesBesideDecideByWhatTheyAre) {
  struct Case {
    const char* label;
    std::function<void()> make;
    bool usageInState;
    bool indexInState;
  };
  const std::string work = dir.File("work");
  const auto ownUsage = [&] { dir.Write("work/FRASI.USO", "u"); };
  const Case cases[] = {
      {"own usage and index",
       [&] {
         ownUsage();
         dir.Write("work/FRASI.USS", "i");
       },
       false, false},
      {"usage file a link",
       [&] {
         dir.Write("altro", "x");
         fs::create_symlink(dir.File("altro"), work + "/FRASI.USO");
       },
       true, true},
      {"usage file hard-linked",
       [&] {
         dir.Write("altro", "x");
         fs::create_hard_link(dir.File("altro"), work + "/FRASI.USO");
       },
       true, true},
      {"index a link", [&] { fs::create_symlink(dir.File("altro"), work + "/FRASI.USS"); }, true,
       true},
      {"read-only usage file",
       [&] {
         ownUsage();
         chmod((work + "/FRASI.USO").c_str(), 0444);
       },
       true, true},
      {"usage file a folder", [&] { fs::create_directory(work + "/FRASI.USO"); }, true, true},
      {"own usage file, index a link",
       [&] {
         ownUsage();
         fs::create_symlink(dir.File("altro"), work + "/FRASI.USS");
       },
       false, true},
      {"own usage file, read-only index",
       [&] {
         ownUsage();
         dir.Write("work/FRASI.USS", "i");
         chmod((work + "/FRASI.USS").c_str(), 0444);
       },
       false, true},
      {"own usage file, index a folder",
       [&] {
         ownUsage();
         fs::create_directory(work + "/FRASI.USS");
       },
       false, true},
  };
  for (const Case& c : cases) {
    for (const auto& entry : fs::directory_iterator(work)) {
      if (entry.path().filename() != "FRASI.MOT")
        fs::remove_all(entry.path());
    }
    c.make();
    const PhraseFileNames names = Placed(phraseFile);
    EXPECT_EQ(names.usage, c.usageInState ? InStateDirectory().usage : work + "/FRASI.USO")
        << c.label;
    EXPECT_EQ(names.index, c.indexInState ? InStateDirectory().index : work + "/FRASI.USS")
        << c.label;
  }
}

// Phrase files of one name in one folder never share a state file beside it: of those whose
// names derive the same state file, the first in the order .MOT, .TXT, .CMP, cookie file keeps
// it there and the others keep theirs in the state directory, whichever runs first; a state
// file found only in another case is the phrase file's own unless another phrase file there
// derives that name, when it makes its own under the name as derived. Each case: the folder's
// entries (a folder where the bytes are "/"), the phrase file placed, and where its usage and
// index files go (empty: the state directory).
TEST_F(PlaceStateFilesTest, NamesakesInOneFolderShareNoStateFile) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string phraseFile;
    std::string usage;
    std::string index;
  };
  const std::string text = "A (x)\r\n";
  const std::string cookies = "uno\n%\ndue\n";
  const Case cases[] = {
      {".MOT before .TXT", {{"x.mot", text}, {"x.txt", text}}, "x.mot", "x.uso", "x.uss"},
      {".TXT after .MOT", {{"x.mot", text}, {"x.txt", text}}, "x.txt", "", ""},
      {".TXT after .MOT, the state files there",
       {{"x.mot", text}, {"x.txt", text}, {"x.uso", "u"}, {"x.uss", "i"}},
       "x.txt",
       "",
       ""},
      {".TXT alone", {{"x.txt", text}, {"x.uso", "u"}}, "x.txt", "x.uso", "x.uss"},
      {"capitals", {{"X.MOT", text}, {"X.TXT", text}}, "X.TXT", "", ""},
      {"other cases derive other names",
       {{"x.mot", text}, {"X.TXT", text}},
       "X.TXT",
       "X.USO",
       "X.USS"},
      {"a folder of the name is no phrase file",
       {{"x.mot", "/"}, {"x.txt", text}},
       "x.txt",
       "x.uso",
       "x.uss"},
      {"found in another case, a namesake derives it",
       {{"a.mot", text}, {"A.MOT", text}, {"A.USO", "u"}, {"A.USS", "i"}},
       "a.mot",
       "a.uso",
       "a.uss"},
      {"its own in its own case",
       {{"a.mot", text}, {"A.MOT", text}, {"A.USO", "u"}, {"A.USS", "i"}},
       "A.MOT",
       "A.USO",
       "A.USS"},
      {"an old collection's capitals",
       {{"frasi.mot", text}, {"FRASI.USO", "u"}},
       "frasi.mot",
       "FRASI.USO",
       "frasi.uss"},
      {"another case beside a folder of the name",
       {{"a.mot", text}, {"A.MOT", "/"}, {"A.USO", "u"}},
       "a.mot",
       "A.USO",
       "a.uss"},
      {"compressed before a cookie file",
       {{"x.cmp", text}, {"x", cookies}},
       "x.cmp",
       "x.uso",
       "x.ucs"},
      {"a cookie file after a compressed one", {{"x.cmp", text}, {"x", cookies}}, "x", "", ""},
      {"a cookie file after a text one", {{"x.mot", text}, {"x", cookies}}, "x", "", ""},
      {"a cookie file alone", {{"x", cookies}, {"x.uso", "u"}}, "x", "x.uso", "x.uss"},
      {"compressed beside a text one keeps its own",
       {{"x.mot", text}, {"x.cmp", text}},
       "x.cmp",
       "x.uco",
       "x.ucs"},
  };
  const std::string work = dir.File("work");
  for (const Case& c : cases) {
    fs::remove_all(work);
    fs::create_directory(work);
    for (const auto& [name, bytes] : c.entries) {
      if (bytes == "/")
        fs::create_directory(work + "/" + name);
      else
        dir.Write("work/" + name, bytes);
    }
    const std::string phrase = work + "/" + c.phraseFile;
    // A service of its own for each case, so that no folder listing is kept from another.
    platform::PosixFiles own;
    std::optional<PhraseFileNames> names = DerivePhraseFileNames(own, phrase, phrase);
    ASSERT_TRUE(names) << c.label;
    PlaceStateFiles(own, process, *names);
    const StateFileNames state = DeriveStateFileNames(phrase, dir.File("state"));
    const std::string stateIndex = names->kind == PhraseFileKind::Compressed
                                       ? state.index.substr(0, state.index.size() - 3) + "ucs"
                                       : state.index;
    EXPECT_EQ(names->usage, c.usage.empty() ? state.usage : work + "/" + c.usage) << c.label;
    EXPECT_EQ(names->index, c.index.empty() ? stateIndex : work + "/" + c.index) << c.label;
    EXPECT_FALSE(own.ErrorPending()) << c.label;
  }
}

// "=2" goes before the extension, where no escaped path holds it.
TEST(StateFileAside, GoesBeforeTheExtension) {
  EXPECT_EQ(StateFileAside("/s/mottario/%a%frasi.mot.uso"), "/s/mottario/%a%frasi.mot=2.uso");
  EXPECT_EQ(StateFileAside("/s/mottario/daily.day"), "/s/mottario/daily=2.day");
  EXPECT_EQ(StateFileAside("nome"), "nome=2");
  // A name that the mark would take past the system's 255 bytes is hashed, its end kept.
  for (const std::size_t length : {253u, 254u, 255u}) {
    const std::string component = std::string(length - 4, 'x') + ".uso";
    const std::string aside = StateFileAside("/s/" + component);
    ASSERT_TRUE(aside.starts_with("/s/")) << length;
    EXPECT_LE(aside.size() - 3, 255u) << length;
    EXPECT_TRUE(aside.ends_with("xx=2.uso")) << length;
    EXPECT_EQ(aside[3] == '#', length > 253) << length;
  }
  EXPECT_NE(StateFileAside("/s/" + std::string(251, 'x') + ".uso"),
            StateFileAside("/s/y" + std::string(250, 'x') + ".uso"));
  // The escaped names of "/a=2.uso" and "/a" differ, and so do their names aside.
  const std::string escaped = DeriveStateFileNames("/a=2", "/s").usage;
  EXPECT_NE(escaped, StateFileAside(DeriveStateFileNames("/a", "/s").usage));
}

TEST(InsideFolder, ByWholeComponents) {
  const std::vector<std::string> folders = {"/usr/share", "/srv/data/"};
  EXPECT_TRUE(InsideFolder("/usr/share/games/fortunes/it/adams", folders));
  EXPECT_TRUE(InsideFolder("/usr/share/x", folders));
  EXPECT_TRUE(InsideFolder("/srv/data/x", folders));
  EXPECT_FALSE(InsideFolder("/usr/share", folders));
  EXPECT_FALSE(InsideFolder("/usr/shared/x", folders));
  EXPECT_FALSE(InsideFolder("/usr/sha", folders));
  EXPECT_FALSE(InsideFolder("/home/io/usr/share/x", folders));
  EXPECT_FALSE(InsideFolder("/usr/share/x", std::vector<std::string>{}));
  EXPECT_TRUE(InsideFolder("/a", std::vector<std::string>{"/"}));
}

// A phrase file inside a data folder (an XDG_DATA_DIRS entry, the install prefix's share)
// sends both files to the state directory, even where an old collection's usable usage file
// lies beside it; that one is neither looked at nor changed.
TEST_F(PlaceStateFilesTest, SharedDataFolderSendsThemToTheStateDirectory) {
  process.environment["XDG_DATA_DIRS"] = dir.File("work");
  dir.Write("work/FRASI.USO", "u");
  const PhraseFileNames names = Placed(phraseFile);
  EXPECT_EQ(names.usage, InStateDirectory().usage);
  EXPECT_EQ(names.index, InStateDirectory().index);
  EXPECT_EQ(dir.Read("work/FRASI.USO"), "u");

  process.environment["XDG_DATA_DIRS"] = dir.File("elsewhere");
  process.programPath = dir.File("bin/mottario");
  fs::create_directories(dir.Path() / "share/mottario");
  dir.Write("share/mottario/FRASI.MOT", "A (x)\r\n");
  const std::string installed = dir.File("share/mottario/FRASI.MOT");
  const PhraseFileNames prefixed = Placed(installed);
  EXPECT_EQ(prefixed.usage, DeriveStateFileNames(installed, dir.File("state")).usage);
  // A relative name is taken from the current directory.
  process.currentDirectory = dir.File("share");
  std::optional<PhraseFileNames> relative =
      DerivePhraseFileNames(files, "mottario/FRASI.MOT", "mottario/FRASI.MOT");
  ASSERT_TRUE(relative);
  PlaceStateFiles(files, process, *relative);
  EXPECT_EQ(relative->usage, prefixed.usage);
  // So is one that climbs into the shared folder through "..".
  process.currentDirectory = dir.File("work");
  std::optional<PhraseFileNames> climbing =
      DerivePhraseFileNames(files, "../share/mottario/FRASI.MOT", "../share/mottario/FRASI.MOT");
  ASSERT_TRUE(climbing);
  PlaceStateFiles(files, process, *climbing);
  EXPECT_TRUE(climbing->usage.starts_with(dir.File("state/mottario/"))) << climbing->usage;
  EXPECT_FALSE(dir.Exists("share/mottario/FRASI.USO"));
}

// File services that take one folder for a symbolic link to another where they tell where a
// name really is, with no link on disk.
class MovedFolderFiles : public platform::PosixFiles {
 public:
  MovedFolderFiles(std::string from, std::string to) : from_(std::move(from)), to_(std::move(to)) {}
  std::optional<std::string> ResolvedPath(std::string_view name) override {
    if (name.starts_with(from_ + "/"))
      return to_ + std::string(name.substr(from_.size()));
    return PosixFiles::ResolvedPath(name);
  }

 private:
  std::string from_;
  std::string to_;
};

// A phrase file reached through a symbolic link into a shared data folder (a link to the
// folder, to the file itself, the data folder itself named through a link) sends both files
// to the state directory, named after the path as given; a usable usage file beside the link
// is neither used nor changed. It goes by where the file services say the file really is (a
// double that takes a folder for a link shows it), and a link to a file of the user's own
// keeps them beside the link.
TEST_F(PlaceStateFilesTest, LinkIntoSharedDataSendsThemToTheStateDirectory) {
  fs::create_directories(dir.Path() / "data/games/fortunes");
  fs::create_directories(dir.Path() / "own");
  dir.Write("data/games/fortunes/FRASI.MOT", "A (x)\r\n");
  dir.Write("own/MIO.MOT", "A (x)\r\n");
  fs::create_directory_symlink(dir.File("data/games/fortunes"), dir.File("work/cartella"));
  fs::create_directory_symlink(dir.File("data"), dir.File("datalink"));
  fs::create_symlink(dir.File("data/games/fortunes/FRASI.MOT"), dir.File("work/LINK.MOT"));
  fs::create_symlink("../own/MIO.MOT", dir.File("work/MIO.MOT"));
  dir.Write("work/LINK.USO", "u");
  struct Case {
    std::string dataDirs;
    std::string typed;
    bool inState;
  };
  const Case cases[] = {
      {dir.File("data"), "work/cartella/FRASI.MOT", true},
      {dir.File("data"), "work/LINK.MOT", true},
      {dir.File("datalink"), "work/LINK.MOT", true},
      {dir.File("datalink") + "/", "work/cartella/FRASI.MOT", true},
      {dir.File("data"), "work/MIO.MOT", false},
  };
  for (const Case& c : cases) {
    process.environment["XDG_DATA_DIRS"] = c.dataDirs;
    const std::string name = dir.File(c.typed);
    const PhraseFileNames names = Placed(name);
    const StateFileNames state = DeriveStateFileNames(name, dir.File("state"));
    EXPECT_EQ(names.usage, c.inState ? state.usage : dir.File("work/MIO.USO")) << c.typed;
    EXPECT_EQ(names.index, c.inState ? state.index : dir.File("work/MIO.USS")) << c.typed;
  }
  EXPECT_EQ(dir.Read("work/LINK.USO"), "u");

  process.environment["XDG_DATA_DIRS"] = dir.File("data");
  dir.Write("work/FRASI.USO", "u");
  MovedFolderFiles moved(dir.File("work"), dir.File("data/games/fortunes"));
  std::optional<PhraseFileNames> names = DerivePhraseFileNames(moved, phraseFile, phraseFile);
  ASSERT_TRUE(names);
  PlaceStateFiles(moved, process, *names);
  EXPECT_EQ(names->usage, InStateDirectory().usage);
  EXPECT_EQ(names->index, InStateDirectory().index);
  EXPECT_EQ(Placed(phraseFile).usage, dir.File("work/FRASI.USO"));
  EXPECT_EQ(dir.Read("work/FRASI.USO"), "u");
}

// Without a state home the names stay beside the phrase file; a state directory that cannot
// be made still gives its names, so nothing is kept; neither leaves an error pending, and an
// error pending before stays the one pending.
TEST_F(PlaceStateFilesTest, NoStateHomeOrNoWayToItLeavesThePendingErrorAlone) {
  ClosedFolderFiles closed(dir.File("work"));
  process.environment.clear();
  std::optional<PhraseFileNames> names = DerivePhraseFileNames(closed, phraseFile, phraseFile);
  PlaceStateFiles(closed, process, *names);
  EXPECT_EQ(names->usage, dir.File("work/FRASI.USO"));
  EXPECT_FALSE(closed.ErrorPending());

  dir.Write("file", "x");
  process.environment["XDG_STATE_HOME"] = dir.File("file/state");
  closed.RecordError(platform::fileerror::kReadFault);
  PlaceStateFiles(closed, process, *names);
  EXPECT_EQ(names->usage, InStateDirectory(dir.File("file/state")).usage);
  EXPECT_EQ(closed.FetchError(), platform::fileerror::kReadFault);
}

}  // namespace
}  // namespace mottario::app
