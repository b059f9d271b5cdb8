#pragma once
// The regular expression engine behind URL patterns whose components hold "(regexp)" groups.
#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "pattern/internal.h"
#include "support/expected.h"

namespace weburl::pattern {

// What a component needs from an engine: compile an ECMAScript source (as generated, for the
// "v" flag, optionally case-insensitive) and run it anchored on a component string.
template <class P>
concept RegexProvider = requires(std::string_view source, bool ignore_case,
                                 const typename P::regex_type& re, std::string_view input) {
  { P::compile(source, ignore_case) } -> std::same_as<support::Expected<typename P::regex_type>>;
  { P::exec(re, input) } -> std::same_as<std::optional<Captures>>;
};

// std::regex (ECMAScript grammar, on bytes). Features of the "v" flag that it lacks are
// refused at compile time with a message saying which: lookbehind, named groups and named
// back-references, Unicode property escapes, escapes of non-ASCII characters, class set
// operations and nested classes, string literals in classes, inline modifiers.
struct StdRegexProvider {
  struct Compiled {
    std::shared_ptr<const std::regex> re;
    std::size_t group_count = 0;
  };
  using regex_type = Compiled;

  // libstdc++ matches by recursion, several frames per input character (up to ~1 KiB). Short
  // strings run on the caller's stack; longer ones on a helper thread with a stack of its own;
  // longer still are not run at all (no match), so no page address can exhaust a stack.
  static constexpr std::size_t kInlineInputLength = 256;
  static constexpr std::size_t kMaxInputLength = 16384;
  static constexpr std::size_t kHelperStackBytes = std::size_t{64} << 20;

  static support::Expected<Compiled> compile(std::string_view source, bool ignore_case);
  static std::optional<Captures> exec(const Compiled& re, std::string_view input);
};
static_assert(RegexProvider<StdRegexProvider>);

// Checks an ECMAScript source against the "v" flag syntax this provider supports and
// rewrites the pieces std::regex reads differently ("[^]", "[]", identity escapes).
support::Expected<std::string> translate_for_std_regex(std::string_view source);

}  // namespace weburl::pattern
