// Any text through the markup writer, on screens of 25, 1 and 43 rows, and through the fatal
// error exit. Input: the text.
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
  try {
    console::FatalError(host.services, text);
  } catch (const testing::ExitCalled& exit) {
    FUZZ_CHECK(exit.code == 2);
    return 0;
  }
  FUZZ_CHECK(false);  // the fatal exit returned
  return 0;
}
