#include "platform/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform_testing/fake_host.h"
#include "platform_testing/unprivileged.h"

namespace mottario::platform {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string ReadAll(Files& files, Files::Handle handle) {
  std::string text;
  std::uint8_t buffer[64];
  while (std::size_t n = files.Read(handle, buffer))
    text.append(buffer, buffer + n);
  return text;
}

class PosixFilesTest : public ::testing::Test {
 protected:
  std::string Contents(std::string_view name) {
    const Files::Handle h = files.Open(dir.File(name), OpenMode::Read);
    if (h == Files::kNoHandle)
      return "<none>";
    std::string text = ReadAll(files, h);
    files.Close(h);
    return text;
  }
  void MakeReadOnly(std::string_view name) {
    fs::permissions(dir.File(name), fs::perms::owner_read | fs::perms::group_read);
  }

  TempDir dir;
  PosixFiles files;
};

TEST_F(PosixFilesTest, FailureStaysPendingUntilFetchedAndHoldsNothingBack) {
  EXPECT_EQ(files.Open(dir.File("missing.txt"), OpenMode::Read), Files::kNoHandle);
  EXPECT_TRUE(files.ErrorPending());

  // Later operations run as usual and a success leaves the code alone.
  const Files::Handle h = files.Create(dir.File("data.bin"));
  ASSERT_NE(h, Files::kNoHandle);
  EXPECT_EQ(files.Write(h, Bytes("abc")), 3u);
  EXPECT_EQ(files.Seek(h, 0, SeekFrom::Start), 0);
  EXPECT_EQ(ReadAll(files, h), "abc");
  EXPECT_TRUE(files.Close(h));

  EXPECT_EQ(files.FetchError(), fileerror::kFileNotFound);
  EXPECT_FALSE(files.ErrorPending());
  EXPECT_EQ(files.FetchError(), fileerror::kNone);
}

TEST_F(PosixFilesTest, CodesOfFailures) {
  struct Case {
    const char* what;
    std::function<bool(PosixFiles&, const TempDir&)> fails;
    int code;
  };
  dir.Write("three.bin", "xyz");
  const std::vector<Case> cases = {
      {"missing file",
       [](PosixFiles& f, const TempDir& d) {
         return f.Open(d.File("nope"), OpenMode::Read) == Files::kNoHandle;
       },
       fileerror::kFileNotFound},
      {"missing directory",
       [](PosixFiles& f, const TempDir& d) {
         return f.Open(d.File("nodir/file"), OpenMode::Read) == Files::kNoHandle;
       },
       fileerror::kPathNotFound},
      {"create in a missing directory",
       [](PosixFiles& f, const TempDir& d) {
         return f.Create(d.File("nodir/file")) == Files::kNoHandle;
       },
       fileerror::kPathNotFound},
      {"delete of a missing file",
       [](PosixFiles& f, const TempDir& d) { return !f.Delete(d.File("nope")); },
       fileerror::kFileNotFound},
      {"handle never opened",
       [](PosixFiles& f, const TempDir&) {
         std::uint8_t b[1];
         return f.Read(4242, b) == 0;
       },
       fileerror::kInvalidHandle},
      {"standard output is no handle of ours",
       [](PosixFiles& f, const TempDir&) { return !f.Close(1); }, fileerror::kInvalidHandle},
      {"handle closed twice",
       [](PosixFiles& f, const TempDir& d) {
         const Files::Handle h = f.Open(d.File("three.bin"), OpenMode::Read);
         return f.Close(h) && !f.Close(h);
       },
       fileerror::kInvalidHandle},
      {"write to a handle open for reading",
       [](PosixFiles& f, const TempDir& d) {
         const Files::Handle h = f.Open(d.File("three.bin"), OpenMode::Read);
         const bool failed = f.Write(h, Bytes("q")) == 0;
         f.Close(h);
         return failed;
       },
       fileerror::kAccessDenied},
      {"seek before the start",
       [](PosixFiles& f, const TempDir& d) {
         const Files::Handle h = f.Open(d.File("three.bin"), OpenMode::Read);
         const bool failed = !f.Seek(h, -1, SeekFrom::Start);
         f.Close(h);
         return failed;
       },
       fileerror::kSeekError},
      {"short record",
       [](PosixFiles& f, const TempDir& d) {
         const Files::Handle h = f.Open(d.File("three.bin"), OpenMode::Read);
         std::uint8_t record[8];
         const bool shortRead = f.ReadRecord(h, record) == 3;
         f.Close(h);
         return shortRead;
       },
       fileerror::kReadFault},
  };
  for (const Case& c : cases) {
    PosixFiles fresh;
    EXPECT_TRUE(c.fails(fresh, dir)) << c.what;
    EXPECT_EQ(fresh.FetchError(), c.code) << c.what;
  }
  EXPECT_EQ(fs::file_size(dir.File("three.bin")), 3u);
}

TEST_F(PosixFilesTest, SeeksFromStartAndFromCurrentPosition) {
  dir.Write("digits", "0123456789");
  const Files::Handle h = files.Open(dir.File("digits"), OpenMode::ReadWrite);
  ASSERT_NE(h, Files::kNoHandle);
  EXPECT_EQ(files.Size(h), 10);
  EXPECT_EQ(files.Seek(h, 4, SeekFrom::Start), 4);
  EXPECT_EQ(files.Seek(h, 2, SeekFrom::Current), 6);
  std::uint8_t two[2];
  EXPECT_EQ(files.ReadRecord(h, two), 2u);
  EXPECT_EQ(std::string(two, two + 2), "67");
  EXPECT_EQ(files.Seek(h, -3, SeekFrom::Current), 5);
  EXPECT_EQ(files.Write(h, Bytes("X")), 1u);
  EXPECT_TRUE(files.Close(h));
  EXPECT_FALSE(files.ErrorPending());
  EXPECT_EQ(dir.Read("digits"), "01234X6789");
}

TEST_F(PosixFilesTest, NamesMatchWithoutRegardToCase) {
  fs::create_directories(dir.Path() / "Frasi" / "Vecchie");
  dir.Write("Frasi/Vecchie/frasi.txt", "proverbi");
  EXPECT_EQ(Contents("FRASI/vecchie/FRASI.TXT"), "proverbi");
  EXPECT_EQ(files.Attributes(dir.File("frasi/VECCHIE"))->directory, true);

  // Create over a match writes that file; without a match the name is taken as written.
  const Files::Handle over = files.Create(dir.File("frasi/vecchie/Frasi.Txt"));
  ASSERT_NE(over, Files::kNoHandle);
  files.Close(over);
  EXPECT_EQ(dir.Read("Frasi/Vecchie/frasi.txt"), "");
  const Files::Handle fresh = files.Create(dir.File("FRASI/VECCHIE/FRASI.USO"));
  ASSERT_NE(fresh, Files::kNoHandle);
  files.Close(fresh);
  EXPECT_TRUE(fs::exists(dir.Path() / "Frasi" / "Vecchie" / "FRASI.USO"));
  EXPECT_FALSE(files.ErrorPending());

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path() / "Frasi" / "Vecchie")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"FRASI.USO", "frasi.txt"}));
}

// Directories matched once are not looked up again, while they remain: one renamed or
// removed is looked up afresh, and the name then leads wherever a new lookup leads. A case
// variant made by someone else after a directory was listed is found by the next service.
TEST_F(PosixFilesTest, MatchedDirectoriesAreRememberedWhileTheyRemain) {
  fs::create_directories(dir.Path() / "casa" / "frasi");
  dir.Write("casa/frasi/mie.mot", "prima");
  EXPECT_EQ(Contents("CASA/FRASI/MIE.MOT"), "prima");
  dir.Write("casa/frasi/mie.mot", "seconda");
  EXPECT_EQ(Contents("CASA/FRASI/MIE.MOT"), "seconda");
  EXPECT_EQ(Contents("CASA/frasi/MIE.MOT"), "seconda");

  fs::rename(dir.Path() / "casa", dir.Path() / "vecchia");
  EXPECT_EQ(Contents("CASA/FRASI/MIE.MOT"), "<none>");
  EXPECT_EQ(files.FetchError(), fileerror::kPathNotFound);
  EXPECT_EQ(Contents("VECCHIA/FRASI/MIE.MOT"), "seconda");

  fs::create_directories(dir.Path() / "Casa" / "Frasi");
  dir.Write("Casa/Frasi/Mie.Mot", "nuova");
  PosixFiles next;
  const Files::Handle found = next.Open(dir.File("CASA/FRASI/MIE.MOT"), OpenMode::Read);
  ASSERT_NE(found, Files::kNoHandle);
  EXPECT_EQ(ReadAll(next, found), "nuova");
  next.Close(found);
  const Files::Handle created = next.Create(dir.File("CASA/FRASI/MIE.USO"));
  ASSERT_NE(created, Files::kNoHandle);
  next.Close(created);
  EXPECT_TRUE(dir.Exists("Casa/Frasi/MIE.USO"));
  EXPECT_FALSE(next.ErrorPending());
}

TEST_F(PosixFilesTest, ExactNameFirstThenFirstMatchInNameOrder) {
  dir.Write("abc", "lower");
  dir.Write("ABC", "upper");
  dir.Write("aBc", "mixed");
  EXPECT_EQ(Contents("abc"), "lower");
  EXPECT_EQ(Contents("aBc"), "mixed");
  EXPECT_EQ(Contents("Abc"), "upper");  // "ABC" sorts before "aBc" and "abc"
}

TEST_F(PosixFilesTest, RelativeNamesStayInTheCurrentDirectory) {
  const fs::path before = fs::current_path();
  fs::current_path(dir.Path());
  dir.Write("frasi.txt", "qui");
  const Files::Handle h = files.Open("FRASI.TXT", OpenMode::ReadWrite);
  const Files::Handle created = files.Create("Nuovo.Uso");
  fs::current_path(before);
  ASSERT_NE(h, Files::kNoHandle);
  EXPECT_EQ(ReadAll(files, h), "qui");
  ASSERT_NE(created, Files::kNoHandle);
  EXPECT_TRUE(dir.Exists("Nuovo.Uso"));
  files.Close(h);
  files.Close(created);
}

// Names reach the system whole: a path far over the old limits, with a component of 200
// characters, names that file and no other.
TEST_F(PosixFilesTest, LongNamesAreUsedWhole) {
  const std::string folder = dir.File(std::string(120, 'd'));
  fs::create_directory(folder);
  const std::string name = folder + "/" + std::string(200, 'n') + ".txt";
  const Files::Handle h = files.Create(name);
  ASSERT_NE(h, Files::kNoHandle);
  files.Write(h, Bytes("whole"));
  files.Close(h);
  EXPECT_TRUE(fs::exists(name));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);
  const Files::Handle opened = files.Open(name, OpenMode::Read);
  ASSERT_NE(opened, Files::kNoHandle);
  EXPECT_EQ(ReadAll(files, opened), "whole");
  files.Close(opened);
  // A prefix of the name is another name, not found.
  EXPECT_EQ(files.Open(name.substr(0, 79), OpenMode::Read), Files::kNoHandle);
  EXPECT_EQ(files.FetchError(), fileerror::kFileNotFound);
}

// The name under which an entry is found: as written when it exists so, else as on disk.
TEST_F(PosixFilesTest, FoundNameIsTheNameOnDisk) {
  fs::create_directories(dir.Path() / "Casa" / "FRASI");
  dir.Write("Casa/FRASI/MIE.MOT", "x");
  dir.Write("Casa/FRASI/mie.txt", "x");
  struct Case {
    std::string given;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {"Casa/FRASI/MIE.MOT", "Casa/FRASI/MIE.MOT"}, {"casa/frasi/mie.mot", "Casa/FRASI/MIE.MOT"},
      {"CASA/Frasi/Mie.Txt", "Casa/FRASI/mie.txt"}, {"casa/frasi", "Casa/FRASI"},
      {"casa/frasi/mie.cmp", std::nullopt},         {"altrove/mie.mot", std::nullopt},
  };
  files.RecordError(fileerror::kSeekError);
  for (const Case& c : cases) {
    const std::optional<std::string> found = files.FoundName(dir.File(c.given));
    EXPECT_EQ(found, c.found ? std::optional(dir.File(*c.found)) : std::nullopt) << c.given;
  }
  EXPECT_EQ(files.FetchError(), fileerror::kSeekError);  // left as it was
}

// A directory listed for one lookup answers the later ones in it from what was kept, and the
// service's own changes there are part of what it keeps.
TEST_F(PosixFilesTest, NamesTheServiceMakesAfterAListingAreFound) {
  fs::create_directory(dir.Path() / "Frasi");
  dir.Write("Frasi/FRASI.MOT", "x");
  EXPECT_EQ(files.FoundName(dir.File("frasi/frasi.uso")), std::nullopt);  // lists both

  const Files::Handle created = files.Create(dir.File("Frasi/frasi.uso"));
  ASSERT_NE(created, Files::kNoHandle);
  files.Close(created);
  EXPECT_EQ(files.FoundName(dir.File("FRASI/FRASI.USO")), dir.File("Frasi/frasi.uso"));
  // Created again under another case, it is the same file: no second one appears.
  const Files::Handle again = files.Create(dir.File("Frasi/FRASI.USO"));
  ASSERT_NE(again, Files::kNoHandle);
  files.Close(again);
  EXPECT_EQ(files.ListDirectory(dir.File("Frasi"), 10),
            (std::vector<std::string>{"FRASI.MOT", "frasi.uso"}));

  ASSERT_TRUE(files.CreateDirectories(dir.File("Frasi/Nuove/Sotto")));
  EXPECT_EQ(files.FoundName(dir.File("frasi/nuove/SOTTO")), dir.File("Frasi/Nuove/Sotto"));
  EXPECT_TRUE(files.CanCreateIn(dir.File("FRASI/NUOVE")));
  EXPECT_FALSE(files.ErrorPending());
}

// A replacement put in place where a lookup in another case had found nothing is found under
// either case afterwards, and the next replacement goes over it; so for unnamed replacements
// and for named ones.
TEST_F(PosixFilesTest, ReplacementsPutInPlaceAfterAListingAreFound) {
  PosixFiles unnamed;
  testing::NamedReplacementFiles named;
  for (PosixFiles* service : {&unnamed, static_cast<PosixFiles*>(&named)}) {
    const TempDir here;
    here.Write("FRASI.MOT", "x");
    ASSERT_EQ(service->OwnFileStatus(here.File("frasi.uss")), OwnFile::Missing);
    for (std::string_view contents : {"prima", "seconda"}) {
      const Files::Handle h = service->CreateReplacement(here.File("FRASI.USS"));
      ASSERT_NE(h, Files::kNoHandle);
      service->Write(h, Bytes(contents));
      ASSERT_TRUE(service->CommitReplacement(h, here.File("FRASI.USS")));
      service->Close(h);
      EXPECT_EQ(service->FoundName(here.File("frasi.uss")), here.File("FRASI.USS"));
      EXPECT_EQ(service->OwnFileStatus(here.File("Frasi.Uss")), OwnFile::Usable);
    }
    // Replaced under the other case, it is still the one file.
    const Files::Handle h = service->CreateReplacement(here.File("frasi.uss"));
    ASSERT_NE(h, Files::kNoHandle);
    service->Write(h, Bytes("terza"));
    ASSERT_TRUE(service->CommitReplacement(h, here.File("frasi.uss")));
    service->Close(h);
    EXPECT_EQ(here.Read("FRASI.USS"), "terza");
    EXPECT_EQ(std::distance(fs::directory_iterator(here.Path()), fs::directory_iterator{}), 2);
    EXPECT_FALSE(service->ErrorPending());
  }
}

// A file removed, by the service or by anyone else, is not offered from a kept listing: the
// name then leads where a new lookup leads.
TEST_F(PosixFilesTest, RemovedFilesAreNotFoundFromAKeptListing) {
  dir.Write("FRASI.USO", "vecchio");
  dir.Write("FRASI.USS", "vecchio");
  ASSERT_EQ(files.FoundName(dir.File("frasi.uso")), dir.File("FRASI.USO"));
  ASSERT_EQ(files.FoundName(dir.File("frasi.uss")), dir.File("FRASI.USS"));

  ASSERT_TRUE(files.Delete(dir.File("frasi.uso")));
  fs::remove(dir.Path() / "FRASI.USS");
  for (const char* name : {"frasi.uso", "frasi.uss"}) {
    EXPECT_EQ(files.FoundName(dir.File(name)), std::nullopt) << name;
    EXPECT_EQ(files.OwnFileStatus(dir.File(name)), OwnFile::Missing) << name;
    EXPECT_EQ(files.Open(dir.File(name), OpenMode::Read), Files::kNoHandle) << name;
    EXPECT_EQ(files.FetchError(), fileerror::kFileNotFound) << name;
    // Made again, under the name as given.
    const Files::Handle h = files.Create(dir.File(name));
    ASSERT_NE(h, Files::kNoHandle) << name;
    files.Close(h);
    EXPECT_TRUE(dir.Exists(name)) << name;
  }
  EXPECT_FALSE(dir.Exists("FRASI.USO"));
  EXPECT_FALSE(dir.Exists("FRASI.USS"));
}

// Each directory has its own names; one directory reached by two names (a symbolic link, or a
// relative and an absolute name) is one directory for the changes the service makes in it.
TEST_F(PosixFilesTest, KeptNamesBelongToTheirDirectory) {
  fs::create_directories(dir.Path() / "uno");
  fs::create_directories(dir.Path() / "due");
  fs::create_directory_symlink("uno", dir.Path() / "link");
  dir.Write("uno/A.MOT", "a");
  dir.Write("due/b.mot", "b");
  struct Case {
    const char* given;
    std::optional<std::string> found;
  };
  const Case before[] = {
      {"uno/a.mot", "uno/A.MOT"},  {"due/B.MOT", "due/b.mot"},   {"uno/b.mot", std::nullopt},
      {"due/a.mot", std::nullopt}, {"link/a.mot", "link/A.MOT"}, {"link/nuovo.uso", std::nullopt},
  };
  for (const Case& c : before) {
    EXPECT_EQ(files.FoundName(dir.File(c.given)),
              c.found ? std::optional(dir.File(*c.found)) : std::nullopt)
        << c.given;
  }

  const Files::Handle h = files.Create(dir.File("uno/Nuovo.Uso"));
  ASSERT_NE(h, Files::kNoHandle);
  files.Close(h);
  EXPECT_EQ(files.FoundName(dir.File("uno/NUOVO.USO")), dir.File("uno/Nuovo.Uso"));
  EXPECT_EQ(files.FoundName(dir.File("link/nuovo.uso")), dir.File("link/Nuovo.Uso"));
  EXPECT_EQ(files.FoundName(dir.File("due/nuovo.uso")), std::nullopt);

  const fs::path before_ = fs::current_path();
  fs::current_path(dir.Path() / "due");
  const std::optional<std::string> missing = files.FoundName("B.USO");  // lists "."
  const Files::Handle absolute = files.Create(dir.File("due/b.uso"));
  const std::optional<std::string> relative = files.FoundName("B.USO");
  fs::current_path(before_);
  EXPECT_EQ(missing, std::nullopt);
  ASSERT_NE(absolute, Files::kNoHandle);
  files.Close(absolute);
  EXPECT_EQ(relative, "b.uso");
}

// The name exactly as written is always asked of the system first: a file another process
// makes under it after the directory was listed is found.
TEST_F(PosixFilesTest, NameAsWrittenIsFoundAfterAListing) {
  EXPECT_EQ(files.OwnFileStatus(dir.File("FRASI.USO")), OwnFile::Missing);
  dir.Write("FRASI.USO", "altro");
  EXPECT_EQ(files.OwnFileStatus(dir.File("FRASI.USO")), OwnFile::Usable);
  EXPECT_EQ(Contents("FRASI.USO"), "altro");
  // What a case variant finds then: the kept listing knows nothing of it, so the name is
  // taken as written, and the file beside it is left alone.
  EXPECT_EQ(files.FoundName(dir.File("frasi.uso")), std::nullopt);
  EXPECT_EQ(dir.Read("FRASI.USO"), "altro");
}

// A directory whose names would take more than is kept is listed at each lookup: its names
// are all matched, and one made by anyone since the last lookup is found.
TEST_F(PosixFilesTest, DirectoryTooLargeToKeepIsListedAtEachLookup) {
  PosixFiles keepingLittle(std::size_t{32} * 1024);  // keeps less than the names take
  fs::create_directory(dir.Path() / "grande");
  for (int i = 0; i < 3000; ++i)
    dir.Write("grande/" + std::string(40, 'f') + std::to_string(i) + ".MOT", "");
  const std::string last = "grande/" + std::string(40, 'f') + "2999.MOT";
  EXPECT_EQ(keepingLittle.FoundName(dir.File("GRANDE/" + std::string(40, 'F') + "2999.mot")),
            dir.File(last));
  EXPECT_EQ(keepingLittle.FoundName(dir.File("grande/nuovo.mot")), std::nullopt);
  dir.Write("grande/Nuovo.Mot", "x");
  EXPECT_EQ(keepingLittle.FoundName(dir.File("grande/nuovo.mot")), dir.File("grande/Nuovo.Mot"));
}

// A directory of ten thousand files and their state files is kept whole: each lookup in
// another case is answered from the listing, with what the service made since, the first of
// several matches in byte order.
TEST_F(PosixFilesTest, LargeDirectoryIsKeptWholeWithTheServicesChanges) {
  constexpr int kFiles = 10000;
  fs::create_directory(dir.Path() / "grande");
  for (int i = 0; i < kFiles; ++i)
    dir.Write("grande/f" + std::to_string(i), "");
  dir.Write("grande/Doppio", "");
  dir.Write("grande/DOPPIO", "");
  EXPECT_EQ(files.ListDirectory(dir.File("grande"), kFiles + 3)->size(), kFiles + 2u);
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "grande/f" + std::to_string(i);
    const Files::Handle created = files.Create(dir.File(name + ".USO"));
    ASSERT_NE(created, Files::kNoHandle);
    files.Close(created);
  }
  EXPECT_EQ(files.FoundName(dir.File("grande/F9999.uso")), dir.File("grande/f9999.USO"));
  EXPECT_EQ(files.FoundName(dir.File("grande/F0")), dir.File("grande/f0"));
  EXPECT_EQ(files.FoundName(dir.File("grande/doppio")), dir.File("grande/DOPPIO"));
  // What another process makes meanwhile under another case is not seen; what the service
  // removes is gone from the listing.
  dir.Write("grande/Nuovo", "");
  EXPECT_EQ(files.FoundName(dir.File("grande/nuovo")), std::nullopt);
  ASSERT_TRUE(files.Delete(dir.File("grande/DOPPIO")));
  EXPECT_EQ(files.FoundName(dir.File("grande/doppio")), dir.File("grande/Doppio"));
  EXPECT_EQ(files.ListDirectory(dir.File("grande"), 3 * kFiles)->size(), 2u * kFiles + 2u);
}

TEST_F(PosixFilesTest, ListDirectoryGivesEntryNamesSortedAndBounded) {
  fs::create_directories(dir.Path() / "Frasi" / "sotto");
  for (std::string_view name : {"b.mot", "A.MOT", "c", ".nascosto", "a.mot"})
    dir.Write("Frasi/" + std::string(name), "x");
  fs::create_symlink("c", dir.Path() / "Frasi" / "c.u8");
  const std::vector<std::string> all = {".nascosto", "A.MOT", "a.mot", "b.mot",
                                        "c",         "c.u8",  "sotto"};
  files.RecordError(fileerror::kSeekError);
  EXPECT_EQ(files.ListDirectory(dir.File("Frasi"), 100), all);
  // A name in another case finds the directory, as for every other call.
  EXPECT_EQ(files.ListDirectory(dir.File("FRASI"), 100), all);
  // Bounded: the first names in sorted order, whatever order the system lists them in.
  EXPECT_EQ(files.ListDirectory(dir.File("Frasi"), 3),
            std::vector<std::string>(all.begin(), all.begin() + 3));
  EXPECT_EQ(files.ListDirectory(dir.File("Frasi"), 1), std::vector<std::string>{".nascosto"});
  EXPECT_EQ(files.ListDirectory(dir.File("Frasi"), 0), std::vector<std::string>{});
  EXPECT_EQ(files.ListDirectory(dir.File("Frasi/b.mot"), 100), std::nullopt);
  EXPECT_EQ(files.ListDirectory(dir.File("Altrove"), 100), std::nullopt);
  // Whether it can be listed, told as the listing tells it: an empty directory too.
  for (const char* name : {"Frasi", "FRASI", "Frasi/sotto"})
    EXPECT_TRUE(files.CanListDirectory(dir.File(name))) << name;
  for (const char* name : {"Frasi/b.mot", "Altrove", "Frasi/c.u8"})
    EXPECT_FALSE(files.CanListDirectory(dir.File(name))) << name;
  EXPECT_EQ(files.FetchError(), fileerror::kSeekError);  // left as it was
}

TEST_F(PosixFilesTest, CreateDirectoriesMakesTheWholeWayOwnerOnly) {
  fs::create_directory(dir.Path() / "state");
  fs::permissions(dir.Path() / "state",
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const std::string deep = dir.File("state/mottario/a//b/");
  ASSERT_TRUE(files.CreateDirectories(deep));
  EXPECT_FALSE(files.ErrorPending());
  for (const char* made : {"state/mottario", "state/mottario/a", "state/mottario/a/b"}) {
    ASSERT_TRUE(fs::is_directory(dir.Path() / made)) << made;
    EXPECT_EQ(fs::status(dir.Path() / made).permissions(), fs::perms::owner_all) << made;
  }
  // An existing directory keeps its permissions; asking again is no failure.
  EXPECT_EQ(fs::status(dir.Path() / "state").permissions(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_TRUE(files.CreateDirectories(dir.File("state/mottario")));

  // A file on the way: nothing is made, and the failure is pending.
  dir.Write("state/file", "x");
  EXPECT_FALSE(files.CreateDirectories(dir.File("state/file/sub")));
  EXPECT_EQ(files.FetchError(), fileerror::kPathNotFound);
  EXPECT_FALSE(files.CreateDirectories(dir.File("state/file")));
  EXPECT_EQ(files.FetchError(), fileerror::kPathNotFound);
  EXPECT_FALSE(files.CreateDirectories(""));
  EXPECT_TRUE(files.ErrorPending());
}

// Opened without waiting for what might lie under the name (O_NONBLOCK, which a regular file's
// reads and writes never heed), in the mode asked for, closed on exec, never appending.
TEST_F(PosixFilesTest, HandlesAreInTheirAccessMode) {
  dir.Write("frasi.txt", "x");
  struct Opening {
    Files::Handle handle;
    int accessMode;
  };
  const Opening openings[] = {
      {files.Open(dir.File("frasi.txt"), OpenMode::Read), O_RDONLY},
      {files.Open(dir.File("FRASI.TXT"), OpenMode::ReadWrite), O_RDWR},
      {files.Create(dir.File("nuovo.uso")), O_RDWR},
  };
  for (const Opening& o : openings) {
    ASSERT_NE(o.handle, Files::kNoHandle);
    const int status = fcntl(o.handle, F_GETFL);
    EXPECT_EQ(status & O_ACCMODE, o.accessMode);
    EXPECT_EQ(status & O_APPEND, 0);
    EXPECT_NE(fcntl(o.handle, F_GETFD) & FD_CLOEXEC, 0);
    files.Close(o.handle);
  }
  EXPECT_FALSE(files.ErrorPending());
}

// Holds for root as well: the write bits are tested, not the result of open.
TEST_F(PosixFilesTest, FileWithoutWriteBitsIsReadOnlyForEveryUser) {
  dir.Write("frasi.mot", "fisso");
  MakeReadOnly("frasi.mot");
  EXPECT_EQ(files.Attributes(dir.File("frasi.mot"))->readOnly, true);

  EXPECT_EQ(files.Open(dir.File("frasi.mot"), OpenMode::ReadWrite), Files::kNoHandle);
  EXPECT_EQ(files.FetchError(), fileerror::kAccessDenied);
  EXPECT_EQ(files.Create(dir.File("FRASI.MOT")), Files::kNoHandle);
  EXPECT_EQ(files.FetchError(), fileerror::kAccessDenied);
  EXPECT_FALSE(files.Delete(dir.File("frasi.mot")));
  EXPECT_EQ(files.FetchError(), fileerror::kAccessDenied);

  EXPECT_EQ(Contents("frasi.mot"), "fisso");
  EXPECT_FALSE(files.ErrorPending());
}

// What a name is to a run that keeps its own file under it.
TEST_F(PosixFilesTest, OwnFileStatusOfEveryKindOfEntry) {
  dir.Write("mio.uso", "x");
  dir.Write("fisso.uso", "x");
  MakeReadOnly("fisso.uso");
  fs::create_directory(dir.Path() / "cartella.uso");
  fs::create_symlink(dir.File("mio.uso"), dir.File("legame.uso"));
  fs::create_symlink(dir.File("nessuno.uso"), dir.File("sospeso.uso"));
  ASSERT_EQ(mkfifo(dir.File("fifo.uso").c_str(), 0600), 0);
  struct Case {
    const char* name;
    OwnFile status;
  };
  const Case cases[] = {
      {"assente.uso", OwnFile::Missing},     {"mio.uso", OwnFile::Usable},
      {"MIO.USO", OwnFile::Usable},          {"fisso.uso", OwnFile::Unusable},
      {"cartella.uso", OwnFile::Unusable},   {"legame.uso", OwnFile::Unusable},
      {"sospeso.uso", OwnFile::Unusable},    {"fifo.uso", OwnFile::Unusable},
      {"assente/mio.uso", OwnFile::Missing},
  };
  for (const Case& c : cases)
    EXPECT_EQ(files.OwnFileStatus(dir.File(c.name)), c.status) << c.name;
  EXPECT_FALSE(files.ErrorPending());
}

// Nothing is written through a symbolic link, whether it names a file or nothing: opening for
// writing, creating and replacing refuse it, and the file it names keeps its bytes (or is not
// made). Reading through a link is no writing: a phrase file may be one.
TEST_F(PosixFilesTest, WritesNeverGoThroughASymbolicLink) {
  dir.Write("altro.txt", "mio");
  fs::create_symlink(dir.File("altro.txt"), dir.File("frasi.uso"));
  fs::create_symlink(dir.File("nessuno.txt"), dir.File("frasi.uss"));
  struct Attempt {
    const char* label;
    std::function<Files::Handle()> open;
  };
  const Attempt attempts[] = {
      {"open", [&] { return files.Open(dir.File("frasi.uso"), OpenMode::ReadWrite); }},
      {"open in another case",
       [&] { return files.Open(dir.File("FRASI.USO"), OpenMode::ReadWrite); }},
      {"create", [&] { return files.Create(dir.File("frasi.uso")); }},
      {"replace", [&] { return files.CreateReplacement(dir.File("frasi.uso")); }},
      {"create where it names nothing", [&] { return files.Create(dir.File("frasi.uss")); }},
      {"replace where it names nothing",
       [&] { return files.CreateReplacement(dir.File("frasi.uss")); }},
  };
  for (const Attempt& a : attempts) {
    const Files::Handle handle = a.open();
    EXPECT_EQ(handle, Files::kNoHandle) << a.label;
    EXPECT_EQ(files.FetchError(), fileerror::kAccessDenied) << a.label;
    if (handle != Files::kNoHandle)
      files.Close(handle);
  }
  EXPECT_EQ(testing::ReadBytes(dir.Path() / "altro.txt"), "mio");
  EXPECT_FALSE(fs::exists(dir.Path() / "nessuno.txt"));
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "frasi.uso"));
  EXPECT_EQ(Contents("frasi.uso"), "mio");
  EXPECT_FALSE(files.ErrorPending());
}

// A file of another user is not written, emptied or replaced, even where its permission bits
// let everyone write it, and even by root. In a folder open to everyone with the sticky bit
// (as /tmp), a file of root's stays as it is for another user, while that user may still make
// files of its own there.
TEST_F(PosixFilesTest, FilesOfAnotherUserAreNeverWritten) {
  const std::optional<testing::Account> account = testing::UnprivilegedAccount();
  ASSERT_TRUE(account);
  fs::permissions(dir.Path(), fs::perms::all | fs::perms::sticky_bit);
  dir.Write("radice.uso", "marchi");
  fs::permissions(dir.File("radice.uso"), fs::perms::all & ~fs::perms::owner_exec &
                                              ~fs::perms::group_exec & ~fs::perms::others_exec);
  // Another user's file, from this process: one given to the account where this is root,
  // else one of root's.
  dir.Write("altrui.uso", "marchi");
  fs::permissions(dir.File("altrui.uso"), fs::perms::owner_read | fs::perms::owner_write |
                                              fs::perms::group_write | fs::perms::others_write |
                                              fs::perms::others_read);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(dir.File("altrui.uso").c_str(), account->uid, account->gid), 0);
  }
  const std::string foreign = root ? dir.File("altrui.uso") : "/etc/passwd";
  const std::string before = testing::ReadBytes(foreign);

  EXPECT_EQ(files.OwnFileStatus(foreign), OwnFile::Unusable);
  EXPECT_EQ(files.Open(foreign, OpenMode::ReadWrite), Files::kNoHandle);
  EXPECT_EQ(files.FetchError(), fileerror::kAccessDenied);
  EXPECT_EQ(files.Create(foreign), Files::kNoHandle);
  EXPECT_EQ(files.FetchError(), fileerror::kAccessDenied);
  EXPECT_EQ(files.CreateReplacement(foreign), Files::kNoHandle);
  EXPECT_EQ(files.FetchError(), fileerror::kAccessDenied);
  EXPECT_EQ(testing::ReadBytes(foreign), before);

  if (root) {
    const std::string rootsFile = dir.File("radice.uso");
    const std::string ownFile = dir.File("proprio.uso");
    const std::string folder = dir.Path().string();
    const int failures = testing::RunAs(*account, [&] {
      PosixFiles theirs;
      int failed = 0;
      if (theirs.OwnFileStatus(rootsFile) != OwnFile::Unusable)
        failed |= 1;
      if (theirs.Open(rootsFile, OpenMode::ReadWrite) != Files::kNoHandle)
        failed |= 2;
      if (theirs.Create(rootsFile) != Files::kNoHandle)
        failed |= 4;
      if (theirs.CreateReplacement(rootsFile) != Files::kNoHandle)
        failed |= 8;
      if (!theirs.CanCreateIn(folder))
        failed |= 16;
      const Files::Handle own = theirs.Create(ownFile);
      if (own == Files::kNoHandle || theirs.OwnFileStatus(ownFile) != OwnFile::Usable)
        failed |= 32;
      return failed;
    });
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(testing::ReadBytes(rootsFile), "marchi");
    EXPECT_TRUE(fs::exists(ownFile));
  }
}

// A directory of this user's own, through a symbolic link too; not a file, a missing name, or
// a directory of another user (one given to the account where this is root, else the root
// directory).
TEST_F(PosixFilesTest, OwnDirectoryIsADirectoryOfThisUser) {
  const std::optional<testing::Account> account = testing::UnprivilegedAccount();
  ASSERT_TRUE(account);
  fs::create_directory(dir.Path() / "propria");
  fs::create_directory_symlink(dir.Path() / "propria", dir.Path() / "collegamento");
  dir.Write("file", "x");
  EXPECT_TRUE(files.OwnDirectory(dir.File("propria")));
  EXPECT_TRUE(files.OwnDirectory(dir.File("collegamento")));
  EXPECT_FALSE(files.OwnDirectory(dir.File("file")));
  EXPECT_FALSE(files.OwnDirectory(dir.File("manca")));
  const bool root = geteuid() == 0;
  if (root) {
    fs::create_directory(dir.Path() / "altrui");
    ASSERT_EQ(chown(dir.File("altrui").c_str(), account->uid, account->gid), 0);
  }
  EXPECT_FALSE(files.OwnDirectory(root ? dir.File("altrui") : "/"));
  EXPECT_FALSE(files.ErrorPending());
}

// A file's version names the file as the system does and carries both its times, to the
// nanosecond: what the prints of a phrase file compare.
TEST_F(PosixFilesTest, VersionCarriesTheFileAndItsTimes) {
  dir.Write("frasi.mot", "Uno\r\n");
  const timespec times[2] = {{1'000'000'000, 123'456'789}, {1'000'000'000, 123'456'789}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.File("frasi.mot").c_str(), times, 0), 0);
  struct stat st {};
  ASSERT_EQ(stat(dir.File("frasi.mot").c_str(), &st), 0);
  const Files::Handle handle = files.Open(dir.File("frasi.mot"), OpenMode::Read);
  const std::optional<platform::FileVersion> version = files.Version(handle);
  files.Close(handle);
  ASSERT_TRUE(version);
  EXPECT_EQ(version->device, static_cast<std::uint64_t>(st.st_dev));
  EXPECT_EQ(version->number, static_cast<std::uint64_t>(st.st_ino));
  EXPECT_EQ(version->size, 5);
  EXPECT_EQ(version->modifiedSeconds, 1'000'000'000);
  EXPECT_EQ(version->modifiedNanoseconds, 123'456'789);
  EXPECT_EQ(version->changedSeconds, static_cast<std::int64_t>(st.st_ctim.tv_sec));
  EXPECT_EQ(version->changedNanoseconds, static_cast<std::int64_t>(st.st_ctim.tv_nsec));
  EXPECT_EQ(files.VersionOf(dir.File("frasi.mot")), version);
}

// Whether this user may make new files in a directory: a folder it may write, not one it may
// only read, nor a missing one or a file. In a folder it may only read, a file of its own is
// still its own to write in place, and another user's is not: where the tests run as root, a
// file of root's in the test's folder; else /etc/passwd in /etc, which every Debian system
// has, of root's.
TEST_F(PosixFilesTest, CanCreateInTellsWhereNewFilesMayBeMade) {
  const std::optional<testing::Account> account = testing::UnprivilegedAccount();
  ASSERT_TRUE(account);
  fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(dir.Path() / "aperta");
  fs::create_directory(dir.Path() / "chiusa");
  dir.Write("chiusa/frasi.uso", "x");
  dir.Write("chiusa/propria.uso", "x");
  dir.Write("file", "x");
  ASSERT_TRUE(testing::GiveToAccount(dir.Path() / "aperta", *account));
  ASSERT_EQ(lchown(dir.File("chiusa/propria.uso").c_str(), account->uid, account->gid), 0);
  fs::permissions(dir.Path() / "chiusa", fs::perms::owner_read | fs::perms::owner_exec |
                                             fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
  EXPECT_TRUE(files.CanCreateIn(dir.File("aperta")));
  EXPECT_TRUE(files.CanCreateIn(dir.File("APERTA/")));
  EXPECT_FALSE(files.CanCreateIn(dir.File("assente")));
  EXPECT_FALSE(files.CanCreateIn(dir.File("file")));
  const std::string open = dir.File("aperta");
  const std::string closed = dir.File("chiusa");
  const bool root = geteuid() == 0;
  const std::string foreignFolder = root ? closed : "/etc";
  const std::string foreignFile = root ? closed + "/frasi.uso" : "/etc/passwd";
  const int failures = testing::RunAs(*account, [&] {
    PosixFiles theirs;
    int failed = 0;
    if (!theirs.CanCreateIn(open))
      failed |= 1;
    if (theirs.CanCreateIn(closed) || theirs.CanCreateIn(foreignFolder))
      failed |= 2;
    if (theirs.OwnFileStatus(foreignFile) != OwnFile::Unusable)
      failed |= 4;
    if (theirs.OwnFileStatus(closed + "/propria.uso") != OwnFile::Usable)
      failed |= 8;
    return failed;
  });
  EXPECT_EQ(failures, 0);
  EXPECT_FALSE(files.ErrorPending());
}

// Where an entry really is: every link on the way and in its own place followed (absolute,
// relative, a link to a link), "." and ".." taken as the file system takes them (after a link
// to a folder, ".." leaves the folder it led to), each name answered alike when asked again
// (directories on the way are kept); nothing for a missing entry or a link that leads nowhere.
TEST_F(PosixFilesTest, ResolvedPathFollowsEveryLink) {
  const std::string real = fs::canonical(dir.Path()).string();
  fs::create_directories(dir.Path() / "dati/giochi");
  fs::create_directories(dir.Path() / "casa");
  dir.Write("dati/giochi/biscotti", "x");
  fs::create_directory_symlink(dir.File("dati/giochi"), dir.File("casa/giochi"));
  fs::create_symlink("../dati/giochi/biscotti", dir.File("casa/biscotto"));
  fs::create_symlink(dir.File("casa/giochi"), dir.File("casa/catena"));
  fs::create_symlink(dir.File("nessuno"), dir.File("casa/rotto"));
  const std::string cookies = real + "/dati/giochi/biscotti";
  struct Case {
    std::string name;
    std::optional<std::string> resolved;
  };
  const Case cases[] = {
      {dir.File("dati/giochi/biscotti"), cookies},
      {dir.File("casa/giochi/biscotti"), cookies},
      {dir.File("casa/biscotto"), cookies},
      {dir.File("casa/catena/biscotti"), cookies},
      {dir.File("casa/giochi/../giochi/biscotti"), cookies},
      {dir.File("casa/./catena/"), real + "/dati/giochi"},
      {dir.File("casa/giochi"), real + "/dati/giochi"},
      {dir.File("casa"), real + "/casa"},
      {"/", "/"},
      {dir.File("casa/assente"), std::nullopt},
      {dir.File("casa/rotto"), std::nullopt},
      {dir.File("casa/rotto/biscotti"), std::nullopt},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases)
      EXPECT_EQ(files.ResolvedPath(c.name), c.resolved) << c.name << ", round " << round;
  }
  EXPECT_FALSE(files.ErrorPending());
}

// Runs an operation that must come back at once; a blocked one is released and fails.
template <typename Operation>
void ExpectPrompt(Operation operation, const std::string& fifo) {
  auto result = std::async(std::launch::async, operation);
  if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "blocked on " << fifo;
    const int writer = open(fifo.c_str(), O_RDWR);
    result.wait();
    close(writer);
  }
}

TEST_F(PosixFilesTest, DirectoriesFifosAndDevicesAreNoFiles) {
  fs::create_directory(dir.Path() / "cartella");
  const std::string fifo = dir.File("coda");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);

  for (const std::string& name : {dir.File("cartella"), fifo, std::string("/dev/null")}) {
    SCOPED_TRACE(name);
    ExpectPrompt([&] { return files.Open(name, OpenMode::Read); }, fifo);
    EXPECT_EQ(files.FetchError(), fileerror::kFileNotFound);
    ExpectPrompt([&] { return files.Open(name, OpenMode::ReadWrite); }, fifo);
    EXPECT_EQ(files.FetchError(), fileerror::kFileNotFound);
    if (name != "/dev/null") {
      ExpectPrompt([&] { return files.Create(name); }, fifo);
      EXPECT_EQ(files.FetchError(), fileerror::kAccessDenied);
      EXPECT_FALSE(files.Delete(name));
      EXPECT_EQ(files.FetchError(), fileerror::kFileNotFound);
    }
  }
  EXPECT_TRUE(fs::is_directory(dir.Path() / "cartella"));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(files.Attributes(dir.File("CARTELLA"))->directory);
  EXPECT_FALSE(files.Attributes(fifo).has_value());
  EXPECT_FALSE(files.Attributes("/dev/null").has_value());
}

TEST_F(PosixFilesTest, AttributesLeaveThePendingErrorAlone) {
  dir.Write("plain", "x");
  EXPECT_FALSE(files.Attributes(dir.File("missing")).has_value());
  EXPECT_FALSE(files.ErrorPending());
  const std::optional<FileAttributes> plain = files.Attributes(dir.File("PLAIN"));
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->directory);
  EXPECT_FALSE(plain->readOnly);

  files.RecordError(fileerror::kAccessDenied);
  EXPECT_TRUE(files.Attributes(dir.File("plain")).has_value());
  EXPECT_EQ(files.FetchError(), fileerror::kAccessDenied);
}

TEST_F(PosixFilesTest, StampSetIsReadBackUnchanged) {
  // Mid-January, midday: far from any change of summer time in any zone.
  const std::uint32_t stamp = PackDateTime({2001, 1, 15, 12, 34, 56});
  const Files::Handle h = files.Create(dir.File("stamped"));
  ASSERT_NE(h, Files::kNoHandle);
  files.Write(h, Bytes("data"));
  ASSERT_TRUE(files.SetStamp(h, stamp));
  EXPECT_EQ(files.GetStamp(h), stamp);
  files.Close(h);

  const Files::Handle again = files.Open(dir.File("stamped"), OpenMode::Read);
  EXPECT_EQ(files.GetStamp(again), stamp);
  files.Close(again);

  struct stat st;
  ASSERT_EQ(stat(dir.File("stamped").c_str(), &st), 0);
  struct tm local {};
  localtime_r(&st.st_mtime, &local);
  EXPECT_EQ(local.tm_year + 1900, 2001);
  EXPECT_EQ(local.tm_hour, 12);
  EXPECT_EQ(local.tm_min, 34);
  EXPECT_EQ(local.tm_sec, 56);
  EXPECT_FALSE(files.ErrorPending());
}

// A file that SetStamp dated (the usage file) vouches for the phrase file's date without a
// conversion: for the two seconds that pack to its stamp and nothing else. One dated otherwise
// vouches for nothing, and SetStamp through a handle of it converts again.
TEST_F(PosixFilesTest, FileDatedByItsStampVouchesForThatStampAlone) {
  // Mid-January, midday: far from any change of summer time in any zone.
  const std::uint32_t stamp = PackDateTime({2001, 1, 15, 12, 34, 56});
  dir.Write("frasi.uso", "u");
  const Files::Handle dated = files.Open(dir.File("frasi.uso"), OpenMode::ReadWrite);
  ASSERT_TRUE(files.SetStamp(dated, stamp));
  files.Close(dated);
  struct stat st {};
  ASSERT_EQ(stat(dir.File("frasi.uso").c_str(), &st), 0);
  const struct timespec marked = st.st_mtim;
  const auto phraseFileAt = [&](std::time_t seconds) {
    dir.Write("frasi.mot", "x");
    const struct timespec times[2] = {{seconds, 123}, {seconds, 123}};
    EXPECT_EQ(utimensat(AT_FDCWD, dir.File("frasi.mot").c_str(), times, 0), 0);
    return files.Open(dir.File("frasi.mot"), OpenMode::Read);
  };

  const Files::Handle witness = files.Open(dir.File("frasi.uso"), OpenMode::ReadWrite);
  const struct {
    const char* what;
    std::time_t offset;
    std::uint32_t stamp;
    bool vouched;
  } cases[] = {
      {"the same second", 0, stamp, true},    {"the second after", 1, stamp, true},
      {"two seconds after", 2, stamp, false}, {"the second before", -1, stamp, false},
      {"another stamp", 0, stamp + 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Files::Handle phrase = phraseFileAt(marked.tv_sec + c.offset);
    EXPECT_EQ(files.StampVouchedFor(phrase, c.stamp, witness), c.vouched);
    if (c.vouched) {
      EXPECT_EQ(files.GetStamp(phrase), c.stamp);
    }
    files.Close(phrase);
  }
  // Set again through the handle, to the same time it had.
  ASSERT_EQ(files.Write(witness, Bytes("v")), 1u);
  ASSERT_TRUE(files.SetStamp(witness, stamp));
  files.Close(witness);
  ASSERT_EQ(stat(dir.File("frasi.uso").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, marked.tv_sec);
  EXPECT_EQ(st.st_mtim.tv_nsec, marked.tv_nsec);

  // Dated by hand to the same second: no mark, nothing vouched for, and a new date converted.
  const struct timespec byHand[2] = {{marked.tv_sec, 0}, {marked.tv_sec, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.File("frasi.uso").c_str(), byHand, 0), 0);
  const Files::Handle unmarked = files.Open(dir.File("frasi.uso"), OpenMode::ReadWrite);
  const Files::Handle phrase = phraseFileAt(marked.tv_sec);
  EXPECT_FALSE(files.StampVouchedFor(phrase, stamp, unmarked));
  ASSERT_TRUE(files.SetStamp(unmarked, stamp));
  EXPECT_EQ(files.GetStamp(unmarked), stamp);
  files.Close(phrase);
  files.Close(unmarked);
  ASSERT_EQ(stat(dir.File("frasi.uso").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, marked.tv_sec);
  EXPECT_EQ(st.st_mtim.tv_nsec, marked.tv_nsec);
  EXPECT_FALSE(files.ErrorPending());
}

// The mark of a date belongs to the time zone it was made in: in another, the file vouches for
// nothing, and SetStamp there dates it as that zone has the stamp.
TEST(PosixFilesZones, MarkOfOneZoneVouchesForNothingInAnother) {
  TempDir dir;
  const char* before = std::getenv("TZ");
  const std::optional<std::string> saved =
      before ? std::optional<std::string>(before) : std::nullopt;
  const std::uint32_t stamp = PackDateTime({2001, 1, 15, 12, 34, 56});
  dir.Write("frasi.uso", "u");
  dir.Write("frasi.mot", "x");
  struct stat st {};
  setenv("TZ", "UTC0", 1);
  tzset();
  {
    PosixFiles files;
    const Files::Handle dated = files.Open(dir.File("frasi.uso"), OpenMode::ReadWrite);
    ASSERT_TRUE(files.SetStamp(dated, stamp));
    files.Close(dated);
  }
  ASSERT_EQ(stat(dir.File("frasi.uso").c_str(), &st), 0);
  const struct timespec times[2] = {st.st_mtim, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.File("frasi.mot").c_str(), times, 0), 0);
  setenv("TZ", "CET-1", 1);
  tzset();
  {
    PosixFiles files;
    const Files::Handle witness = files.Open(dir.File("frasi.uso"), OpenMode::ReadWrite);
    const Files::Handle phrase = files.Open(dir.File("frasi.mot"), OpenMode::Read);
    EXPECT_FALSE(files.StampVouchedFor(phrase, stamp, witness));
    EXPECT_EQ(files.GetStamp(phrase), PackDateTime({2001, 1, 15, 13, 34, 56}));
    ASSERT_TRUE(files.SetStamp(witness, stamp));
    files.Close(phrase);
    files.Close(witness);
  }
  struct stat after {};
  ASSERT_EQ(stat(dir.File("frasi.uso").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, st.st_mtim.tv_sec - 3600);
  if (saved)
    setenv("TZ", saved->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(PosixFilesTest, TimeBefore1980PacksAsItsFirstDay) {
  dir.Write("old", "x");
  const struct timespec times[2] = {{86400 * 365, 0}, {86400 * 365, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.File("old").c_str(), times, 0), 0);
  const Files::Handle h = files.Open(dir.File("old"), OpenMode::Read);
  EXPECT_EQ(files.GetStamp(h), PackDateTime({1980, 1, 1, 0, 0, 0}));
  EXPECT_EQ(files.GetStamp(h), 0x00210000u);
  files.Close(h);
}

TEST_F(PosixFilesTest, LockExcludesOtherHoldersUntilUnlocked) {
  dir.Write("frasi.uso", "");
  const Files::Handle first = files.Open(dir.File("frasi.uso"), OpenMode::ReadWrite);
  const Files::Handle second = files.Open(dir.File("frasi.uso"), OpenMode::ReadWrite);
  ASSERT_NE(first, Files::kNoHandle);
  ASSERT_NE(second, Files::kNoHandle);

  EXPECT_TRUE(files.Lock(first, false, 0));
  EXPECT_TRUE(files.Lock(second, false, 0));  // shared locks go together
  files.Unlock(second);
  EXPECT_TRUE(files.Lock(first, true, 0));
  EXPECT_FALSE(files.Lock(second, true, 30));
  EXPECT_EQ(files.FetchError(), fileerror::kLockViolation);
  EXPECT_FALSE(files.Lock(second, false, 0));
  EXPECT_EQ(files.FetchError(), fileerror::kLockViolation);

  // A lock given up while the other waits is taken within the wait.
  auto waiter = std::async(std::launch::async, [&] { return files.Lock(second, true, 5000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  files.Unlock(first);
  EXPECT_TRUE(waiter.get());
  files.Close(first);
  files.Close(second);
  EXPECT_FALSE(files.ErrorPending());
}

}  // namespace
}  // namespace mottario::platform
