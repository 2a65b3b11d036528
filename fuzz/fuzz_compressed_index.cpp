// A compressed phrase file and its index of places in the bit stream: positioning through an
// index as found, or through the index built and then damaged, the index build, positioning
// through the new index, and the display of each phrase reached. A record that GoToPhrase takes
// as proven always leads to a whole phrase of the file; one it refuses leaves the phrase to be
// read through. The compressed file is coded here by the character coder from text.
// Input: as fuzz::ReadIndexInput reads it, one byte whose lowest bit is the coding method,
// then the text: each byte is coded as it is, an LF as the CR that ends a line.
#include <string>

#include "compressed/bit_file.h"
#include "compressed/char_coder.h"
#include "fuzz_support.h"
#include "phrases/phrase_reader.h"
#include "platform_testing/fake_host.h"

using namespace mottario;

namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;

// Codes the text into the file under name, as the packing tool does; false when a step failed.
bool CodeFile(platform::Files& files, platform::Heap& heap, const std::string& name,
              std::uint8_t method, std::span<const std::uint8_t> text) {
  compressed::CharCoder coder(files, heap);
  compressed::CreateBitFile(coder.bits, name, compressed::kCoderBufferSize);
  compressed::ResetGroup(coder);
  compressed::WriteBits(coder.bits, method, 4);
  compressed::SelectMethod(coder, method);
  for (const std::uint8_t c : text)
    compressed::EncodeChar(coder, c == kLf ? kCr : c);
  if (text.empty() || (text.back() != kLf && text.back() != kCr))
    compressed::EncodeChar(coder, kCr);
  const bool written =
      compressed::Status(coder.bits) == compressed::BitFileStatus::Writing && !coder.errorFlag;
  compressed::CloseBitFile(coder.bits);
  return written && compressed::Status(coder.bits) == compressed::BitFileStatus::Closed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader input(data, size);
  const fuzz::IndexInput index = fuzz::ReadIndexInput(input);
  const auto method = static_cast<std::uint8_t>(input.Byte() & 1);
  const std::string name = fuzz::ScratchDir() + "/FRASI.CMP";
  const fuzz::IndexedFile file{fuzz::ScratchDir() + "/FRASI.UCS", compressed::kCoderPositionSize,
                               (index.options & 0x40) != 0, false};

  testing::FakeHost host(fuzz::HeapBudget(index.options));
  {
    // The coder's buffer comes from a heap of its own: the budget under test is the reader's.
    platform::Heap codingHeap(std::size_t{1} << 20);
    FUZZ_CHECK(CodeFile(host.files, codingHeap, name, method, input.Rest()));
  }
  {
    phrases::PhraseSource source = phrases::CompressedPhraseSource(host.files, host.heap, name);
    fuzz::FuzzIndexAgainstFile(host, source, file, index);
  }
  FUZZ_CHECK(host.heap.Used() == 0);
  return 0;
}
