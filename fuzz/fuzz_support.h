// Shared pieces of the fuzz targets: a scratch directory made once per process, the fuzz
// input written to files there, and a small reader that takes the input apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "phrases/line_source.h"
#include "platform/files.h"

namespace mottario::testing {
struct FakeHost;
}

namespace mottario::fuzz {

// The process's scratch directory, removed when the process ends normally.
const std::string& ScratchDir();
// Writes the bytes to a file of the scratch directory; its full path.
std::string WriteScratch(std::string_view name, std::span<const std::uint8_t> bytes);

// A heap budget chosen by one byte of the input: mostly a large one, sometimes one so small
// that the read buffers shrink to a few bytes or vanish.
std::size_t HeapBudget(std::uint8_t selector);

// A fixed date and time for the phrase file beside a usage file, so that seeds can match it.
inline constexpr platform::DateTime kFixedWhen{2020, 1, 2, 3, 4, 6};

// Takes the input apart from its front.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size) : rest_(data, size) {}
  std::uint8_t Byte() {
    if (rest_.empty())
      return 0;
    const std::uint8_t b = rest_.front();
    rest_ = rest_.subspan(1);
    return b;
  }
  std::uint16_t Le16() {
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | (Byte() << 8));
  }
  std::span<const std::uint8_t> Take(std::size_t n) {
    n = n < rest_.size() ? n : rest_.size();
    std::span<const std::uint8_t> part = rest_.first(n);
    rest_ = rest_.subspan(n);
    return part;
  }
  std::span<const std::uint8_t> Rest() { return Take(rest_.size()); }

 private:
  std::span<const std::uint8_t> rest_;
};

// An index file against its phrase file, as the index targets take it from their input: one
// byte of options (heap budget, test mode), one of mode, two bytes (low first) giving the
// length of the index bytes, those bytes, then what the target makes its phrase file of.
struct IndexInput {
  std::uint8_t options = 0;
  // Mode bit 0 set: the index bytes are not the index file but a mask laid (exclusive or) over
  // the index just built, from byte (mode >> 1) on; clear: they are the index file as found.
  std::uint8_t mode = 0;
  std::span<const std::uint8_t> indexBytes;
};
IndexInput ReadIndexInput(InputReader& input);

// What FuzzIndexAgainstFile knows of the file beside the index.
struct IndexedFile {
  std::string indexName;
  // Bytes of one index entry: 4 for an offset, 8 for a compressed file's record.
  std::size_t entrySize = 4;
  bool testMode = false;
  // The file holds sayings that reading it in order never meets (a text file's text past an
  // end-of-file byte): a saying reached through a proven entry is then only known to be whole.
  bool sayingsBeyondOrder = false;
};

// Writes the index (as found, or built and then damaged by the mask) and goes to every saying
// it has an entry for, and two more: a saying reached through an entry that GoToPhrase proves
// is one of the file's sayings, whole, as a reading in order finds them; one reached after a
// refused entry is read through, so it is saying n. Then builds the index afresh and goes to
// each saying again through it: each is the saying read in order, and each entry of an index
// written whole is proven. Each saying reached is shown. The source is closed at the end.
void FuzzIndexAgainstFile(testing::FakeHost& host, phrases::PhraseSource& source,
                          const IndexedFile& file, const IndexInput& input);

// Stops the process as a crash when a property that must hold does not.
#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition))         \
      __builtin_trap();       \
  } while (false)

}  // namespace mottario::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
