// The program's binary run in temporary directories, its output through a pipe.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/phrase_files.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

// Splits at each line feed. A final line feed adds no empty row, while a last piece without one
// still counts: "a\n\nb" gives "a", "" and "b", and empty output gives no rows.
std::vector<std::string> OutputRows(const std::string& out) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    if (end == std::string::npos) {
      rows.push_back(out.substr(start));
      break;
    }
    rows.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return rows;
}

class EndToEndTest : public ::testing::Test {
 protected:
  // Runs inside the temporary directory, so the tests pass bare file names. The checks here are
  // EXPECTs, which let the result reach the caller even when one fails.
  RunResult Run(std::vector<std::string> args, std::optional<std::string> input = std::nullopt) {
    RunResult result = RunInFolder(
        {.folder = dir.Path().string(), .args = std::move(args), .input = std::move(input)});
    ExpectEndedWithMessageOnlyOnError(result);
    EXPECT_EQ(result.signal, 0);
    return result;
  }

  // A stamp that cannot be read comes back as 0 instead of failing the test.
  std::uint32_t StampOf(std::string_view file) {
    platform::PosixFiles files;
    const auto handle = files.Open(dir.File(file), platform::OpenMode::Read);
    const auto stamp = files.GetStamp(handle);
    files.Close(handle);
    return stamp.value_or(0);
  }

  // Moves the file's time of last change by seconds, its contents untouched.
  void Touch(std::string_view file, int seconds) {
    struct stat info {};
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(stat(dir.File(file).c_str(), &info), 0);
    // utime sets both times, so the access time is passed back as it was read.
    utimbuf times{info.st_atime, info.st_mtime + seconds};
    ASSERT_EQ(utime(dir.File(file).c_str(), &times), 0);
  }

  TempDir dir;
};

// In UTF-8, as the program prints them. The order matters: a saying's place here, counted from 1,
// is the number SayingNumber returns and the one compared with the marks.
const std::vector<std::string> kSayings = {
    "Chi dorme non piglia pesci. (Proverbio)", "L'abito non fa il monaco. (Proverbio)",
    "Chi trova un amico trova un tesoro. (Proverbio)", "Chi cerca trova. (Proverbio)",
    "Volere \xC3\xA8 potere. (Proverbio)"};

// A saying as the phrase file holds it, in code page 437 (the è of the last one is 0x8A).
std::string Cp437(std::string line) {
  // Only the first è is converted, which is enough for these sayings. Erasing its first byte moves
  // the second to the same place, where 0x8A then overwrites it.
  const std::size_t at = line.find("\xC3\xA8");
  if (at != std::string::npos) {
    line.erase(at, 1);  // erase and assign rather than replace: GCC 12 misreports the latter
    line[at] = '\x8A';
  }
  return line;
}

// The first n sayings, one to a line, after a comment line and a blank one; n must not exceed
// kSayings.size(). Those two lines take 20 bytes, so the first saying begins at offset 20.
std::string SayingsFile(std::size_t n) {
  std::string text = "; detti di prova\r\n\r\n";
  for (std::size_t i = 0; i < n; ++i) {
    text += Cp437(kSayings[i]);
    text += "\r\n";
  }
  return text;
}

// The whole output must be one saying and its line feed. Anything else, extra rows included, gives
// 0, which callers rule out by asking for at least 1.
int SayingNumber(const std::string& out) {
  for (std::size_t i = 0; i < kSayings.size(); ++i) {
    if (out == kSayings[i] + "\n")
      return static_cast<int>(i) + 1;
  }
  return 0;
}

TEST_F(EndToEndTest, FirstRunCreatesIndexAndUsageFiles) {
  const std::string text = SayingsFile(5);
  dir.Write("FRASI.TXT", text);
  const RunResult result = Run({"FRASI.TXT"});
  EXPECT_EQ(result.exitCode, 0);
  const int shown = SayingNumber(result.out);
  ASSERT_GE(shown, 1) << result.out;

  // The index holds one four-byte offset for each phrase. The first is 0, although the text of the
  // first saying begins at 20, after the comment; the second is 61, past the 39 characters of the
  // first saying and its line end.
  std::string index = PutLe32(0);
  for (std::size_t i = 1; i < 5; ++i) {
    index += PutLe32(static_cast<std::uint32_t>(text.find(Cp437(kSayings[i]))));
  }
  EXPECT_EQ(dir.Read("FRASI.USS"), index);
  const std::uint32_t stamp = StampOf("FRASI.TXT");
  // Five phrases need a single byte of marks, with phrase 1 in the lowest bit: if the third was
  // shown, the byte is 1 << 2, or 4.
  EXPECT_EQ(dir.Read("FRASI.USO"),
            UsageFileBytes(5, static_cast<std::int32_t>(text.size()), stamp,
                           std::string(1, static_cast<char>(1 << (shown - 1)))));
  // The usage file's own date must equal the phrase file's too, not just the stamp stored inside
  // it.
  EXPECT_EQ(StampOf("FRASI.USO"), stamp);
}

// The date and time in the usage file are the phrase file's in the time zone of the run: a
// run in another zone than the one the file was dated in finds them changed (however its own
// date vouched for them in that zone), counts again and keeps the date as its zone has it.
TEST_F(EndToEndTest, RunInAnotherTimeZoneCountsAgain) {
  dir.Write("FRASI.TXT", SayingsFile(5));
  const auto runIn = [&](const char* zone) {
    return RunInFolder(
               {.folder = dir.Path().string(), .args = {"FRASI.TXT"}, .env = {{"TZ", zone}}})
        .exitCode;
  };
  // The inode tells whether the index was replaced by a new file, which equal contents could not
  // show.
  const auto inode = [&](std::string_view file) {
    struct stat info {};
    return stat(dir.File(file).c_str(), &info) == 0 ? info.st_ino : 0;
  };
  struct stat phrase {};
  ASSERT_EQ(stat(dir.File("FRASI.TXT").c_str(), &phrase), 0);
  // Shifting the time first and splitting it with gmtime_r keeps the zone of the test process out
  // of the expected value.
  const auto packedIn = [&](std::time_t offset) {
    const std::time_t local = phrase.st_mtime + offset;
    struct tm at {};
    gmtime_r(&local, &at);
    return PutLe32(platform::PackDateTime(
        {at.tm_year + 1900, at.tm_mon + 1, at.tm_mday, at.tm_hour, at.tm_min, at.tm_sec}));
  };
  ASSERT_EQ(runIn("UTC0"), 0);
  ASSERT_EQ(runIn("UTC0"), 0);
  EXPECT_EQ(dir.Read("FRASI.USO").substr(8, 4), packedIn(0));
  const ino_t index = inode("FRASI.USS");

  // POSIX zone strings count westward, so CET-1 is one hour ahead of UTC, hence the 3600 seconds
  // below.
  ASSERT_EQ(runIn("CET-1"), 0);
  EXPECT_EQ(dir.Read("FRASI.USO").substr(8, 4), packedIn(3600));
  EXPECT_NE(inode("FRASI.USS"), index) << "counted again";
  // Three runs so far, three marks: counting again because of the zone must not drop the earlier
  // ones.
  EXPECT_EQ(MarkedPhrases(dir.Read("FRASI.USO")).size(), 3u);

  const ino_t counted = inode("FRASI.USS");
  ASSERT_EQ(runIn("CET-1"), 0);
  EXPECT_EQ(inode("FRASI.USS"), counted) << "in step in this zone";
  EXPECT_EQ(dir.Read("FRASI.USO").substr(8, 4), packedIn(3600));
}

TEST_F(EndToEndTest, NRunsShowNDifferentSayingsThenANewCycle) {
  dir.Write("FRASI.MOT", SayingsFile(5));
  std::set<int> shown;
  for (int run = 1; run <= 5; ++run) {
    const RunResult result = Run({"FRASI.MOT"});
    EXPECT_EQ(result.exitCode, 0);
    const int n = SayingNumber(result.out);
    EXPECT_GE(n, 1) << result.out;
    EXPECT_TRUE(shown.insert(n).second) << "shown twice: " << n;
  }
  // The fifth run leaves the full set marked; it is the next run that clears it, so afterwards
  // only the phrase just shown is marked.
  EXPECT_EQ(MarkedPhrases(dir.Read("FRASI.USO")), (std::vector<int>{1, 2, 3, 4, 5}));

  const RunResult next = Run({"FRASI.MOT"});
  const int n = SayingNumber(next.out);
  EXPECT_GE(n, 1);
  EXPECT_EQ(MarkedPhrases(dir.Read("FRASI.USO")), std::vector<int>{n});
}

TEST_F(EndToEndTest, TouchingRebuildsTheIndexAndKeepsTheMarks) {
  dir.Write("FRASI.TXT", SayingsFile(5));
  const int first = SayingNumber(Run({"FRASI.TXT"}).out);
  const std::string index = dir.Read("FRASI.USS");
  // The garbage has the length of the right index, 5 offsets of 4 bytes, so only a rebuild can
  // bring the expected bytes back.
  dir.Write("FRASI.USS", std::string(20, '\x7F'));
  Touch("FRASI.TXT", 10);

  const RunResult result = Run({"FRASI.TXT"});
  const int second = SayingNumber(result.out);
  EXPECT_GE(second, 1) << result.out;
  EXPECT_NE(second, first);
  EXPECT_EQ(dir.Read("FRASI.USS"), index);
  // Sorted because the marks are listed in ascending order, whichever saying came first.
  std::vector<int> expected{first, second};
  std::sort(expected.begin(), expected.end());
  const std::string usage = dir.Read("FRASI.USO");
  EXPECT_EQ(MarkedPhrases(usage), expected);
  EXPECT_EQ(Le32(usage, 8), StampOf("FRASI.TXT"));
}

TEST_F(EndToEndTest, AnEditedFileIsCountedAgain) {
  dir.Write("FRASI.TXT", SayingsFile(3));
  const int first = SayingNumber(Run({"FRASI.TXT"}).out);
  ASSERT_GE(first, 1);
  EXPECT_EQ(Le32(dir.Read("FRASI.USO"), 0), 3u);
  dir.Write("FRASI.TXT", SayingsFile(5));

  const int second = SayingNumber(Run({"FRASI.TXT"}).out);
  EXPECT_GE(second, 1);
  const std::string usage = dir.Read("FRASI.USO");
  EXPECT_EQ(Le32(usage, 0), 5u);
  // The mark made among three phrases survives the recount to five, and the second run adds a
  // different one.
  EXPECT_EQ(MarkedPhrases(usage).size(), 2u);
  EXPECT_EQ(dir.Read("FRASI.USS").size(), 20u);
}

TEST_F(EndToEndTest, LongNamePartIsUsedWhole) {
  dir.Write("FRASIBELLE.TXT", "Il nome intero. (S\x8D)\r\n");
  // A decoy under the first eight letters of the long name: a run that cut the name to DOS length
  // would show this text instead.
  dir.Write("FRASIBEL.TXT", "Il nome tagliato. (No)\r\n");
  const RunResult result = Run({"FRASIBELLE.TXT"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "Il nome intero. (S\xC3\xAC)\n");
  EXPECT_TRUE(dir.Exists("FRASIBELLE.USO"));
  EXPECT_TRUE(dir.Exists("FRASIBELLE.USS"));
  EXPECT_FALSE(dir.Exists("FRASIBEL.USO"));
}

TEST_F(EndToEndTest, LowerCaseNameIsAccepted) {
  dir.Write("frasi.txt", SayingsFile(2));
  const RunResult result = Run({"frasi.txt"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_GE(SayingNumber(result.out), 1) << result.out;
  EXPECT_TRUE(dir.Exists("frasi.uso"));
  // Holds only on a file system that tells upper from lower case.
  EXPECT_FALSE(dir.Exists("FRASI.USO"));
}

TEST_F(EndToEndTest, WrongExtensionEndsWithTheMessageAndCode2) {
  // A wrong extension, none at all, and one where .TXT is not the last part. Each file exists, so
  // the refusal comes from its name.
  for (const char* file : {"FRASI.DOC", "FRASI", "A.TXT.B"}) {
    dir.Write(file, SayingsFile(2));
    const RunResult result = Run({file});
    EXPECT_EQ(result.exitCode, 2) << file;
    EXPECT_EQ(result.out, "") << file;
    EXPECT_EQ(result.err,
              "ERRORE: Posso Leggere Solo i File Con Estensione \".MOT/.TXT\" o \".CMP\"\n"
              "File \"" +
                  std::string(file) + "\"\n")
        << file;
  }
}

TEST_F(EndToEndTest, UsageAndIndexFilesOfAnyBytesNeverCrash) {
  const std::string text = SayingsFile(5);
  dir.Write("FRASI.TXT", text);
  Run({"FRASI.TXT"});
  // Bytes 4 to 11 of the usage file: the phrase file's size, then its stamp.
  const std::string header = dir.Read("FRASI.USO").substr(4, 8);
  // The fixed seed repeats the same byte sequences in every test run.
  std::mt19937 random(77);
  auto bytes = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
      s += static_cast<char>(random() & 0xFF);
    return s;
  };
  for (int round = 0; round < 16; ++round) {
    std::string usage = bytes(random() % 48);
    // Every other round keeps the phrase file's size and stamp, so the index is trusted.
    if (round % 2 == 1 && usage.size() >= 12)
      usage.replace(4, 8, header);
    dir.Write("FRASI.USO", usage);
    dir.Write("FRASI.USS", bytes(random() % 40));
    const RunResult result = Run({"FRASI.TXT"});
    EXPECT_EQ(result.exitCode, 0) << "round " << round;
    // Which text appears is left open, since a trusted index may hold any offsets; only its length
    // is bounded.
    EXPECT_LE(OutputRows(result.out).size(), 2u) << "round " << round;
  }
}

TEST_F(EndToEndTest, BundledPhraseFileHasAnAuthorForEverySaying) {
  const std::string bundled = ReadBytes(BuildDir() + "/MOTTARIO.MOT");
  ASSERT_FALSE(bundled.empty());
  dir.Write("MOTTARIO.MOT", bundled);
  const RunResult shown = Run({"MOTTARIO.MOT"});
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_FALSE(shown.out.empty());

  // Page through every saying in test mode: none lacks its author.
  const RunResult test = Run({"MOTTARIO.MOT", "/T"}, std::string(200, ' '));
  EXPECT_EQ(test.exitCode, 0);
  EXPECT_EQ(test.out.find("<MANCA IL NOME DELL'AUTORE>"), std::string::npos);
  // This closing message shows that the 200 spaces were enough keys to reach the end, so the
  // search for missing authors covered the whole file.
  EXPECT_NE(test.out.find("-- Visualizzazione Completata "), std::string::npos);
  const std::size_t at = test.out.find(" Struttura: ");
  ASSERT_NE(at, std::string::npos);
  // The label is 12 characters long, so the number starts right after it; stoi stops at the first
  // character that is not a digit.
  EXPECT_GE(std::stoi(test.out.substr(at + 12)), 60);
}

}  // namespace
}  // namespace mottario::testing
