// URL patterns under libFuzzer: construction and matching never crash, and the direct part
// matcher agrees with std::regex on the standard's expression (abort on disagreement).
//
// Input: one flag byte, then lines: the pattern, the base URL, then addresses to match.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pattern/internal.h"
#include "pattern/regex_provider.h"
#include "weburl/pattern.h"

namespace {

using namespace weburl::pattern;

std::vector<std::string_view> split_lines(std::string_view data) {
  std::vector<std::string_view> lines;
  while (true) {
    std::size_t end = data.find('\n');
    lines.push_back(data.substr(0, end));
    if (end == std::string_view::npos) break;
    data.remove_prefix(end + 1);
  }
  return lines;
}

support::Expected<std::string> identity(std::string_view s) {
  return std::string(s);
}

void differential(std::string_view pattern, const std::vector<std::string_view>& inputs,
                  Options options) {
  auto parts = parse_pattern_string(to_usv(pattern), options, identity);
  if (!parts || parts->size() > 8) return;
  // std::regex, the reference here, backtracks exponentially over several groups and
  // repetitions (the direct matcher does not): keep its side small.
  std::size_t groups = 0, repeated = 0;
  for (const Part& part : *parts) {
    if (part.type == PartType::Regexp) return;
    if (part.type == PartType::FixedText) continue;
    ++groups;
    if (part.modifier == Modifier::ZeroOrMore || part.modifier == Modifier::OneOrMore) ++repeated;
  }
  if (groups > 4 || repeated > 1) return;
  auto re = StdRegexProvider::compile(generate_regular_expression_for_std_regex(*parts, options),
                                      options.ignore_case);
  if (!re) std::abort();  // generated expressions always compile
  PartMatcher matcher = PartMatcher::compile(*parts, options);
  for (std::string_view input : inputs) {
    if (input.size() > 8) continue;
    auto expected = StdRegexProvider::exec(*re, input);
    auto actual = matcher.exec(input);
    if (expected.has_value() != actual.has_value()) std::abort();
    if (expected && *expected != *actual) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t flags = data[0];
  auto lines = split_lines({reinterpret_cast<const char*>(data + 1), size - 1});
  std::string_view pattern_text = lines[0];
  std::string_view base = lines.size() > 1 ? lines[1] : std::string_view();
  std::vector<std::string_view> inputs(lines.begin() + (lines.size() > 2 ? 2 : lines.size()),
                                       lines.end());

  weburl::UrlPatternOptions options;
  options.ignore_case = flags & 1;
  support::Expected<weburl::UrlPattern> pattern = support::fail("none");
  if (flags & 2) {
    pattern = weburl::UrlPattern::create(pattern_text, base, options);
  } else {
    // One component of an init record, picked by the flags.
    weburl::UrlPatternInit init;
    std::optional<std::string>* members[] = {&init.protocol, &init.username, &init.password,
                                             &init.hostname, &init.port,     &init.pathname,
                                             &init.search,   &init.hash};
    *members[(flags >> 2) & 7] = std::string(pattern_text);
    if (!base.empty()) init.base_url = std::string(base);
    pattern = weburl::UrlPattern::create(init, options);
  }
  if (pattern) {
    // Backtracking through user expressions next to several groups can be exponential (as in
    // any backtracking ECMAScript engine): keep those inputs and patterns small.
    std::size_t group_marks = 0;
    for (char c : pattern_text) group_marks += c == '*' || c == ':' || c == '(';
    // (The base address also feeds the component strings.)
    const bool small = group_marks <= 4 && base.size() <= 16;
    const std::size_t limit = !pattern->has_regexp_groups() ? 4096 : 16;
    for (std::string_view input : inputs) {
      if (input.size() > limit || (pattern->has_regexp_groups() && !small)) continue;
      bool matched = pattern->test(input, base);
      if (matched != pattern->exec(input, base).has_value()) std::abort();
      weburl::UrlPatternInit as_init;
      as_init.pathname = std::string(input);
      as_init.hostname = std::string(input);
      (void)pattern->exec(as_init);
    }
  }

  Options part_options = (flags & 32)   ? pathname_options()
                         : (flags & 64) ? hostname_options()
                                        : default_options();
  part_options.ignore_case = flags & 1;
  differential(pattern_text, inputs, part_options);
  return 0;
}
