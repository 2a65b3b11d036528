// Any expression over any text, with and without case: the compilation gives a pattern or a
// fault, never both, and the match ends with an answer or with its bounds reached, the same
// both times it is asked. Input: one byte, the expression's length; the expression; the text.
#include <string_view>

#include "fuzz_support.h"
#include "platform/pattern.h"

using namespace mottario;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader input(data, size);
  const std::size_t length = input.Byte();
  const std::span<const std::uint8_t> expressionBytes = input.Take(length);
  const std::span<const std::uint8_t> textBytes = input.Rest();
  const std::string_view expression(reinterpret_cast<const char*>(expressionBytes.data()),
                                    expressionBytes.size());
  const std::string_view text(reinterpret_cast<const char*>(textBytes.data()), textBytes.size());
  for (const bool ignoreCase : {false, true}) {
    const platform::PatternCompilation compiled = platform::CompilePattern(expression, ignoreCase);
    FUZZ_CHECK(compiled.pattern.has_value() == (compiled.fault == platform::PatternFault::None));
    if (!compiled.pattern)
      continue;
    const platform::MatchResult first = compiled.pattern->Match(text);
    FUZZ_CHECK(compiled.pattern->Match(text) == first);
    // An empty expression matches every text.
    FUZZ_CHECK(!expression.empty() || first == platform::MatchResult::Match);
  }
  return 0;
}
