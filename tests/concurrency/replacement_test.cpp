// Replacing a file in one step through the host's file services, with an unnamed new file and
// with a named one (as on file systems without unnamed files).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "concurrency/child_runs.h"
#include "platform/posix_files.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/unprivileged.h"

namespace mottario::testing {
namespace {

using platform::Files;
using platform::PosixFiles;
namespace fileerror = platform::fileerror;

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

enum class Kind { Unnamed, Named };

class Replacement : public ::testing::TestWithParam<Kind> {
 protected:
  Replacement()
      : files(GetParam() == Kind::Unnamed ? std::make_unique<PosixFiles>()
                                          : std::make_unique<NamedReplacementFiles>()) {}

  std::set<std::string> Entries() const { return DirectoryEntries(dir.Path().string()); }

  TempDir dir;
  std::unique_ptr<PosixFiles> files;
};

TEST_P(Replacement, CommittedFileTakesTheNameWithItsBytesStampAndPermissions) {
  dir.Write("F.USO", "vecchio");
  std::filesystem::permissions(dir.File("F.USO"), std::filesystem::perms(0640));
  const std::uint32_t stamp = platform::PackDateTime({2023, 7, 14, 10, 20, 30});

  const Files::Handle handle = files->CreateReplacement(dir.File("F.USO"));
  ASSERT_NE(handle, Files::kNoHandle);
  EXPECT_EQ(files->Write(handle, Bytes("nuovo contenuto")), 15u);
  EXPECT_TRUE(files->SetStamp(handle, stamp));
  EXPECT_EQ(dir.Read("F.USO"), "vecchio") << "the old file stays until the commit";
  EXPECT_TRUE(files->CommitReplacement(handle, dir.File("F.USO")));
  EXPECT_TRUE(files->Close(handle));

  EXPECT_EQ(dir.Read("F.USO"), "nuovo contenuto");
  EXPECT_EQ(ModeOf(dir.File("F.USO")), 0640u);
  const Files::Handle check = files->Open(dir.File("F.USO"), platform::OpenMode::Read);
  EXPECT_EQ(files->GetStamp(check), stamp);
  files->Close(check);
  EXPECT_EQ(Entries(), std::set<std::string>{"F.USO"});
  EXPECT_FALSE(files->ErrorPending());

  // A name that no file has yet.
  const Files::Handle fresh = files->CreateReplacement(dir.File("NUOVO.USS"));
  ASSERT_NE(fresh, Files::kNoHandle);
  files->Write(fresh, Bytes("1234"));
  EXPECT_TRUE(files->CommitReplacement(fresh, dir.File("NUOVO.USS")));
  files->Close(fresh);
  EXPECT_EQ(dir.Read("NUOVO.USS"), "1234");
  EXPECT_EQ(Entries(), (std::set<std::string>{"F.USO", "NUOVO.USS"}));
  EXPECT_FALSE(files->ErrorPending());
}

TEST_P(Replacement, ClosedUncommittedLeavesEverythingAsItWas) {
  dir.Write("F.USO", "vecchio");
  for (const char* name : {"F.USO", "ALTRO.USS"}) {
    const Files::Handle handle = files->CreateReplacement(dir.File(name));
    ASSERT_NE(handle, Files::kNoHandle) << name;
    files->Write(handle, Bytes("scritto a met\x85"));
    files->Close(handle);
  }
  EXPECT_EQ(dir.Read("F.USO"), "vecchio");
  EXPECT_EQ(Entries(), std::set<std::string>{"F.USO"});

  // Nor does the object's end leave one behind.
  {
    NamedReplacementFiles other;
    ASSERT_NE(other.CreateReplacement(dir.File("F.USO")), Files::kNoHandle);
  }
  EXPECT_EQ(Entries(), std::set<std::string>{"F.USO"});
}

TEST_P(Replacement, ReadOnlyFileIsNeverReplaced) {
  dir.Write("F.USO", "vecchio");
  std::filesystem::permissions(dir.File("F.USO"), std::filesystem::perms(0444));
  EXPECT_EQ(files->CreateReplacement(dir.File("F.USO")), Files::kNoHandle);
  EXPECT_EQ(files->FetchError(), fileerror::kAccessDenied);
  EXPECT_EQ(Entries(), std::set<std::string>{"F.USO"});

  // Made read-only while its replacement was being written.
  std::filesystem::permissions(dir.File("F.USO"), std::filesystem::perms(0644));
  const Files::Handle handle = files->CreateReplacement(dir.File("F.USO"));
  ASSERT_NE(handle, Files::kNoHandle);
  files->Write(handle, Bytes("nuovo"));
  std::filesystem::permissions(dir.File("F.USO"), std::filesystem::perms(0444));
  EXPECT_FALSE(files->CommitReplacement(handle, dir.File("F.USO")));
  EXPECT_EQ(files->FetchError(), fileerror::kAccessDenied);
  files->Close(handle);
  EXPECT_EQ(dir.Read("F.USO"), "vecchio");
  EXPECT_EQ(Entries(), std::set<std::string>{"F.USO"});
}

TEST_P(Replacement, FailsWhereCreateFails) {
  PosixFiles plain;
  EXPECT_EQ(plain.Create(dir.File("NOWHERE/F.USO")), Files::kNoHandle);
  const int expected = plain.FetchError();
  EXPECT_EQ(files->CreateReplacement(dir.File("NOWHERE/F.USO")), Files::kNoHandle);
  EXPECT_EQ(files->FetchError(), expected);

  std::filesystem::create_directory(dir.File("F.USO"));
  EXPECT_EQ(files->CreateReplacement(dir.File("F.USO")), Files::kNoHandle);
  EXPECT_EQ(files->FetchError(), fileerror::kAccessDenied);
}

TEST_P(Replacement, NameMatchedWithoutRegardToCaseNeverThroughALink) {
  dir.Write("frasi.uso", "vecchio");
  const Files::Handle handle = files->CreateReplacement(dir.File("FRASI.USO"));
  ASSERT_NE(handle, Files::kNoHandle);
  files->Write(handle, Bytes("nuovo"));
  EXPECT_TRUE(files->CommitReplacement(handle, dir.File("FRASI.USO")));
  files->Close(handle);
  EXPECT_EQ(Entries(), std::set<std::string>{"frasi.uso"});
  EXPECT_EQ(dir.Read("frasi.uso"), "nuovo");

  // A link under the name is refused: neither it nor the file it names is replaced.
  std::filesystem::create_directory(dir.File("DATI"));
  dir.Write("DATI/F.USS", "vecchio");
  std::filesystem::create_symlink("DATI/F.USS", dir.File("F.USS"));
  EXPECT_EQ(files->CreateReplacement(dir.File("F.USS")), Files::kNoHandle);
  EXPECT_EQ(files->FetchError(), fileerror::kAccessDenied);
  // Nor does a link put there after the replacement was made take its place.
  dir.Write("G.USS", "vecchio");
  const Files::Handle late = files->CreateReplacement(dir.File("G.USS"));
  ASSERT_NE(late, Files::kNoHandle);
  files->Write(late, Bytes("nuovo"));
  std::filesystem::remove(dir.File("G.USS"));
  std::filesystem::create_symlink("DATI/F.USS", dir.File("G.USS"));
  EXPECT_FALSE(files->CommitReplacement(late, dir.File("G.USS")));
  files->Close(late);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("F.USS")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("G.USS")));
  EXPECT_EQ(dir.Read("DATI/F.USS"), "vecchio");
  EXPECT_EQ(DirectoryEntries(dir.File("DATI")), std::set<std::string>{"F.USS"});
}

INSTANTIATE_TEST_SUITE_P(Kinds, Replacement, ::testing::Values(Kind::Unnamed, Kind::Named),
                         [](const auto& named) {
                           return named.param == Kind::Unnamed ? "Unnamed" : "Named";
                         });

// A process killed between naming its replacement and putting it in place leaves the name
// behind; the next run that writes that file removes it, and only it: when it makes a
// replacement of the file, or when it sweeps them before it changes the file in place. An
// opening alone, as the search for the phrase file makes, and a write alone list no
// directory: the sweep is a step the writer takes.
enum class Way { Replaced, SweptThenChangedInPlace, ChangedInPlaceAlone };

// The id of a process that has ended: the replacements it left are abandoned.
void EndedProcess(pid_t& ended) {
  ended = fork();
  if (ended == 0)
    _exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
}

class AbandonedReplacement : public ::testing::TestWithParam<Way> {};

TEST_P(AbandonedReplacement, OfAnEndedProcessIsRemovedOthersKept) {
  const Way way = GetParam();
  TempDir dir;
  pid_t ended = 0;
  ASSERT_NO_FATAL_FAILURE(EndedProcess(ended));
  const std::string dead = std::to_string(ended);
  const std::string alive = std::to_string(getppid());

  dir.Write("F.USO", "vecchio");
  const std::set<std::string> kept = {".F.USO." + alive + "-0.tmp",  // its owner still runs
                                      ".F.USO." + dead + ".tmp",     // not a replacement's name
                                      ".G.USO." + dead + "-0.tmp",   // another file's
                                      "F.USO." + dead + "-0.tmp", "F.USO"};
  for (const std::string& name : kept)
    dir.Write(name, "x");
  const std::set<std::string> abandoned = {".F.USO." + dead + "-0.tmp",
                                           ".F.USO." + dead + "-17.tmp"};
  for (const std::string& name : abandoned)
    dir.Write(name, "x");

  PosixFiles files;
  const Files::Handle handle = way == Way::Replaced
                                   ? files.CreateReplacement(dir.File("F.USO"))
                                   : files.Open(dir.File("F.USO"), platform::OpenMode::ReadWrite);
  ASSERT_NE(handle, Files::kNoHandle);
  if (way != Way::Replaced) {
    EXPECT_EQ(DirectoryEntries(dir.Path().string()).size(), kept.size() + abandoned.size());
    if (way == Way::SweptThenChangedInPlace)
      files.SweepReplacements(handle);
    files.Write(handle, Bytes("n"));
  }
  files.Close(handle);
  std::set<std::string> expected = kept;
  if (way == Way::ChangedInPlaceAlone)
    expected.insert(abandoned.begin(), abandoned.end());
  EXPECT_EQ(DirectoryEntries(dir.Path().string()), expected);
  EXPECT_FALSE(files.ErrorPending());
}

INSTANTIATE_TEST_SUITE_P(Ways, AbandonedReplacement,
                         ::testing::Values(Way::Replaced, Way::SweptThenChangedInPlace,
                                           Way::ChangedInPlaceAlone),
                         [](const auto& way) {
                           switch (way.param) {
                             case Way::Replaced:
                               return "Replaced";
                             case Way::SweptThenChangedInPlace:
                               return "SweptThenChangedInPlace";
                             case Way::ChangedInPlaceAlone:
                               return "ChangedInPlaceAlone";
                           }
                           return "";
                         });

// The sweep lists a file's directory once a run: a second opening of the file in the same run
// leaves what was abandoned since for the next run, and a file opened for reading alone, or a
// handle the service did not open for writing, sweeps nothing.
TEST(ReplacementSweep, AFileIsSweptOnceARunAndOnlyWhenOpenForWriting) {
  TempDir dir;
  pid_t ended = 0;
  ASSERT_NO_FATAL_FAILURE(EndedProcess(ended));
  const std::string first = ".F.USO." + std::to_string(ended) + "-0.tmp";
  const std::string later = ".F.USO." + std::to_string(ended) + "-1.tmp";
  dir.Write("F.USO", "vecchio");
  dir.Write(first, "x");

  PosixFiles files;
  const Files::Handle reading = files.Open(dir.File("F.USO"), platform::OpenMode::Read);
  ASSERT_NE(reading, Files::kNoHandle);
  files.SweepReplacements(reading);
  files.SweepReplacements(Files::kNoHandle);
  files.Close(reading);
  EXPECT_TRUE(dir.Exists(first)) << "swept through a handle open for reading";

  const Files::Handle writing = files.Open(dir.File("F.USO"), platform::OpenMode::ReadWrite);
  ASSERT_NE(writing, Files::kNoHandle);
  files.SweepReplacements(writing);
  files.Close(writing);
  EXPECT_FALSE(dir.Exists(first));

  dir.Write(later, "x");
  const Files::Handle again = files.Open(dir.File("F.USO"), platform::OpenMode::ReadWrite);
  ASSERT_NE(again, Files::kNoHandle);
  files.SweepReplacements(again);
  files.Close(again);
  EXPECT_TRUE(dir.Exists(later)) << "swept twice in one run";
  EXPECT_FALSE(files.ErrorPending());

  PosixFiles nextRun;
  const Files::Handle next = nextRun.Open(dir.File("F.USO"), platform::OpenMode::ReadWrite);
  ASSERT_NE(next, Files::kNoHandle);
  nextRun.SweepReplacements(next);
  nextRun.Close(next);
  EXPECT_FALSE(dir.Exists(later));
}

// Where the directory takes no new file but the file itself can be written, it is written in
// place, as it was before replacements. Directory permissions do not bind root, so the
// replacement is made under an unprivileged account.
TEST(ReplacementInPlace, WhereTheDirectoryTakesNoNewFile) {
  const std::optional<Account> account = UnprivilegedAccount();
  ASSERT_TRUE(account) << "no unprivileged account, and none could be created";
  TempDir dir;
  std::filesystem::create_directory(dir.File("CHIUSA"));
  dir.Write("CHIUSA/F.USO", "vecchio");
  ASSERT_TRUE(GiveToAccount(dir.Path(), *account));
  std::filesystem::permissions(dir.File("CHIUSA"), std::filesystem::perms(0555));
  std::filesystem::permissions(dir.File("CHIUSA/F.USO"), std::filesystem::perms(0644));
  const std::string name = dir.File("CHIUSA/F.USO");

  enum Step { kDone, kNoFileInTheFolder, kNoHandle, kNotCommitted };
  const int step = RunAs(*account, [&] {
    // The folder must refuse a new file to this account, or the test shows nothing.
    if (access(dir.File("CHIUSA").c_str(), W_OK) == 0)
      return kNoFileInTheFolder;
    PosixFiles files;
    const Files::Handle handle = files.CreateReplacement(name);
    if (handle == Files::kNoHandle)
      return kNoHandle;
    files.Write(handle, Bytes("nuovo"));
    const bool committed = files.CommitReplacement(handle, name);
    files.Close(handle);
    return committed ? kDone : kNotCommitted;
  });
  EXPECT_EQ(step, kDone) << "1: the folder takes new files; 2: no handle; 3: not committed; "
                         << kAccountNotTaken << ": the account could not be taken on";
  EXPECT_EQ(dir.Read("CHIUSA/F.USO"), "nuovo");
  EXPECT_EQ(DirectoryEntries(dir.File("CHIUSA")), (std::set<std::string>{"F.USO"}));
  std::filesystem::permissions(dir.File("CHIUSA"), std::filesystem::perms(0755));
}

}  // namespace
}  // namespace mottario::testing
