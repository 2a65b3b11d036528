// A collection's summary of any bytes, read from its file as a run reads it: the input is the
// summary without its check sum, which is put after it (so that the fields behind the check
// are reached), and also read as it is. What reads as a summary is written and read back as
// the same summary, and is refused under another key.
#include <optional>
#include <span>
#include <vector>

#include "app/collection_summary.h"
#include "fuzz_support.h"
#include "platform/little_endian.h"
#include "platform_testing/fake_host.h"

using namespace mottario;

namespace {

constexpr std::string_view kKey = "D/fuzz/biscotti\n";

bool Same(const app::CollectionSummary& a, const app::CollectionSummary& b) {
  if (a.key != b.key || a.members.size() != b.members.size())
    return false;
  for (std::size_t i = 0; i < a.members.size(); ++i) {
    const app::SummaryMember& x = a.members[i];
    const app::SummaryMember& y = b.members[i];
    if (x.path != y.path || x.usage != y.usage || x.index != y.index || x.kind != y.kind ||
        x.phraseFile != y.phraseFile || x.state.phraseVersion != y.state.phraseVersion ||
        x.state.usageVersion != y.state.usageVersion || x.state.count != y.state.count ||
        x.state.unshown != y.state.unshown)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> body(data, size);
  (void)app::DecodeSummary(body, kKey);  // as it is: bounded whatever it holds
  std::vector<std::uint8_t> bytes(body.begin(), body.end());
  bytes.resize(size + 4);
  platform::StoreLE32(std::span(bytes).last<4>(), app::SummaryChecksum(body));

  const std::string name = fuzz::WriteScratch("summary.usc", bytes);
  testing::FakeHost host;
  const std::optional<app::CollectionSummary> read = app::ReadSummary(host.files, name, kKey);
  const std::optional<app::CollectionSummary> decoded = app::DecodeSummary(bytes, kKey);
  FUZZ_CHECK(read.has_value() == decoded.has_value());
  FUZZ_CHECK(!host.files.ErrorPending());
  if (!read)
    return 0;
  FUZZ_CHECK(Same(*read, *decoded));
  FUZZ_CHECK(!app::DecodeSummary(bytes, "D/fuzz/altri\n"));
  for (const app::SummaryMember& member : read->members)
    FUZZ_CHECK(member.state.unshown >= 0 && member.state.unshown <= member.state.count);

  const std::vector<std::uint8_t> encoded = app::EncodeSummary(*read);
  const std::optional<app::CollectionSummary> again = app::DecodeSummary(encoded, kKey);
  FUZZ_CHECK(again && Same(*again, *read));
  FUZZ_CHECK(app::EncodeSummary(*again) == encoded);
  return 0;
}
