// The pieces behind URL patterns: part lists and what they generate, the regular expression
// translation for std::regex, and the direct matcher against the regular expression engine.
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "pattern/internal.h"
#include "pattern/regex_provider.h"
#include "weburl/pattern.h"

namespace weburl::pattern {
namespace {

using nlohmann::json;

// Tests three layers apart from the public class: pattern text to part list and back, the
// rewriting of expressions for std::regex, and the direct matcher. Part lists come from
// parse_pattern_string, with identity as the callback so that text passes through unchanged. The
// random test joins the layers: one part list feeds both the expression generator and PartMatcher,
// and the regular expression's answer is the yardstick. The options used for parsing must also be
// used for generating and compiling, since they differ by component.
support::Expected<std::string> identity(std::string_view s) {
  return std::string(s);
}

// Any other name, "default" among them, gives the default options.
Options options_named(const std::string& name) {
  if (name == "pathname") return pathname_options();
  if (name == "hostname") return hostname_options();
  return default_options();
}

TEST(urlpattern_parts, GenerateRegexpAndPatternString) {
  std::ifstream in(std::string(CALVORY_TEST_DATA) + "/urlpattern_parts.json");
  for (const json& c : json::parse(in)) {
    const std::string pattern = c["pattern"];
    SCOPED_TRACE(pattern);
    Options options = options_named(c["options"]);
    auto parts = parse_pattern_string(pattern, options, identity);
    if (c.value("error", false)) {
      EXPECT_FALSE(parts);
      continue;
    }
    ASSERT_TRUE(parts) << parts.error();
    // This is the standard's form of the expression; the random matcher test below compiles a
    // separate form made for std::regex.
    EXPECT_EQ(generate_regular_expression_and_name_list(*parts, options).regular_expression,
              c["regexp"].get<std::string>());
    const std::string normalized = generate_pattern_string(*parts, options);
    EXPECT_EQ(normalized, c["pattern_string"].get<std::string>());
    // A normalised pattern string parses back to the same expression.
    auto again = parse_pattern_string(normalized, options, identity);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(generate_regular_expression_and_name_list(*again, options).regular_expression,
              c["regexp"].get<std::string>());
  }
}

TEST(urlpattern_parts, LenientTokenizerKeepsGoing) {
  // The literal is four characters: a, colon, parenthesis, backslash. The colon has no name, the
  // parenthesis no end and the backslash nothing to escape, so each becomes one InvalidChar, while
  // the strict policy rejects the whole text.
  auto tokens = tokenize("a:(\\", TokenizePolicy::Lenient);
  ASSERT_TRUE(tokens);
  std::vector<TokenType> types;
  for (const Token& t : *tokens) types.push_back(t.type);
  EXPECT_EQ(types,
            (std::vector<TokenType>{TokenType::Char, TokenType::InvalidChar, TokenType::InvalidChar,
                                    TokenType::InvalidChar, TokenType::End}));
  EXPECT_FALSE(tokenize("a:(\\", TokenizePolicy::Strict));
}

// A sequence cut short is replaced as a unit, so F0 9F 98 gives one replacement character. The
// surrogate ED A0 80 gives three, because A0 may not follow ED and each byte is then wrong by
// itself.
TEST(urlpattern_parts, IllFormedUtf8BecomesReplacementCharacter) {
  EXPECT_EQ(to_usv("a\xC3\xA9"), "a\xC3\xA9");
  EXPECT_EQ(to_usv("a\xC3"), "a\xEF\xBF\xBD");
  EXPECT_EQ(to_usv("\xED\xA0\x80z"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");  // a surrogate
  EXPECT_EQ(to_usv("\xF0\x9F\x98"), "\xEF\xBF\xBD");
}

TEST(urlpattern_regex, TranslationForStdRegex) {
  struct Case {
    const char* source;
    const char* expected;  // nullptr: refused
  };
  // Accepted rows show the rewriting: [^] becomes [\s\S], an empty class becomes (?!), and \cJ
  // becomes \x0A since J is the tenth letter. \b turns into \x08 inside a class, where it means
  // backspace, but stays a word boundary outside. Syntax without a listed translation, such as
  // lookbehind or named groups, must be refused and not passed on.
  const Case cases[] = {
      {"^([^]+?)$", "^([\\s\\S]+?)$"},
      {"^a[]b$", "^a(?!)b$"},
      {"^\\/[^\\/]$", "^\\x2F[^\\x2F]$"},
      {"^[\\b\\-a-z]\\b$", "^[\\x08\\x2Da-z]\\b$"},
      {"^\\u0041\\u{42}\\x43\\cJ$", "^\\x41\\x42\\x43\\x0A$"},
      {"^(?:a)(?=b)(?!c)\\d{2,3}$", "^(?:a)(?=b)(?!c)\\d{2,3}$"},
      {"(?<=a)", nullptr},
      {"(?<n>a)", nullptr},
      {"(?i:a)", nullptr},
      {"\\k<n>", nullptr},
      {"\\p{L}", nullptr},
      {"\\u00e9", nullptr},
      {"[a&&b]", nullptr},
      {"[\\q{ab}]", nullptr},
      {"[(]", nullptr},
      {"[a-]", nullptr},
      {"[..]", nullptr},
      {"a]", nullptr},
      {"a{", nullptr},
      {"\\-", nullptr},
      {"^a+?b{2}?(?:c)*$", "^a+?b{2}?(?:c)*$"},
      {"a**", nullptr},
      {"*a", nullptr},
      {"(?=a)*", nullptr},
      {"a|+", nullptr},
      {"(a", nullptr},
      {"a)", nullptr},
      {"\\01", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto translated = translate_for_std_regex(c.source);
    if (!c.expected) {
      EXPECT_FALSE(translated);
      continue;
    }
    ASSERT_TRUE(translated) << translated.error();
    EXPECT_EQ(*translated, c.expected);
  }
}

TEST(urlpattern_regex, LongInputIsNoMatchNotACrash) {
  std::string deep;
  // 5000 nested groups must be turned down by compile() before recursion over them can exhaust the
  // stack.
  for (int i = 0; i < 5000; ++i) deep += "(?:";
  deep += "a" + std::string(5000, ')');
  EXPECT_FALSE(StdRegexProvider::compile(deep, false));

  // Several frames per character: this needs far more than a small thread stack has.
  auto re = StdRegexProvider::compile("^(.*)$", false);
  ASSERT_TRUE(re) << re.error();
  // Exactly at the limit the input must still match; the one character added at the end of the
  // test turns that into no match.
  std::string input(StdRegexProvider::kMaxInputLength, '1');
  // pthread_create passes a single pointer, so the inputs and the result travel together. The job
  // lives on this stack and is read only after the join.
  struct Job {
    const StdRegexProvider::Compiled* re;
    const std::string* input;
    std::optional<Captures> result;
  } job{&*re, &input, std::nullopt};
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  // Sets a stack of 128 KiB, which std::thread offers no way to ask for. The match succeeds only
  // if exec() does not depend on the caller's stack.
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 128 * 1024), 0);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    auto* j = static_cast<Job*>(arg);
    j->result = StdRegexProvider::exec(*j->re, *j->input);
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, &job), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  std::optional<Captures>& result = job.result;
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)[0], input);
  input += '1';
  EXPECT_FALSE(StdRegexProvider::exec(*re, input));
}

// Random part lists without "regexp" parts, matched by the direct matcher and by std::regex
// on the standard's expression, must agree on the match and on every group.
TEST(urlpattern_matcher, AgreesWithTheRegularExpression) {
  // Pieces are joined blindly, so many patterns have unbalanced braces or repeated names and are
  // skipped when parsing fails. "(.*)" is allowed because it parses to a full wildcard, not a
  // "regexp" part.
  const std::vector<std::string> pieces = {"/", "a", "b", ".",   ":x",    ":y",   "*",   "{",
                                           "}", "?", "+", "\\*", "{/:z}", "{a}?", "(.*)"};
  const std::string alphabet = "/ab.";
  std::vector<std::string> inputs = {""};
  // Builds every string of up to five characters: 1 + 4 + 16 + 64 + 256 + 1024 = 1365. The range
  // from begin to end covers the strings of the previous length, and indices are used because
  // push_back may reallocate.
  for (std::size_t length = 1, begin = 0; length <= 5; ++length) {
    std::size_t end = inputs.size();
    for (std::size_t i = begin; i < end; ++i)
      for (char ch : alphabet) inputs.push_back(inputs[i] + ch);
    begin = end;
  }
  // A fixed seed with plain remainders gives the same patterns on every standard library, so a
  // failure can be repeated.
  std::mt19937 rng(20261231);
  std::size_t compared = 0;
  for (int round = 0; round < 600; ++round) {
    std::string pattern;
    int count = 1 + static_cast<int>(rng() % 5);
    for (int i = 0; i < count; ++i) pattern += pieces[rng() % pieces.size()];
    for (const char* name : {"pathname", "hostname", "default"}) {
      Options options = options_named(name);
      options.ignore_case = rng() % 4 == 0;
      auto parts = parse_pattern_string(pattern, options, identity);
      if (!parts) continue;
      auto source = generate_regular_expression_for_std_regex(*parts, options);
      auto re = StdRegexProvider::compile(source, options.ignore_case);
      ASSERT_TRUE(re) << source << ": " << re.error();
      PartMatcher matcher = PartMatcher::compile(*parts, options);
      for (const std::string& input : inputs) {
        auto expected = StdRegexProvider::exec(*re, input);
        auto actual = matcher.exec(input);
        ASSERT_EQ(matcher.test(input), actual.has_value()) << pattern << " '" << input << "'";
        ASSERT_EQ(expected.has_value(), actual.has_value())
            << "pattern " << pattern << " (" << name << ") regexp " << source << " input '" << input
            << "'";
        if (expected) {
          ASSERT_EQ(*expected, *actual)
              << "pattern " << pattern << " (" << name << ") input '" << input << "'";
        }
        ++compared;
      }
    }
  }
  // Guards against nearly all patterns being skipped: at 1365 inputs each, at least 74 of the 1800
  // attempts must parse.
  EXPECT_GT(compared, 100000u);
}

// std::regex would recurse once per character here; the application's rules must hold for
// page addresses of any length, in bounded time.
TEST(urlpattern_matcher, LongAddressesMatchInBoundedTime) {
  auto subdomains = UrlPattern::create("https://*.vebro.io");
  ASSERT_TRUE(subdomains) << subdomains.error();
  auto start = std::chrono::steady_clock::now();
  std::string long_path =
      "https://x.vebro.io/" + std::string(1 << 20, 'a') + "?" + std::string(1 << 20, 'q');
  EXPECT_TRUE(subdomains->test(long_path));
  UrlPatternInit long_host;
  long_host.protocol = "https";
  // One letter too many at the end, so the wildcard must fail after 262144 characters. Quadratic
  // work would be about 69 billion steps.
  long_host.hostname = std::string(1 << 18, 'a') + ".vebro.iox";
  EXPECT_FALSE(subdomains->test(long_host));
  long_host.hostname = std::string(1 << 18, 'a') + ".vebro.io";
  EXPECT_TRUE(subdomains->test(long_host));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  // Adjacent segment groups backtrack heavily in a plain engine.
  auto parts = parse_pattern_string(":a:b:c:d", default_options(), identity);
  ASSERT_TRUE(parts);
  // The input has no "!", so no split can succeed. Dividing 20000 letters among four non-empty
  // groups allows about 1.3 trillion splits, far too many to try one by one.
  parts->push_back({PartType::FixedText, "!", Modifier::None, {}, {}, {}});
  PartMatcher matcher = PartMatcher::compile(*parts, default_options());
  EXPECT_FALSE(matcher.exec(std::string(20000, 'a')));
}

}  // namespace
}  // namespace weburl::pattern
