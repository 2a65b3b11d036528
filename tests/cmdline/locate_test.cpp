/*
 * Checks the search for phrase files against real files in a temporary directory and a faked
 * process that supplies the program path and the environment. The main body is a table: each case
 * lays out files and directories, sets the variables, runs the search once and compares the name
 * it returns. The smaller tests take the parts one by one, from the locale to its languages, from
 * these and the data folders to the cookie folders, and then the lookup of a folder and the reason
 * for a failure. The environment has to be set before each call, as the results depend on it.
 */
#include "cmdline/locate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform_testing/fake_host.h"

namespace mottario::cmdline {
namespace {

namespace fs = std::filesystem;

// In every text of a case, "@" stands for the temporary directory (no final "/").
struct LocateCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters and digits.
  const char* name;
  std::vector<std::string> files;          // created with write permission
  std::vector<std::string> readOnlyFiles;  // created without any write permission
  std::vector<std::string> directories;
  // An empty value means the program's location is unknown; the search then goes on along PATH, as
  // the case NoProgramPath shows.
  std::string programPath;
  std::string path;  // PATH
  std::string given;
  // Must agree with the field below: the test compares both, so a case that finds nothing needs
  // false here and an empty name there.
  bool found;
  std::string located;  // the name found (empty when not found)
  // More of the environment; XDG_DATA_DIRS is "@/no-data" unless given, so that no copy
  // installed on the machine is found.
  std::map<std::string, std::string, std::less<>> environment = {};
  std::vector<std::string> programs = {};  // files that do not read as phrases
};

// The test's stand-in for the formats: a file whose text begins with "#!" is a program.
bool ReadsAsPhrases(platform::Files& files, std::string_view name) {
  // Declared before the file is opened so that it covers the open, the read and the close; it ends
  // when the function returns.
  const platform::ErrorScope quiet(files);
  const platform::Files::Handle handle = files.Open(name, platform::OpenMode::Read);
  if (handle == platform::Files::kNoHandle)
    return false;
  std::vector<std::uint8_t> head(2);
  const std::size_t read = files.ReadRecord(handle, head);
  files.Close(handle);
  // A file shorter than two bytes cannot hold the mark and so counts as phrases, even when empty.
  // Both bytes must match for a refusal: "#!/bin/sh" is refused, while a text that begins with "#
  // " passes.
  return read < 2 || head[0] != '#' || head[1] != '!';
}

// Used twice in one PATH entry, which makes 121 characters (60 + 1 + 60) below the temporary
// directory, with each single folder name still short enough for the file system.
const std::string kLong(60, 'l');

// Together the cases fix an order: the name as given, the program's directory before PATH, PATH
// before the data dirs, the data home before the data dirs, these before the share folder of the
// install prefix, and the cookie folders after the mottario folders. A read-only file is refused
// in the program's directory but accepted as given, along PATH and in the install prefix.
std::vector<LocateCase> LocateCases() {
  // The values are positional, so a new field belongs at the end of the struct, and a case that
  // sets programs must also give an environment, even an empty one. In DataDirsInTheirOrder,
  // "::d1:@/d3:@/d2/:@/d1" loses its two empty entries and the relative d1, finds nothing in d3,
  // and takes d2 before the last entry, joined without a double slash. In
  // LanguageListBeforeTheLocale, "ru:de:it" has no ru folder, so de wins although LANG says it_IT.
  return {
      {"GivenPathUnchanged",
       {"here/F.MOT", "bin/F.MOT"},
       {},
       {},
       "@/bin/mottario",
       "@/p1",
       "@/here/F.MOT",
       true,
       "@/here/F.MOT"},
      {"OnlyInProgramDirectory",
       {"bin/LOC1.MOT"},
       {},
       {},
       "@/bin/mottario",
       "",
       "LOC1.MOT",
       true,
       "@/bin/LOC1.MOT"},
      {"DefaultNameInProgramDirectory",
       {"bin/MOTTARIO.MOT"},
       {},
       {},
       "@/bin/mottario",
       "",
       "MOTTARIO.MOT",
       true,
       "@/bin/MOTTARIO.MOT"},
      // A name with a directory is used as given, never searched for.
      {"NameWithDirectoryNotSearched",
       {"bin/sub/LOC1.MOT", "p1/sub/LOC1.MOT", "home/.local/share/mottario/sub/LOC1.MOT"},
       {},
       {},
       "@/bin/mottario",
       "@/p1",
       "sub/LOC1.MOT",
       false,
       "",
       {{"HOME", "@/home"}}},
      {"LowerCaseOnDiskFoundUnderItsOwnName",
       {"bin/loc1.mot"},
       {},
       {},
       "@/bin/mottario",
       "",
       "LOC1.MOT",
       true,
       "@/bin/loc1.mot"},
      {"UpperCaseOnDiskFoundUnderItsOwnName",
       {"p1/LOC1.MOT"},
       {},
       {},
       "@/bin/mottario",
       "@/p1",
       "loc1.mot",
       true,
       "@/p1/LOC1.MOT"},
      {"DataHomeUnderHome",
       {"home/.local/share/mottario/LOC1.MOT"},
       {},
       {},
       "@/bin/mottario",
       "@/p1",
       "LOC1.MOT",
       true,
       "@/home/.local/share/mottario/LOC1.MOT",
       {{"HOME", "@/home"}}},
      {"XdgDataHomeBeforeHome",
       {"home/.local/share/mottario/LOC1.MOT", "data/mottario/LOC1.MOT"},
       {},
       {},
       "@/bin/mottario",
       "",
       "LOC1.MOT",
       true,
       "@/data/mottario/LOC1.MOT",
       {{"HOME", "@/home"}, {"XDG_DATA_HOME", "@/data"}}},
      {"RelativeXdgDataHomeIgnored",
       {"home/.local/share/mottario/LOC1.MOT", "data/mottario/LOC1.MOT"},
       {},
       {},
       "@/bin/mottario",
       "",
       "LOC1.MOT",
       true,
       "@/home/.local/share/mottario/LOC1.MOT",
       {{"HOME", "@/home"}, {"XDG_DATA_HOME", "data"}}},
      {"DataHomeBeforeDataDirs",
       {"home/.local/share/mottario/LOC1.MOT", "d1/mottario/LOC1.MOT"},
       {},
       {},
       "@/bin/mottario",
       "",
       "LOC1.MOT",
       true,
       "@/home/.local/share/mottario/LOC1.MOT",
       {{"HOME", "@/home"}, {"XDG_DATA_DIRS", "@/d1"}}},
      {"DataDirsInTheirOrder",
       {"d1/mottario/LOC1.MOT", "d2/mottario/LOC1.MOT"},
       {},
       {},
       "@/bin/mottario",
       "",
       "LOC1.MOT",
       true,
       "@/d2/mottario/LOC1.MOT",
       {{"XDG_DATA_DIRS", "::d1:@/d3:@/d2/:@/d1"}}},
      {"PathBeforeDataDirs",
       {"d1/mottario/LOC1.MOT", "p1/LOC1.MOT"},
       {},
       {},
       "@/bin/mottario",
       "@/p1",
       "LOC1.MOT",
       true,
       "@/p1/LOC1.MOT",
       {{"XDG_DATA_DIRS", "@/d1"}}},
      {"InstallPrefixShare",
       {},
       {"prefix/share/mottario/MOTTARIO.MOT"},
       {},
       "@/prefix/bin/mottario",
       "@/p1",
       "MOTTARIO.MOT",
       true,
       "@/prefix/share/mottario/MOTTARIO.MOT"},
      {"DataDirsBeforeInstallPrefix",
       {"prefix/share/mottario/LOC1.MOT", "d1/mottario/LOC1.MOT"},
       {},
       {},
       "@/prefix/bin/mottario",
       "",
       "LOC1.MOT",
       true,
       "@/d1/mottario/LOC1.MOT",
       {{"XDG_DATA_DIRS", "@/d1"}}},
      {"DirectoryInADataDirSkipped",
       {"prefix/share/mottario/LOC1.MOT"},
       {},
       {"d1/mottario/LOC1.MOT"},
       "@/prefix/bin/mottario",
       "",
       "LOC1.MOT",
       true,
       "@/prefix/share/mottario/LOC1.MOT",
       {{"XDG_DATA_DIRS", "@/d1"}}},
      {"OnlyAlongPath",
       {"p2/LOC1.MOT"},
       {},
       {"p1"},
       "@/bin/mottario",
       "@/p1:@/p2",
       "LOC1.MOT",
       true,
       "@/p2/LOC1.MOT"},
      {"PathEntryWithFinalSlash",
       {"p2/LOC1.MOT"},
       {},
       {},
       "@/bin/mottario",
       "@/p2/",
       "LOC1.MOT",
       true,
       "@/p2/LOC1.MOT"},
      {"FirstPathEntryWins",
       {"p1/LOC1.MOT", "p2/LOC1.MOT"},
       {},
       {},
       "@/bin/mottario",
       "@/p2:@/p1",
       "LOC1.MOT",
       true,
       "@/p2/LOC1.MOT"},
      {"ProgramDirectoryBeforePath",
       {"bin/LOC1.MOT", "p1/LOC1.MOT"},
       {},
       {},
       "@/bin/mottario",
       "@/p1",
       "LOC1.MOT",
       true,
       "@/bin/LOC1.MOT"},
      {"EmptyPathEntriesSkipped",
       {"p2/LOC1.MOT"},
       {},
       {},
       "@/bin/mottario",
       "::@/p2:",
       "LOC1.MOT",
       true,
       "@/p2/LOC1.MOT"},
      {"ReadOnlyGivenPathFoundByTheSearch",
       {},
       {"here/F.MOT"},
       {},
       "@/bin/mottario",
       "",
       "@/here/F.MOT",
       true,
       "@/here/F.MOT"},
      {"ReadOnlyOnlyInProgramDirectory",
       {},
       {"bin/LOC1.MOT"},
       {},
       "@/bin/mottario",
       "",
       "LOC1.MOT",
       false,
       ""},
      {"ReadOnlyAlongPath",
       {},
       {"p1/LOC1.MOT"},
       {},
       "@/bin/mottario",
       "@/p1",
       "LOC1.MOT",
       true,
       "@/p1/LOC1.MOT"},
      {"DirectoryNeverFound",
       {},
       {},
       {"here/F.MOT", "bin/F.MOT", "p1/F.MOT"},
       "@/bin/mottario",
       "@/p1",
       "@/here/F.MOT",
       false,
       ""},
      {"DirectoryOfTheNameEverywhere",
       {},
       {},
       {"bin/LOC1.MOT", "p1/LOC1.MOT"},
       "@/bin/mottario",
       "@/p1",
       "LOC1.MOT",
       false,
       ""},
      {"NoProgramPath", {"p1/LOC1.MOT"}, {}, {}, "", "@/p1", "LOC1.MOT", true, "@/p1/LOC1.MOT"},
      {"NothingAnywhere", {}, {}, {"bin", "p1"}, "@/bin/mottario", "@/p1", "LOC1.MOT", false, ""},
      {"LongPathEntry",
       {kLong + "/" + kLong + "/LOC1.MOT", "p2/LOC1.MOT"},
       {},
       {},
       "@/bin/mottario",
       "@/" + kLong + "/" + kLong + ":@/p2",
       "LOC1.MOT",
       true,
       "@/" + kLong + "/" + kLong + "/LOC1.MOT"},
      // Cookie folders: games/fortunes in each data folder, the language folders first.
      {"CookieFolderOfADataDir",
       {"d2/games/fortunes/biscotti"},
       {},
       {"d1/games/fortunes"},
       "@/bin/mottario",
       "@/p1",
       "biscotti",
       true,
       "@/d2/games/fortunes/biscotti",
       {{"XDG_DATA_DIRS", "@/d1:@/d2"}}},
      {"DataDirsBeforeCookieFolders",
       {"d2/games/fortunes/biscotti", "prefix/share/mottario/biscotti"},
       {},
       {},
       "@/prefix/bin/mottario",
       "",
       "biscotti",
       true,
       "@/prefix/share/mottario/biscotti",
       {{"XDG_DATA_DIRS", "@/d2"}}},
      {"CookieFolderOfTheInstallPrefix",
       {"prefix/share/games/fortunes/biscotti"},
       {},
       {},
       "@/prefix/bin/mottario",
       "",
       "biscotti",
       true,
       "@/prefix/share/games/fortunes/biscotti"},
      {"LanguageFolderFirst",
       {"d1/games/fortunes/biscotti", "d1/games/fortunes/it/biscotti"},
       {},
       {},
       "@/bin/mottario",
       "",
       "biscotti",
       true,
       "@/d1/games/fortunes/it/biscotti",
       {{"XDG_DATA_DIRS", "@/d1"}, {"LANG", "it_IT.UTF-8"}}},
      {"LanguageFolderOfALaterDataDirBeforeTheFirstCookieFolder",
       {"d1/games/fortunes/biscotti", "d2/games/fortunes/it/biscotti"},
       {},
       {},
       "@/bin/mottario",
       "",
       "biscotti",
       true,
       "@/d2/games/fortunes/it/biscotti",
       {{"XDG_DATA_DIRS", "@/d1:@/d2"}, {"LANG", "it_IT.UTF-8"}}},
      {"WholeLocaleBeforeTheLanguage",
       {"d1/games/fortunes/it/biscotti", "d1/games/fortunes/it_CH.UTF-8/biscotti",
        "d1/games/fortunes/it_CH/biscotti"},
       {},
       {},
       "@/bin/mottario",
       "",
       "biscotti",
       true,
       "@/d1/games/fortunes/it_CH.UTF-8/biscotti",
       {{"XDG_DATA_DIRS", "@/d1"}, {"LANG", "it_CH.UTF-8"}}},
      {"LanguageListBeforeTheLocale",
       {"d1/games/fortunes/it/biscotti", "d1/games/fortunes/de/biscotti"},
       {},
       {},
       "@/bin/mottario",
       "",
       "biscotti",
       true,
       "@/d1/games/fortunes/de/biscotti",
       {{"XDG_DATA_DIRS", "@/d1"}, {"LANG", "it_IT.UTF-8"}, {"LANGUAGE", "ru:de:it"}}},
      {"LcAllBeforeLcMessagesBeforeLang",
       {"d1/games/fortunes/it/biscotti", "d1/games/fortunes/de/biscotti",
        "d1/games/fortunes/ru/biscotti"},
       {},
       {},
       "@/bin/mottario",
       "",
       "biscotti",
       true,
       "@/d1/games/fortunes/ru/biscotti",
       {{"XDG_DATA_DIRS", "@/d1"},
        {"LANG", "it_IT.UTF-8"},
        {"LC_MESSAGES", "de_DE.UTF-8"},
        {"LC_ALL", "ru_RU.UTF-8"}}},
      {"NoLanguageInTheCLocale",
       {"d1/games/fortunes/it/biscotti", "d1/games/fortunes/biscotti"},
       {},
       {},
       "@/bin/mottario",
       "",
       "biscotti",
       true,
       "@/d1/games/fortunes/biscotti",
       {{"XDG_DATA_DIRS", "@/d1"}, {"LC_ALL", "C.UTF-8"}, {"LANG", "it_IT"}, {"LANGUAGE", "it"}}},
      // Programs are passed over wherever the search looks beyond the name as typed.
      {"ProgramAlongPathPassedOver",
       {"d1/games/fortunes/biscotti"},
       {},
       {},
       "@/bin/mottario",
       "@/p1",
       "biscotti",
       true,
       "@/d1/games/fortunes/biscotti",
       {{"XDG_DATA_DIRS", "@/d1"}},
       {"p1/biscotti"}},
      {"ProgramItselfPassedOver",
       {},
       {},
       {},
       "@/bin/mottario-prova",
       "@/bin",
       "mottario-prova",
       false,
       "",
       {},
       {"bin/mottario-prova"}},
      {"ProgramGivenByPathTaken",
       {},
       {},
       {},
       "@/bin/mottario-prova",
       "",
       "@/bin/mottario-prova",
       true,
       "@/bin/mottario-prova",
       {},
       {"bin/mottario-prova"}},
  };
}

// With root /tmp/x, "@/p1:@/p2" becomes "/tmp/x/p1:/tmp/x/p2"; text without the sign comes back
// unchanged. Every sign is replaced, so a locale such as de_DE@euro cannot be used in these cases
// and is tested in LocaleLanguages instead.
std::string Expand(std::string text, const std::string& root) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    text.replace(at, 1, root);
    // Goes on after the inserted text. If the root itself held an "@", searching from the same
    // place would find it again and the loop would not end.
    at += root.size();
  }
  return text;
}

class LocateTest : public ::testing::TestWithParam<LocateCase> {
 protected:
  void Create(const std::string& relative, bool readOnly) {
    const fs::path file = dir.Path() / relative;
    fs::create_directories(file.parent_path());
    testing::WriteBytes(file, "Frase (Autore)\r\n");
    if (readOnly) {
      // Done after writing, since a file without write permission could not be filled by an
      // ordinary user.
      fs::permissions(file,
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    }
  }

  testing::TempDir dir;
  testing::FakeHost fake;
};

TEST_P(LocateTest, Search) {
  const LocateCase& c = GetParam();
  const std::string root = dir.Path().string();
  for (const std::string& f : c.files)
    Create(f, false);
  for (const std::string& f : c.readOnlyFiles)
    Create(f, true);
  for (const std::string& d : c.directories)
    fs::create_directories(dir.Path() / d);
  for (const std::string& p : c.programs) {
    fs::create_directories((dir.Path() / p).parent_path());
    // Begins with the two bytes that ReadsAsPhrases refuses, so the search has to pass this file
    // over unless it was given by its path.
    testing::WriteBytes(dir.Path() / p, "#!/bin/sh\n%\n");
  }
  fake.process.programPath = Expand(c.programPath, root);
  fake.process.environment["PATH"] = Expand(c.path, root);
  // Set before the loop below so that a case with its own XDG_DATA_DIRS overrides it; the folder
  // is not created.
  fake.process.environment["XDG_DATA_DIRS"] = root + "/no-data";
  for (const auto& [variable, value] : c.environment)
    fake.process.environment[variable] = Expand(value, root);

  const std::optional<std::string> found =
      LocatePhraseFile(fake.services, Expand(c.given, root), ReadsAsPhrases);
  // Needed besides the comparison of names: value_or turns "nothing found" into an empty string,
  // which would look the same as a found name that is empty.
  EXPECT_EQ(found.has_value(), c.found);
  EXPECT_EQ(found.value_or(""), Expand(c.located, root));
  // The search meets missing files and directories on its way; none of these failures may still be
  // pending once it has returned.
  EXPECT_FALSE(fake.files.ErrorPending());
}

// The generator replaces GoogleTest's running numbers by the case names, so a failure reads
// Cases/LocateTest.Search/OnlyAlongPath, for example.
INSTANTIATE_TEST_SUITE_P(Cases, LocateTest, ::testing::ValuesIn(LocateCases()),
                         [](const ::testing::TestParamInfo<LocateCase>& param) {
                           return std::string(param.param.name);
                         });

// The languages of the locale as gettext takes them, and the cookie folders they lead to.
TEST(LocaleLanguages, AsGettextTakesThem) {
  struct Case {
    std::map<std::string, std::string, std::less<>> environment;
    std::vector<std::string> languages;
  };
  // A locale gives its whole name, then language and country, then the language:
  // "pt_BR.UTF-8@euro" yields itself, "pt_BR" and "pt", with encoding and modifier dropped in one
  // step. LANGUAGE takes the place of the locale's own name and is not put before it: with
  // LANG=de_DE, "::it:C:it_IT" gives "it" and "it_IT" but no "de". Empty entries and C are left
  // out, and the "it" that it_IT would add again is not repeated.
  const Case cases[] = {
      {{}, {}},
      {{{"LANG", "it_IT.UTF-8"}}, {"it_IT.UTF-8", "it_IT", "it"}},
      {{{"LANG", "it"}}, {"it"}},
      {{{"LANG", "pt_BR.UTF-8@euro"}}, {"pt_BR.UTF-8@euro", "pt_BR", "pt"}},
      {{{"LANG", "de_DE@euro"}}, {"de_DE@euro", "de_DE", "de"}},
      {{{"LANG", "C"}}, {}},
      {{{"LANG", "C.UTF-8"}}, {}},
      {{{"LANG", "POSIX"}}, {}},
      // LANGUAGE counts only where the locale has a language.
      {{{"LANGUAGE", "it"}}, {}},
      {{{"LANGUAGE", "it"}, {"LANG", "C.UTF-8"}}, {}},
      {{{"LANGUAGE", "ru:de_AT"}, {"LANG", "it_IT"}}, {"ru", "de_AT", "de"}},
      {{{"LANGUAGE", ""}, {"LANG", "it_IT"}}, {"it_IT", "it"}},
      {{{"LANGUAGE", "::it:C:it_IT"}, {"LANG", "de_DE"}}, {"it", "it_IT"}},
      // The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty is the locale.
      {{{"LC_ALL", "de_DE"}, {"LC_MESSAGES", "ru_RU"}, {"LANG", "it_IT"}}, {"de_DE", "de"}},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "ru_RU"}, {"LANG", "it_IT"}}, {"ru_RU", "ru"}},
      {{{"LC_ALL", "C"}, {"LANG", "it_IT"}}, {}},
      // Names that could lead out of the cookie folder are none.
      {{{"LANG", "../../etc"}}, {}},
      {{{"LANGUAGE", "..:.:a/b:it"}, {"LANG", "it_IT"}}, {"it"}},
  };
  for (const Case& c : cases) {
    // A new host for each case, and its environment is replaced whole, so no variable from an
    // earlier case or from the host's defaults can decide the result.
    testing::FakeHost fake;
    fake.process.environment = c.environment;
    std::string label;
    for (const auto& [variable, value] : c.environment)
      label += variable + "=" + value + " ";
    EXPECT_EQ(LocaleLanguages(fake.process), c.languages) << label;
  }
}

// The language is the outer loop and the data folder the inner one: it_IT in /usr/share comes
// before plain it in /usr/local/share. The folders without a language follow at the end. With
// XDG_DATA_DIRS unset, the data folders are the two under /usr.
TEST(CookieFolders, LanguageFoldersOfEveryDataFolderThenTheFortuneFolders) {
  testing::FakeHost fake;
  fake.process.environment["LANG"] = "it_IT.UTF-8";
  EXPECT_EQ(
      CookieFolders(fake.process),
      (std::vector<std::string>{
          "/usr/local/share/games/fortunes/it_IT.UTF-8", "/usr/share/games/fortunes/it_IT.UTF-8",
          "/usr/local/share/games/fortunes/it_IT", "/usr/share/games/fortunes/it_IT",
          "/usr/local/share/games/fortunes/it", "/usr/share/games/fortunes/it",
          "/usr/local/share/games/fortunes", "/usr/share/games/fortunes"}));
  // Assigning the whole map also drops LANG, so no language folders are expected. Of
  // "/a/:rel:/b:/a", the first entry loses its slash, the relative one is left out and the second
  // /a is a duplicate, which leaves /a and /b. The share folder beside the program's bin comes
  // last.
  fake.process.environment = {{"XDG_DATA_DIRS", "/a/:rel:/b:/a"}};
  fake.process.programPath = "/opt/m/bin/mottario";
  EXPECT_EQ(CookieFolders(fake.process),
            (std::vector<std::string>{"/a/games/fortunes", "/b/games/fortunes",
                                      "/opt/m/share/games/fortunes"}));
}

// Where no state is kept: the system's data folders and the two of the default list always.
TEST(SharedDataFolders, TheSystemsAndTheDefaultOnes) {
  testing::FakeHost fake;
  // The final slash matters: "/usr/share/" is trimmed to "/usr/share" and so recognised as one of
  // the default folders. SharedDataFolders therefore adds only "/usr/local/share" at the end,
  // while SystemDataFolders adds neither.
  fake.process.environment = {{"XDG_DATA_DIRS", "/srv/data:/usr/share/"}};
  fake.process.programPath = "/opt/m/bin/mottario";
  EXPECT_EQ(SystemDataFolders(fake.process),
            (std::vector<std::string>{"/srv/data", "/usr/share", "/opt/m/share"}));
  EXPECT_EQ(
      SharedDataFolders(fake.process),
      (std::vector<std::string>{"/srv/data", "/usr/share", "/opt/m/share", "/usr/local/share"}));
}

// A bare folder name is found in the cookie folders too, a language folder by its name.
TEST(LocatePhraseFolder, InTheCookieFolders) {
  testing::TempDir dir;
  testing::FakeHost fake;
  const std::string root = dir.Path().string();
  // The nested it/it tells the two searches apart. Without a locale, "it" is looked up directly in
  // fortunes and gives fortunes/it; with LANG set to it_IT.UTF-8, the language folder fortunes/it
  // is searched first, and the "it" inside it wins.
  fs::create_directories(dir.Path() / "d1/games/fortunes/it/it");
  fs::create_directories(dir.Path() / "d1/games/fortunes/de");
  fake.process.environment["XDG_DATA_DIRS"] = root + "/d1";
  // This folder is never created, so a data home below it can supply no match.
  fake.process.environment["HOME"] = root + "/home";
  EXPECT_EQ(LocatePhraseFolder(fake.services, "de"), root + "/d1/games/fortunes/de");
  EXPECT_EQ(LocatePhraseFolder(fake.services, "it"), root + "/d1/games/fortunes/it");
  fake.process.environment["LANG"] = "it_IT.UTF-8";
  EXPECT_EQ(LocatePhraseFolder(fake.services, "it"), root + "/d1/games/fortunes/it/it");
  EXPECT_EQ(LocatePhraseFolder(fake.services, "ru"), std::nullopt);
}

TEST(WhyNotFound, TellsADirectoryFromNothing) {
  testing::TempDir dir;
  testing::FakeHost fake;
  fs::create_directory(dir.Path() / "Cartella.mot");
  dir.Write("file", "x");
  EXPECT_EQ(WhyNotFound(fake.files, dir.File("Cartella.mot")), LocateFailure::Directory);
  // The letter case differs from the name on disk, so the reason is found with the same tolerance
  // for case as the files themselves.
  EXPECT_EQ(WhyNotFound(fake.files, dir.File("cartella.MOT")), LocateFailure::Directory);
  EXPECT_EQ(WhyNotFound(fake.files, dir.File("assente.mot")), LocateFailure::NotFound);
  // Here a regular file stands where a folder is needed. The path cannot exist, which counts as
  // not found and not as a directory.
  EXPECT_EQ(WhyNotFound(fake.files, dir.File("file/sotto.mot")), LocateFailure::NotFound);
  EXPECT_EQ(WhyNotFound(fake.files, ""), LocateFailure::NotFound);
  EXPECT_FALSE(fake.files.ErrorPending());
}

// Names of any length are tried whole: a long PATH entry, a deep program directory and a
// long given name each find their file, and a file under a shorter prefix of the name is
// never taken for it.
TEST(LocatePhraseFile, LongNamesAreTriedWhole) {
  testing::TempDir dir;
  testing::FakeHost fake;
  const std::string root = dir.Path().string();
  const std::string entry = root + "/" + std::string(100, 'p');
  fs::create_directory(entry);
  testing::WriteBytes(entry + "/LOC1.MOT", "Frase (Autore)\r\n");
  // A decoy whose full path is the first 79 characters of the entry. With a root of 20 characters,
  // that is the root, a slash and 58 of the 100 letters. A search that cut names at that length
  // would take this file, and the comparison below would fail.
  testing::WriteBytes(entry.substr(0, 79), "Frase (Autore)\r\n");
  fake.process.environment["PATH"] = entry;
  fake.process.environment["XDG_DATA_DIRS"] = root + "/no-data";
  // No bin folder is made, so the program's directory offers nothing and the match has to come
  // from PATH.
  fake.process.programPath = root + "/bin/mottario";
  EXPECT_EQ(LocatePhraseFile(fake.services, "LOC1.MOT", ReadsAsPhrases), entry + "/LOC1.MOT");

  const std::string programDir = root + "/" + std::string(90, 'd') + "/";
  fs::create_directory(programDir);
  testing::WriteBytes(programDir + "LOC2.MOT", "Frase (Autore)\r\n");
  // PATH still points to the first folder, which holds no LOC2.MOT, so only the long program
  // directory can supply it.
  fake.process.programPath = programDir + "mottario";
  EXPECT_EQ(LocatePhraseFile(fake.services, "LOC2.MOT", ReadsAsPhrases), programDir + "LOC2.MOT");

  const std::string longName = root + "/" + std::string(200, 'n') + ".mot";
  // Asked before the file exists, to show that no shorter name is accepted in its place; the same
  // call succeeds once the file is written. The last part has 204 characters, below the 255 that
  // common file systems allow.
  EXPECT_EQ(LocatePhraseFile(fake.services, longName, ReadsAsPhrases), std::nullopt);
  testing::WriteBytes(longName, "Frase (Autore)\r\n");
  EXPECT_EQ(LocatePhraseFile(fake.services, longName, ReadsAsPhrases), longName);
}

}  // namespace
}  // namespace mottario::cmdline
