/*
 * Compiles regular expressions with PCRE2 and tells whether a text matches one. CompilePattern
 * gathers the compiled code, the match data and the limits in one CompiledPattern, and a Pattern
 * takes it over only when all three exist. Match then uses them for each text and reduces PCRE2's
 * result code to three answers. The match data is written during every match, so one Pattern must
 * not be matched from two threads at once, although Match is const.
 */
#include "platform/pattern.h"

// Must come before the header: it makes the unsuffixed pcre2_ names stand for the functions that
// work on bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <utility>

namespace mottario::platform {

// The members start as null so that Release can also free a half-built object; PCRE2's free
// functions accept null.
struct CompiledPattern {
  pcre2_code* code = nullptr;
  pcre2_match_data* matchData = nullptr;
  pcre2_match_context* limits = nullptr;
};

namespace {

// Characters of any script, "." over line breaks, "$" at the very end only (as the extended
// syntax has it), and texts that hold bytes of no valid sequence matched around them. "\C",
// which would match half a character, is refused.
constexpr std::uint32_t kCompileOptions = PCRE2_UTF | PCRE2_UCP | PCRE2_DOTALL |
                                          PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_INVALID_UTF |
                                          PCRE2_NEVER_BACKSLASH_C;

PatternFault FaultOf(int code) {
  if (code < 0)
    return PatternFault::InvalidUtf8;  // PCRE2's UTF-8 checks give the negative codes
  switch (code) {
    case PCRE2_ERROR_MISSING_SQUARE_BRACKET:
      return PatternFault::UnclosedBracket;
    case PCRE2_ERROR_MISSING_CLOSING_PARENTHESIS:
    case PCRE2_ERROR_UNMATCHED_CLOSING_PARENTHESIS:
      return PatternFault::UnclosedParenthesis;
    case PCRE2_ERROR_QUANTIFIER_OUT_OF_ORDER:
    case PCRE2_ERROR_QUANTIFIER_TOO_BIG:
      return PatternFault::BadBraceContent;
    case PCRE2_ERROR_CLASS_RANGE_ORDER:
    case PCRE2_ERROR_CLASS_INVALID_RANGE:
      return PatternFault::BadRange;
    case PCRE2_ERROR_UNKNOWN_POSIX_CLASS:
      return PatternFault::UnknownClass;
    case PCRE2_ERROR_POSIX_NO_SUPPORT_COLLATING:
      return PatternFault::BadCollation;
    case PCRE2_ERROR_END_BACKSLASH:
      return PatternFault::TrailingBackslash;
    case PCRE2_ERROR_UNKNOWN_ESCAPE:
    case PCRE2_ERROR_UNSUPPORTED_ESCAPE_SEQUENCE:
    case PCRE2_ERROR_ESCAPE_INVALID_IN_CLASS:
      return PatternFault::UnknownEscape;
    case PCRE2_ERROR_QUANTIFIER_INVALID:
      return PatternFault::NothingToRepeat;
    case PCRE2_ERROR_BAD_SUBPATTERN_REFERENCE:
      return PatternFault::BadBackReference;
    case PCRE2_ERROR_HEAP_FAILED:
      return PatternFault::OutOfMemory;
    default:
      return PatternFault::Other;
  }
}

}  // namespace

void Pattern::Release::operator()(CompiledPattern* compiled) const {
  pcre2_match_context_free(compiled->limits);
  pcre2_match_data_free(compiled->matchData);
  pcre2_code_free(compiled->code);
  delete compiled;
}

Pattern::Pattern(std::unique_ptr<CompiledPattern, Release> compiled)
    : compiled_(std::move(compiled)) {}
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;
Pattern::~Pattern() = default;

MatchResult Pattern::Match(std::string_view text) const {
  if (!compiled_)
    return MatchResult::NoMatch;
  // The length is given, so the text needs no terminating byte and may hold bytes 0.
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.empty() ? "" : text.data());
  // With room for a single offset pair, PCRE2 returns 0 when a group was captured as well: "(a)b"
  // on "ab" gives 0, not 2. Hence 0 counts as a match below.
  const int found = pcre2_match(compiled_->code, subject, text.size(), 0, 0, compiled_->matchData,
                                compiled_->limits);
  if (found >= 0)
    return MatchResult::Match;
  if (found == PCRE2_ERROR_NOMATCH)
    return MatchResult::NoMatch;
  // The step, depth and memory limits, and any other failure: no answer within the bounds.
  return MatchResult::LimitExceeded;
}

PatternCompilation CompilePattern(std::string_view expression, bool ignoreCase) {
  PatternCompilation result;
  // Checked here because PCRE2, given a length, would take a byte 0 as an ordinary character.
  if (expression.find('\0') != std::string_view::npos) {
    result.fault = PatternFault::NulCharacter;
    return result;
  }
  // Owned from the start, so each early return below frees what has been made so far.
  std::unique_ptr<CompiledPattern, Pattern::Release> compiled(new CompiledPattern);
  int code = 0;
  PCRE2_SIZE offset = 0;
  const std::uint32_t options = kCompileOptions | (ignoreCase ? PCRE2_CASELESS : 0);
  compiled->code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.empty() ? "" : expression.data()),
                    expression.size(), options, &code, &offset, nullptr);
  if (compiled->code == nullptr) {
    result.fault = FaultOf(code);
    return result;
  }
  // One pair is enough, since only whether the text matches is asked, not where its groups lie.
  compiled->matchData = pcre2_match_data_create(1, nullptr);
  compiled->limits = pcre2_match_context_create(nullptr);
  if (compiled->matchData == nullptr || compiled->limits == nullptr) {
    result.fault = PatternFault::OutOfMemory;
    return result;
  }
  // The limits take effect only through this context, which Match passes along; an expression's
  // own leading limit settings can lower them but not raise them.
  pcre2_set_match_limit(compiled->limits, kPatternMatchLimit);
  pcre2_set_depth_limit(compiled->limits, kPatternDepthLimit);
  pcre2_set_heap_limit(compiled->limits, kPatternHeapLimitKib);
  // The constructor is private, so the Pattern is made here, in the friend function, and moved
  // into the optional.
  result.pattern.emplace(Pattern(std::move(compiled)));
  return result;
}

}  // namespace mottario::platform
