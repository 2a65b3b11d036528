#include "platform/pattern.h"

#include <regex.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

namespace mottario::platform {

struct CompiledPattern {
  regex_t regex{};
};

namespace {

PatternFault FaultOf(int code) {
  switch (code) {
    case REG_EBRACK:
      return PatternFault::UnclosedBracket;
    case REG_EPAREN:
      return PatternFault::UnclosedParenthesis;
    case REG_EBRACE:
      return PatternFault::UnclosedBrace;
    case REG_BADBR:
      return PatternFault::BadBraceContent;
    case REG_ERANGE:
      return PatternFault::BadRange;
    case REG_ECTYPE:
      return PatternFault::UnknownClass;
    case REG_ECOLLATE:
      return PatternFault::BadCollation;
    case REG_EESCAPE:
      return PatternFault::TrailingBackslash;
    case REG_BADRPT:
      return PatternFault::NothingToRepeat;
    case REG_ESUBREG:
      return PatternFault::BadBackReference;
    case REG_ESPACE:
      return PatternFault::OutOfMemory;
    default:
      return PatternFault::Other;
  }
}

}  // namespace

void Pattern::Release::operator()(CompiledPattern* compiled) const {
  regfree(&compiled->regex);
  delete compiled;
}

Pattern::Pattern(std::unique_ptr<CompiledPattern, Release> compiled, bool ignoreCase)
    : compiled_(std::move(compiled)), ignoreCase_(ignoreCase) {}
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;
Pattern::~Pattern() = default;

bool Pattern::Matches(std::string_view text) const {
  if (!compiled_)
    return false;
  std::string folded;
  if (ignoreCase_) {
    folded = FoldAccentedCapitals(text);
    text = folded;
  }
  // The offsets of the range are regoff_t: a longer text is matched on its first bytes.
  constexpr auto kMostBytes = static_cast<std::size_t>(std::numeric_limits<regoff_t>::max());
  if (text.size() > kMostBytes)
    text = text.substr(0, kMostBytes);
#ifdef REG_STARTEND
  // The range is given, so the text needs no terminating byte and may hold bytes 0.
  regmatch_t range{};
  range.rm_so = 0;
  range.rm_eo = static_cast<regoff_t>(text.size());
  const char* const start = text.empty() ? "" : text.data();
  return regexec(&compiled_->regex, start, 1, &range, REG_STARTEND) == 0;
#else
  // Without ranges the text ends at its first byte 0.
  const std::string copy(text);
  return regexec(&compiled_->regex, copy.c_str(), 0, nullptr, 0) == 0;
#endif
}

PatternCompilation CompilePattern(std::string_view expression, bool ignoreCase) {
  PatternCompilation result;
  if (expression.find('\0') != std::string_view::npos) {
    result.fault = PatternFault::NulCharacter;
    return result;
  }
  const std::string source =
      ignoreCase ? FoldAccentedCapitals(expression) : std::string(expression);
  std::unique_ptr<CompiledPattern, Pattern::Release> compiled(new CompiledPattern);
  int flags = REG_EXTENDED | REG_NOSUB;
  if (ignoreCase)
    flags |= REG_ICASE;
  const int code = regcomp(&compiled->regex, source.c_str(), flags);
  if (code != 0) {
    // Nothing to give back: a failed compilation holds nothing.
    delete compiled.release();
    result.fault = FaultOf(code);
    return result;
  }
  result.pattern.emplace(Pattern(std::move(compiled), ignoreCase));
  return result;
}

std::string FoldAccentedCapitals(std::string_view text) {
  std::string folded(text);
  for (std::size_t i = 0; i + 1 < folded.size(); ++i) {
    const auto lead = static_cast<std::uint8_t>(folded[i]);
    const auto next = static_cast<std::uint8_t>(folded[i + 1]);
    // U+00C0 to U+00DE but the multiplication sign, and Alpha to Omicron: the small letter
    // is 0x20 further on, in a sequence of the same lead byte.
    const bool latin = lead == 0xC3 && next >= 0x80 && next <= 0x9E && next != 0x97;
    const bool greek = lead == 0xCE && next >= 0x91 && next <= 0x9F;
    if (latin || greek) {
      folded[i + 1] = static_cast<char>(next + 0x20);
      ++i;
    } else if (lead == 0xCE && next >= 0xA0 && next <= 0xA9 && next != 0xA2) {
      // Pi to Omega, whose small letters begin with another byte.
      folded[i] = static_cast<char>(0xCF);
      folded[i + 1] = static_cast<char>(next - 0x20);
      ++i;
    }
  }
  return folded;
}

}  // namespace mottario::platform
