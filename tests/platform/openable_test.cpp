#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix_files.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/unprivileged.h"

namespace mottario::platform {
namespace {

namespace fs = std::filesystem;

// What Open does with a name, in the terms of OpenableAs: the name found when it opens.
std::optional<std::string> ByOpening(PosixFiles& files, const std::string& name, OpenMode mode) {
  const Files::Handle handle = files.Open(name, mode);
  files.FetchError();
  if (handle == Files::kNoHandle)
    return std::nullopt;
  files.Close(handle);
  return files.FoundName(name).value_or(name);
}

// The names and modes for which OpenableAs told otherwise than an opening, one line each.
std::string Disagreements(PosixFiles& files, const std::vector<std::string>& names) {
  std::string found;
  for (const std::string& name : names) {
    for (const OpenMode mode : {OpenMode::Read, OpenMode::ReadWrite}) {
      const std::optional<std::string> told = files.OpenableAs(name, mode);
      if (files.ErrorPending() || told != ByOpening(files, name, mode))
        found += name + (mode == OpenMode::Read ? " (read)\n" : " (read and write)\n");
    }
  }
  return found;
}

// OpenableAs tells without opening what Open would do, for every kind of name: a file, one
// named in another case, one without write permission or read permission, a directory, a
// symbolic link, a FIFO, a missing name and one under a missing folder, a file of another
// user; as root and as a user whom the permissions bind.
TEST(OpenableAs, AgreesWithOpeningForEveryKindOfName) {
  const std::optional<testing::Account> account = testing::UnprivilegedAccount();
  ASSERT_TRUE(account);
  testing::TempDir dir;
  fs::permissions(dir.Path(), fs::perms::all);
  const auto give = [&](const std::string& name) {
    ASSERT_EQ(lchown(dir.File(name).c_str(), account->uid, account->gid), 0) << name;
  };
  dir.Write("FRASI.MOT", "x");
  dir.Write("SOLA.MOT", "x");
  fs::permissions(dir.File("SOLA.MOT"), fs::perms::owner_read | fs::perms::others_read);
  dir.Write("MUTA.MOT", "x");
  fs::permissions(dir.File("MUTA.MOT"), fs::perms::owner_write | fs::perms::others_write);
  fs::create_directory(dir.Path() / "CARTELLA.MOT");
  fs::create_symlink(dir.File("FRASI.MOT"), dir.Path() / "LINK.MOT");
  ASSERT_EQ(mkfifo(dir.File("CODA.MOT").c_str(), 0666), 0);
  dir.Write("ALTRUI.MOT", "x");
  fs::permissions(dir.File("ALTRUI.MOT"), fs::perms::all);
  if (geteuid() == 0) {
    for (const char* name : {"FRASI.MOT", "SOLA.MOT", "MUTA.MOT", "LINK.MOT", "CODA.MOT"})
      give(name);
  }
  const std::vector<std::string> names = {
      dir.File("FRASI.MOT"),    dir.File("frasi.mot"),    dir.File("SOLA.MOT"),
      dir.File("MUTA.MOT"),     dir.File("CARTELLA.MOT"), dir.File("LINK.MOT"),
      dir.File("link.mot"),     dir.File("CODA.MOT"),     dir.File("ASSENTE.MOT"),
      dir.File("NO/FRASI.MOT"), dir.File("ALTRUI.MOT"),   ""};
  PosixFiles files;
  EXPECT_EQ(Disagreements(files, names), "");
  // The checks that the permission bits decide, from the account that owns most of the files
  // (where the tests run as root; else both runs are this user's).
  EXPECT_EQ(testing::RunAs(*account,
                           [&] {
                             PosixFiles theirs;
                             return Disagreements(theirs, names).empty() ? 0 : 1;
                           }),
            0);
  // It opened nothing: a FIFO that an opening would wait on is no file either way.
  EXPECT_EQ(files.OpenableAs(dir.File("CODA.MOT"), OpenMode::Read), std::nullopt);
  EXPECT_EQ(files.OpenableAs(dir.File("altrui.mot"), OpenMode::ReadWrite), dir.File("ALTRUI.MOT"));
}

// A name the program always spells alike is looked for as written alone: no other case is
// matched, and no folder is listed for it.
TEST(OwnFileStatusAsWritten, TakesTheNameAsWrittenAlone) {
  testing::TempDir dir;
  dir.Write("frasi.uso", "x");
  dir.Write("sola.uso", "x");
  fs::permissions(dir.File("sola.uso"), fs::perms::owner_read);
  PosixFiles files;
  EXPECT_EQ(files.OwnFileStatusAsWritten(dir.File("frasi.uso")), OwnFile::Usable);
  EXPECT_EQ(files.OwnFileStatusAsWritten(dir.File("FRASI.USO")), OwnFile::Missing);
  EXPECT_EQ(files.OwnFileStatus(dir.File("FRASI.USO")), OwnFile::Usable);
  EXPECT_EQ(files.OwnFileStatusAsWritten(dir.File("sola.uso")), OwnFile::Unusable);
  EXPECT_EQ(files.OwnFileStatusAsWritten(dir.File("assente/frasi.uso")), OwnFile::Missing);
  EXPECT_FALSE(files.ErrorPending());
}

// The program's own files beside a phrase file are found as derived or all in one case, as
// old collections have them; a name in none of these forms is missing for every later lookup,
// and the folder is not listed for it (a file in another mixed case is not taken), while a file
// the service makes under it is found.
TEST(FoundOwnName, TakesTheDerivedNameOrOneCaseAndNothingElse) {
  testing::TempDir dir;
  dir.Write("FRASI.USO", "x");
  dir.Write("frasi.uss", "x");
  dir.Write("Altre.uSo", "x");
  PosixFiles files;
  EXPECT_EQ(files.FoundOwnName(dir.File("Frasi.Uso")), dir.File("FRASI.USO"));
  EXPECT_EQ(files.FoundOwnName(dir.File("Frasi.Uss")), dir.File("frasi.uss"));
  EXPECT_EQ(files.FoundOwnName(dir.File("frasi.uso")), dir.File("FRASI.USO"));
  const std::string derived = dir.File("Altre.Uso");
  EXPECT_EQ(files.FoundOwnName(derived), std::nullopt);
  EXPECT_EQ(files.OwnFileStatus(derived), OwnFile::Missing);
  EXPECT_EQ(files.Open(derived, OpenMode::Read), Files::kNoHandle);
  EXPECT_EQ(files.FetchError(), fileerror::kFileNotFound);
  // Other names still match without regard to case.
  EXPECT_EQ(files.OwnFileStatus(dir.File("ALTRE.USO")), OwnFile::Usable);
  const Files::Handle made = files.Create(derived);
  ASSERT_NE(made, Files::kNoHandle);
  files.Close(made);
  EXPECT_EQ(files.FoundName(derived), derived);
  EXPECT_EQ(files.OwnFileStatus(derived), OwnFile::Usable);
  EXPECT_FALSE(files.ErrorPending());
}

// A file as written alone: a regular file, or a link to one, under exactly that name; not
// another case of it, not a folder, not a link that leads nowhere.
TEST(FileAsWritten, IsARegularFileUnderExactlyThatName) {
  testing::TempDir dir;
  dir.Write("frasi.mot", "x");
  fs::create_directory(dir.Path() / "cartella.mot");
  fs::create_symlink(dir.File("frasi.mot"), dir.File("legame.mot"));
  fs::create_symlink(dir.File("assente"), dir.File("rotto.mot"));
  PosixFiles files;
  EXPECT_TRUE(files.FileAsWritten(dir.File("frasi.mot")));
  EXPECT_TRUE(files.FileAsWritten(dir.File("legame.mot")));
  for (const char* name : {"FRASI.MOT", "cartella.mot", "rotto.mot", "assente.mot"})
    EXPECT_FALSE(files.FileAsWritten(dir.File(name))) << name;
  EXPECT_FALSE(files.ErrorPending());
}

// The entries of a folder whose names are one name without regard to case, each under the
// name's own directory part, sorted; none when there is none, and a name with no directory part
// is looked for in the current one.
TEST(CaseVariants, EveryEntryOfTheNameInAnyCase) {
  testing::TempDir dir;
  for (const char* name : {"a.mot", "A.MOT", "a.Mot", "a.mot.uso", "b.mot"})
    dir.Write(name, "x");
  PosixFiles files;
  EXPECT_EQ(files.CaseVariants(dir.File("A.mot")),
            (std::vector<std::string>{dir.File("A.MOT"), dir.File("a.Mot"), dir.File("a.mot")}));
  EXPECT_EQ(files.CaseVariants(dir.File("c.mot")), std::vector<std::string>{});
  EXPECT_EQ(files.CaseVariants(dir.File("assente/a.mot")), std::vector<std::string>{});
  // Asked again, the kept listing answers the same.
  EXPECT_EQ(files.CaseVariants(dir.File("B.MOT")), std::vector<std::string>{dir.File("b.mot")});
  EXPECT_FALSE(files.ErrorPending());
}

// A name kept as written is missing while nothing lies under it as written, though another case
// of it is there; a file made under it is made as written and found so, and the other case is
// left as it was.
TEST(KeepAsWritten, TheNameIsMissingUntilMadeAsWritten) {
  testing::TempDir dir;
  dir.Write("A.USO", "altrui");
  PosixFiles files;
  const std::string own = dir.File("a.uso");
  EXPECT_EQ(files.OwnFileStatus(own), OwnFile::Usable);  // found as A.USO
  files.KeepAsWritten(own);
  EXPECT_EQ(files.OwnFileStatus(own), OwnFile::Missing);
  EXPECT_EQ(files.Open(own, OpenMode::Read), Files::kNoHandle);
  EXPECT_EQ(files.FetchError(), fileerror::kFileNotFound);
  const Files::Handle made = files.Create(own);
  ASSERT_NE(made, Files::kNoHandle);
  files.Close(made);
  EXPECT_EQ(files.FoundName(own), own);
  EXPECT_EQ(dir.Read("A.USO"), "altrui");
  EXPECT_EQ(dir.Read("a.uso"), "");
  EXPECT_FALSE(files.ErrorPending());
}

}  // namespace
}  // namespace mottario::platform
