#include "cmdline/locate.h"

#include <gtest/gtest.h>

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
  const char* name;
  std::vector<std::string> files;          // created with write permission
  std::vector<std::string> readOnlyFiles;  // created without any write permission
  std::vector<std::string> directories;
  std::string programPath;
  std::string path;  // PATH
  std::string given;
  bool found;
  std::string located;  // the name found (empty when not found)
  // More of the environment; XDG_DATA_DIRS is "@/no-data" unless given, so that no copy
  // installed on the machine is found.
  std::map<std::string, std::string, std::less<>> environment = {};
};

const std::string kLong(60, 'l');

std::vector<LocateCase> LocateCases() {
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
  };
}

std::string Expand(std::string text, const std::string& root) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    text.replace(at, 1, root);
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
  fake.process.programPath = Expand(c.programPath, root);
  fake.process.environment["PATH"] = Expand(c.path, root);
  fake.process.environment["XDG_DATA_DIRS"] = root + "/no-data";
  for (const auto& [variable, value] : c.environment)
    fake.process.environment[variable] = Expand(value, root);

  const std::optional<std::string> found = LocatePhraseFile(fake.services, Expand(c.given, root));
  EXPECT_EQ(found.has_value(), c.found);
  EXPECT_EQ(found.value_or(""), Expand(c.located, root));
  EXPECT_FALSE(fake.files.ErrorPending());
}

INSTANTIATE_TEST_SUITE_P(Cases, LocateTest, ::testing::ValuesIn(LocateCases()),
                         [](const ::testing::TestParamInfo<LocateCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(WhyNotFound, TellsADirectoryFromNothing) {
  testing::TempDir dir;
  testing::FakeHost fake;
  fs::create_directory(dir.Path() / "Cartella.mot");
  dir.Write("file", "x");
  EXPECT_EQ(WhyNotFound(fake.files, dir.File("Cartella.mot")), LocateFailure::Directory);
  EXPECT_EQ(WhyNotFound(fake.files, dir.File("cartella.MOT")), LocateFailure::Directory);
  EXPECT_EQ(WhyNotFound(fake.files, dir.File("assente.mot")), LocateFailure::NotFound);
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
  testing::WriteBytes(entry.substr(0, 79), "Frase (Autore)\r\n");
  fake.process.environment["PATH"] = entry;
  fake.process.environment["XDG_DATA_DIRS"] = root + "/no-data";
  fake.process.programPath = root + "/bin/mottario";
  EXPECT_EQ(LocatePhraseFile(fake.services, "LOC1.MOT"), entry + "/LOC1.MOT");

  const std::string programDir = root + "/" + std::string(90, 'd') + "/";
  fs::create_directory(programDir);
  testing::WriteBytes(programDir + "LOC2.MOT", "Frase (Autore)\r\n");
  fake.process.programPath = programDir + "mottario";
  EXPECT_EQ(LocatePhraseFile(fake.services, "LOC2.MOT"), programDir + "LOC2.MOT");

  const std::string longName = root + "/" + std::string(200, 'n') + ".mot";
  EXPECT_EQ(LocatePhraseFile(fake.services, longName), std::nullopt);
  testing::WriteBytes(longName, "Frase (Autore)\r\n");
  EXPECT_EQ(LocatePhraseFile(fake.services, longName), longName);
}

}  // namespace
}  // namespace mottario::cmdline
