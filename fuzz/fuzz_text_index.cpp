// A text phrase file and its index file: positioning through entries of an index as found
// (shorter than the phrases, or holding any offsets), the index build, positioning through the
// new index, phrase reading and display, and the line count. An entry that GoToPhrase takes
// as proven always leads to a whole phrase of the file; one it refuses leaves the phrase to be
// read through, and an index just built is always proven.
// Input: one byte of options (heap budget, test mode), two bytes (low first) giving the length
// of the index file's bytes, those bytes, then the phrase file's bytes.
#include <algorithm>

#include "fuzz_support.h"
#include "phrases/phrase_reader.h"
#include "platform_testing/fake_host.h"

using namespace mottario;

namespace {

// Whether the file's text goes on past an end-of-file byte (0x1A). An index entry behind it is
// followed as found, since proving that no such byte stands before an entry would mean reading
// the file up to it: the phrase reached is whole, but the reader in order never meets it.
template <typename Bytes>
bool TextGoesOnPastAnEndOfFileByte(const Bytes& text) {
  const auto end = std::find(text.begin(), text.end(), std::uint8_t{0x1A});
  return end != text.end() && end + 1 != text.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader input(data, size);
  fuzz::IndexInput index;
  index.options = input.Byte();
  index.indexBytes = input.Take(input.Le16());
  const auto text = input.Rest();
  const std::string name = fuzz::WriteScratch("FRASI.MOT", text);
  const fuzz::IndexedFile file{fuzz::ScratchDir() + "/FRASI.USS", 4, (index.options & 0x40) != 0,
                               TextGoesOnPastAnEndOfFileByte(text)};

  testing::FakeHost host(fuzz::HeapBudget(index.options));
  {
    phrases::PhraseSource source = phrases::TextPhraseSource(host.files, host.heap, name);
    fuzz::FuzzIndexAgainstFile(host, source, file, index);
  }
  FUZZ_CHECK(host.heap.Used() == 0);
  return 0;
}
