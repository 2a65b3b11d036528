// A fortune cookie file and its index file: positioning through an index as found, or through
// the index built and then damaged, the index build, positioning through the new index, and
// the display of each cookie reached. An entry that GoToPhrase takes as proven always leads to
// a whole cookie of the file; one it refuses leaves the cookie to be read through.
// Input: as fuzz::ReadIndexInput reads it (bit 0x20 of the options byte: the file is stored in
// rot13), then the cookie file's bytes.
#include "fuzz_support.h"
#include "phrases/phrase_reader.h"
#include "platform_testing/fake_host.h"

using namespace mottario;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader input(data, size);
  const fuzz::IndexInput index = fuzz::ReadIndexInput(input);
  const std::string name = fuzz::WriteScratch("biscotti", input.Rest());
  const fuzz::IndexedFile file{fuzz::ScratchDir() + "/biscotti.uss", 4, (index.options & 0x40) != 0,
                               false};
  const phrases::CookieCoding coding =
      (index.options & 0x20) != 0 ? phrases::CookieCoding::Rot13 : phrases::CookieCoding::Plain;

  testing::FakeHost host(fuzz::HeapBudget(index.options));
  {
    phrases::PhraseSource source = phrases::CookiePhraseSource(host.files, host.heap, name, coding);
    fuzz::FuzzIndexAgainstFile(host, source, file, index);
  }
  FUZZ_CHECK(host.heap.Used() == 0);
  return 0;
}
