#include "cmdline/locate.h"

#include <gtest/gtest.h>

#include <filesystem>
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
  std::string located;  // the name afterwards (the given one when not found)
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
      {"NameWithDirectoryJoinedToProgramDirectory",
       {"bin/sub/LOC1.MOT"},
       {},
       {},
       "@/bin/mottario",
       "",
       "sub/LOC1.MOT",
       true,
       "@/bin/sub/LOC1.MOT"},
      {"LowerCaseOnDisk",
       {"bin/loc1.mot"},
       {},
       {},
       "@/bin/mottario",
       "",
       "LOC1.MOT",
       true,
       "@/bin/LOC1.MOT"},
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
       "LOC1.MOT"},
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
       "@/here/F.MOT"},
      {"DirectoryOfTheNameEverywhere",
       {},
       {},
       {"bin/LOC1.MOT", "p1/LOC1.MOT"},
       "@/bin/mottario",
       "@/p1",
       "LOC1.MOT",
       false,
       "LOC1.MOT"},
      {"NoProgramPath", {"p1/LOC1.MOT"}, {}, {}, "", "@/p1", "LOC1.MOT", true, "@/p1/LOC1.MOT"},
      {"NothingAnywhere",
       {},
       {},
       {"bin", "p1"},
       "@/bin/mottario",
       "@/p1",
       "LOC1.MOT",
       false,
       "LOC1.MOT"},
      // Too long to hand to the system whole: skipped rather than cut to another name.
      {"LongPathCandidateSkipped",
       {kLong + "/LOC1.MOT", "p2/LOC1.MOT"},
       {},
       {},
       "@/bin/mottario",
       "@/" + kLong + ":@/p2",
       "LOC1.MOT",
       true,
       "@/p2/LOC1.MOT"},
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

  String255 name(Expand(c.given, root));
  EXPECT_EQ(LocatePhraseFile(fake.services, name), c.found);
  EXPECT_EQ(name.Str(), Expand(c.located, root));
  EXPECT_FALSE(fake.files.ErrorPending());
}

INSTANTIATE_TEST_SUITE_P(Cases, LocateTest, ::testing::ValuesIn(LocateCases()),
                         [](const ::testing::TestParamInfo<LocateCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(CanOpenFile, OpensForReadingAndWritingOnly) {
  testing::TempDir dir;
  testing::FakeHost fake;
  dir.Write("F.MOT", "x");
  dir.Write("R.MOT", "x");
  fs::permissions(dir.Path() / "R.MOT", fs::perms::owner_read);
  fs::create_directory(dir.Path() / "D.MOT");

  EXPECT_FALSE(CanOpenFile(fake.files, ""));
  EXPECT_TRUE(CanOpenFile(fake.files, dir.File("F.MOT")));
  EXPECT_TRUE(CanOpenFile(fake.files, dir.File("f.mot")));
  EXPECT_FALSE(CanOpenFile(fake.files, dir.File("R.MOT")));
  EXPECT_FALSE(fake.files.ErrorPending());
  EXPECT_FALSE(CanOpenFile(fake.files, dir.File("D.MOT")));
  EXPECT_FALSE(fake.files.ErrorPending());
  EXPECT_FALSE(CanOpenFile(fake.files, dir.File("ASSENTE.MOT")));
  EXPECT_FALSE(fake.files.ErrorPending());
  EXPECT_EQ(testing::ReadBytes(dir.Path() / "F.MOT"), "x");
}

TEST(CanOpenFile, ClearsAnErrorPendingBefore) {
  testing::TempDir dir;
  testing::FakeHost fake;
  dir.Write("F.MOT", "x");
  fake.files.RecordError(platform::fileerror::kFileNotFound);
  EXPECT_TRUE(CanOpenFile(fake.files, dir.File("F.MOT")));
  EXPECT_FALSE(fake.files.ErrorPending());
}

// A name cut to fit would name another file; such names are never tried. The lengths depend
// on where the temporary directory lies, so they are worked out here.
TEST(LocatePhraseFile, CutNamesAreNeverTried) {
  testing::TempDir dir;
  testing::FakeHost fake;
  const std::string root = dir.Path().string();
  if (root.size() > 60)
    GTEST_SKIP() << "temporary directory too deep: " << root;

  // A PATH entry whose candidate, cut to 79 characters, names a file.
  const std::string entry = root + "/" + std::string(80, 'p');
  testing::WriteBytes(entry.substr(0, platform::kMaxSystemName), "Frase (Autore)\r\n");
  // A program directory of 68 characters: cut to 67 it loses its "/", and the joined name
  // names a file beside it.
  const std::string programDir = root + "/" + std::string(66 - root.size(), 'd') + "/";
  ASSERT_EQ(programDir.size(), 68u);
  fs::create_directory(programDir);
  testing::WriteBytes(programDir.substr(0, 67) + "LOC1.MOT", "Frase (Autore)\r\n");

  fake.process.programPath = programDir + "mottario";
  fake.process.environment["PATH"] = entry;
  String255 name("LOC1.MOT");
  EXPECT_FALSE(LocatePhraseFile(fake.services, name));
  EXPECT_EQ(name, std::string_view("LOC1.MOT"));

  // A given name longer than 79 characters is not opened cut either.
  const std::string longName = root + "/" + std::string(100, 'n');
  testing::WriteBytes(longName.substr(0, platform::kMaxSystemName), "Frase (Autore)\r\n");
  String255 given(longName);
  EXPECT_FALSE(LocatePhraseFile(fake.services, given));
  EXPECT_FALSE(CanOpenFile(fake.files, longName));
}

}  // namespace
}  // namespace mottario::cmdline
