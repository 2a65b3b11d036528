// Any text through the markup writer, on screens of 25, 1 and 43 rows, and through the writer
// of error messages. Input: the text.
#include <string_view>

#include "console/markup.h"
#include "fuzz_support.h"
#include "platform_testing/fake_host.h"

using namespace mottario;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (int rows : {25, 1, 43}) {
    platform::Console console(rows);
    console::WriteMarkup(console, text);
    FUZZ_CHECK(console.Column() >= 1 && console.Column() <= platform::kColumns);
    FUZZ_CHECK(console.Row() >= 1 && console.Row() <= rows);
  }
  testing::FakeHost host;
  console::WriteFatalMessage(host.console, host.messages, text);
  FUZZ_CHECK(host.console.Column() >= 1 && host.console.Column() <= platform::kColumns);
  FUZZ_CHECK(host.console.Row() >= 1 && host.console.Row() <= host.console.Rows());
  return 0;
}
