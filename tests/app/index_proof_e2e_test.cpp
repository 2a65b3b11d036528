// The binary run over damaged index entries of text, cookie and compressed files: entries
// swapped, shuffled, all alike, shifted, with one bit flipped, past the end. Each run is made
// to draw one saying (all the others are marked), and it must show that saying whole; where
// the run used a damaged entry, the index is whole again after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/phrase_files.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

constexpr int kCount = 6;

// Saying k (from 1) as the binary shows it: every even one has a second line.
std::string ShownSaying(int k) {
  std::string saying = "Detto numero " + std::to_string(k) + "\n";
  if (k % 2 == 0)
    saying += "seconda riga del detto " + std::to_string(k) + "\n";
  return saying;
}

// The sayings as a text phrase file, with a note before the first and between two of them.
std::string TextFile() {
  std::string text = "; detti\r\n";
  for (int k = 1; k <= kCount; ++k) {
    if (k == 4)
      text += "; una nota\r\n\r\n";
    text += "Detto numero " + std::to_string(k) + "\r\n";
    if (k % 2 == 0)
      text += "^seconda riga del detto " + std::to_string(k) + "\r\n";
  }
  return text;
}

// The sayings as a fortune cookie file.
std::string CookieFile() {
  std::string text;
  for (int k = 1; k <= kCount; ++k) {
    text += "Detto numero " + std::to_string(k) + "\n";
    if (k % 2 == 0)
      text += "seconda riga del detto " + std::to_string(k) + "\n";
    text += k == 3 ? "%   \n" : "%\n";
  }
  return text;
}

// One kind of phrase file: its name, its index's name, the size of an index entry, and how
// the test makes it in a folder.
struct FileKind {
  const char* name;
  const char* phraseFile;
  const char* indexFile;
  const char* usageFile;
  std::size_t recordSize;
  std::function<void(const TempDir&)> make;
  // Whether an entry other than the sound one leads to the same saying: a text index of an
  // old collection may point at the CR LF that ends the line before a saying.
  bool crLfBefore = false;
};

const FileKind kText{"Text",      "FRASI.TXT",
                     "FRASI.USS", "FRASI.USO",
                     4,           [](const TempDir& dir) { dir.Write("FRASI.TXT", TextFile()); },
                     true};
const FileKind kCookie{"Cookie",    "detti",
                       "detti.uss", "detti.uso",
                       4,           [](const TempDir& dir) { dir.Write("detti", CookieFile()); }};
const FileKind kCompressed{
    "Compressed", "FRASI.CMP", "FRASI.UCS", "FRASI.USO", 8, [](const TempDir& dir) {
      dir.Write("frasi.txt", TextFile());
      RunRequest pack;
      pack.program = BuildDir() + "/mottario-pack";
      pack.args = {"-1", dir.File("frasi.txt"), dir.File("FRASI.CMP")};
      const RunResult packed = RunProgram(pack);
      ASSERT_EQ(packed.exitCode, 0) << packed.out << packed.err;
      std::filesystem::remove(dir.Path() / "frasi.txt");
    }};

// The first 4 bytes of record j (from 0) of an index: an offset, or a place's bit.
std::uint32_t Field(const std::string& index, std::size_t size, int j) {
  return Le32(index, static_cast<std::size_t>(j) * size);
}
void SetField(std::string& index, std::size_t size, int j, std::uint32_t value) {
  index.replace(static_cast<std::size_t>(j) * size, 4, PutLe32(value));
}
std::string Record(const std::string& index, std::size_t size, int j) {
  return index.substr(static_cast<std::size_t>(j) * size, size);
}
void SetRecord(std::string& index, std::size_t size, int j, const std::string& record) {
  index.replace(static_cast<std::size_t>(j) * size, size, record);
}

struct Damage {
  std::string name;
  // The damaged index made from the sound one with records of `size` bytes.
  std::function<std::string(std::string index, std::size_t size)> apply;
};

Damage Swapped(int a, int b) {
  return {"Swapped" + std::to_string(a) + "And" + std::to_string(b),
          [a, b](std::string index, std::size_t size) {
            const std::string first = Record(index, size, a - 1);
            SetRecord(index, size, a - 1, Record(index, size, b - 1));
            SetRecord(index, size, b - 1, first);
            return index;
          }};
}

Damage AllLike(int k) {
  return {"AllLike" + std::to_string(k), [k](std::string index, std::size_t size) {
            const std::string record = Record(index, size, k - 1);
            for (int j = 0; j < kCount; ++j)
              SetRecord(index, size, j, record);
            return index;
          }};
}

// The first field of records from..to (from 1) moved by delta: bytes of a text offset, bits
// of a compressed place.
Damage Shifted(int from, int to, int delta) {
  return {"Shifted" + std::to_string(from) + "To" + std::to_string(to) + "By" +
              (delta < 0 ? "Minus" + std::to_string(-delta) : std::to_string(delta)),
          [from, to, delta](std::string index, std::size_t size) {
            for (int j = from - 1; j < to; ++j)
              SetField(index, size, j, Field(index, size, j) + static_cast<std::uint32_t>(delta));
            return index;
          }};
}

Damage Flipped(int k, std::size_t bit) {
  return {"Record" + std::to_string(k) + "Bit" + std::to_string(bit),
          [k, bit](std::string index, std::size_t size) {
            const std::size_t at = static_cast<std::size_t>(k - 1) * size + bit / 8;
            index[at] = static_cast<char>(index[at] ^ (1 << (bit % 8)));
            return index;
          }};
}

std::vector<Damage> Damages(std::size_t size) {
  std::vector<Damage> damages = {
      Swapped(1, 2),
      Swapped(3, 5),
      Swapped(5, 6),
      {"Shuffled",
       [](std::string index, std::size_t recordSize) {
         const std::string sound = index;
         const int order[kCount] = {3, 5, 1, 6, 2, 4};
         for (int j = 0; j < kCount; ++j)
           SetRecord(index, recordSize, j, Record(sound, recordSize, order[j] - 1));
         return index;
       }},
      {"Reversed",
       [](std::string index, std::size_t recordSize) {
         const std::string sound = index;
         for (int j = 0; j < kCount; ++j)
           SetRecord(index, recordSize, j, Record(sound, recordSize, kCount - 1 - j));
         return index;
       }},
      AllLike(1),
      AllLike(kCount),
      Shifted(1, kCount, 5),
      Shifted(2, kCount, 3),
      Shifted(2, kCount, -2),
      Shifted(4, 4, 7),
      Shifted(kCount, kCount, 1),
      {"PastTheEnd",
       [](std::string index, std::size_t recordSize) {
         SetField(index, recordSize, 3, 0x00100000);
         return index;
       }},
  };
  // Every bit of a record in the middle, and of the last one's first field.
  for (std::size_t bit = 0; bit < size * 8; ++bit)
    damages.push_back(Flipped(3, bit));
  for (std::size_t bit = 0; bit < 32; ++bit)
    damages.push_back(Flipped(kCount, bit));
  return damages;
}

class DamagedEntries : public ::testing::TestWithParam<FileKind> {
 protected:
  RunResult Run() const {
    RunRequest request;
    request.program = MottarioBinary();
    request.args = {GetParam().phraseFile};
    request.workingDir = dir.Path().string();
    request.env["HOME"] = dir.Path().string();
    request.env["XDG_STATE_HOME"] = (dir.Path() / "state").string();
    RunResult result = RunProgram(request);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return result;
  }

  // The usage file with every saying marked but k.
  void LeaveOnly(int k) const {
    const std::string usage = dir.Read(GetParam().usageFile);
    ASSERT_GE(usage.size(), 17u);
    const auto bits = static_cast<char>(((1 << kCount) - 1) & ~(1 << (k - 1)));
    dir.Write(GetParam().usageFile, usage.substr(0, 16) + std::string(1, bits));
  }

  TempDir dir;
};

TEST_P(DamagedEntries, EveryRunShowsTheDrawnSayingWholeAndMendsTheIndex) {
  const FileKind& kind = GetParam();
  kind.make(dir);
  if (::testing::Test::HasFatalFailure())
    return;
  Run();
  const std::string sound = dir.Read(kind.indexFile);
  ASSERT_EQ(sound.size(), kind.recordSize * kCount);
  for (const Damage& damage : Damages(kind.recordSize)) {
    SCOPED_TRACE(damage.name);
    const std::string damaged = damage.apply(sound, kind.recordSize);
    for (int k = 1; k <= kCount; ++k) {
      SCOPED_TRACE(k);
      dir.Write(kind.indexFile, damaged);
      LeaveOnly(k);
      EXPECT_EQ(Run().out, ShownSaying(k));
      const std::string after = dir.Read(kind.indexFile);
      if (after == sound)
        continue;
      // Left as it was: then the entries the run used (saying k's, the one after it, and the
      // last one, which every run looks at) were sound, or led to the same saying.
      ASSERT_EQ(after, damaged);
      for (const int used : {k, k + 1, kCount}) {
        if (used > kCount)
          continue;
        const std::string record = Record(damaged, kind.recordSize, used - 1);
        const std::uint32_t soundField = Field(sound, kind.recordSize, used - 1);
        if (kind.crLfBefore && used > 1 && Le32(record, 0) + 2 == soundField)
          continue;
        EXPECT_EQ(record, Record(sound, kind.recordSize, used - 1))
            << "entry " << used << " was used damaged";
      }
    }
  }
}

void PrintTo(const FileKind& kind, std::ostream* out) {
  *out << kind.name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedEntries, ::testing::Values(kText, kCookie, kCompressed),
                         [](const auto& named) { return std::string(named.param.name); });

}  // namespace
}  // namespace mottario::testing
