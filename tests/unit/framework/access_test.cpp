#include <gtest/gtest.h>

#include "framework/acl.h"
#include "weburl/pattern.h"

namespace fw {
namespace {

TEST(framework_glob, MatchesWholeLabelsCaseSensitively) {
  struct Case {
    const char* pattern;
    const char* label;
    bool match;
  };
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"vebro-battle-*", "vebro-battle-", true},
      {"vebro-battle-*", "vebro-battle-7", true},
      {"vebro-battle-*", "vebro-battle", false},
      {"vebro-battle-*", "xvebro-battle-1", false},
      {"*", "", true},
      {"*", "anything", true},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "acb", false},
      {"a*bc", "abcbc", true},
      {"*-end", "x-end", true},
      {"*-end", "x-en", false},
      {"a**b", "ab", true},
      {"", "", true},
      {"", "x", false},
  };
  for (const auto& c : cases) {
    auto p = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->matches(c.label), c.match) << c.pattern << " vs " << c.label;
    EXPECT_EQ(p->source(), c.pattern);
  }
}

// The plain recursive definition, to check the piecewise matcher against.
bool reference_match(std::string_view p, std::string_view s) {
  if (p.empty()) return s.empty();
  if (p[0] == '*')
    return reference_match(p.substr(1), s) || (!s.empty() && reference_match(p, s.substr(1)));
  return !s.empty() && p[0] == s[0] && reference_match(p.substr(1), s.substr(1));
}

TEST(framework_glob, AgreesWithTheRecursiveDefinition) {
  // Every pattern and label over a small alphabet up to a small length.
  const std::string alphabet = "ab*";
  std::vector<std::string> words = {""};
  for (std::size_t len = 1; len <= 5; ++len) {
    const std::size_t first = words.size();
    for (std::size_t i = 0; i < first; ++i)
      if (words[i].size() == len - 1)
        for (char c : alphabet) words.push_back(words[i] + c);
  }
  for (const auto& pattern : words) {
    const auto compiled = GlobPattern::compile(pattern);
    ASSERT_TRUE(compiled);
    for (const auto& label : words) {
      if (label.find('*') != std::string::npos) continue;
      ASSERT_EQ(compiled->matches(label), reference_match(pattern, label))
          << pattern << " vs " << label;
    }
  }
}

GlobPattern glob(const char* s) {
  return *GlobPattern::compile(s);
}

CommandGrant grant(OriginRule origin, std::vector<GlobPattern> windows,
                   std::vector<GlobPattern> webviews = {}) {
  CommandGrant g;
  g.origin = std::move(origin);
  g.windows = std::move(windows);
  g.webviews = std::move(webviews);
  return g;
}

OriginRule remote(const char* source) {
  auto r = OriginRule::remote(source);
  EXPECT_TRUE(r) << source;
  return *r;
}

// The application's table shape: one local and three remote rules, three label patterns.
CommandAccessTable app_table() {
  CommandAccessTable t;
  std::vector<GlobPattern> labels = {glob("main"), glob("vebro-battle-*"), glob("private-*")};
  std::vector<CommandGrant> grants = {
      grant(OriginRule::local(), labels), grant(remote("https://app.vebro.io"), labels),
      grant(remote("https://www.vebro.io"), labels), grant(remote("https://*.vebro.io"), labels)};
  for (const char* key : {"vebro_open_window", "plugin:event|listen"}) t.allowed[key] = grants;
  t.app_manifest_present = true;
  return t;
}

std::size_t grants_for(const CommandAccessTable& t, const char* key, const char* label,
                       const CallOrigin& origin) {
  auto r = resolve_access(t, key, label, label, origin);
  return r ? r->size() : 0;
}

TEST(framework_access, OriginsAndLabelsDecideTheMatchingGrants) {
  const auto t = app_table();
  struct Case {
    const char* label;
    CallOrigin origin;
    std::size_t grants;
  };
  const Case cases[] = {
      // The app host is also a subdomain of the domain: rules 2 and 4.
      {"main", CallOrigin::make_remote("https://app.vebro.io/app/calvory?x=1#f"), 2},
      {"main", CallOrigin::make_remote("https://www.vebro.io/"), 2},
      {"main", CallOrigin::make_remote("https://a.b.vebro.io/deep"), 1},
      {"main", CallOrigin::make_remote("https://vebro.io/"), 0},
      {"main", CallOrigin::make_remote("http://app.vebro.io/"), 0},
      {"main", CallOrigin::make_remote("https://app.vebro.io.evil.test/"), 0},
      {"main", CallOrigin::make_remote("https://evilvebro.io/"), 0},
      {"main", CallOrigin::make_local(), 1},
      {"vebro-battle-", CallOrigin::make_local(), 1},
      {"private-x", CallOrigin::make_remote("https://app.vebro.io/"), 2},
      {"vebro-battle", CallOrigin::make_local(), 0},
      {"vebro-game", CallOrigin::make_remote("https://app.vebro.io/"), 0},
      {"Main", CallOrigin::make_local(), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(grants_for(t, "vebro_open_window", c.label, c.origin), c.grants)
        << c.label << " " << (c.origin.local ? "local" : c.origin.url);
  }
  // Keys are exact: a key that is not in the table is refused.
  EXPECT_EQ(grants_for(t, "vebro_open_window ", "main", CallOrigin::make_local()), 0u);
  EXPECT_EQ(grants_for(t, "plugin:window|set_size", "main", CallOrigin::make_local()), 0u);
}

TEST(framework_access, GrantsComeBackInTableOrderSharingTheirPattern) {
  const auto t = app_table();
  auto r = resolve_access(t, "vebro_open_window", "main", "main",
                          CallOrigin::make_remote("https://app.vebro.io/"));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].origin.source, "https://app.vebro.io");
  EXPECT_EQ((*r)[1].origin.source, "https://*.vebro.io");
  EXPECT_EQ((*r)[0].origin.pattern, t.allowed.at("vebro_open_window")[1].origin.pattern);
}

TEST(framework_access, DeniedPartWinsForItsOriginOnly) {
  auto t = app_table();
  t.denied["vebro_open_window"] = {grant(remote("https://www.vebro.io"), {glob("*")})};
  EXPECT_EQ(
      grants_for(t, "vebro_open_window", "main", CallOrigin::make_remote("https://www.vebro.io/x")),
      0u);
  EXPECT_EQ(
      grants_for(t, "vebro_open_window", "main", CallOrigin::make_remote("https://app.vebro.io/x")),
      2u);
  EXPECT_EQ(grants_for(t, "vebro_open_window", "main", CallOrigin::make_local()), 1u);
}

TEST(framework_access, WebviewPatternsAloneCanGrant) {
  CommandAccessTable t;
  t.allowed["cmd"] = {grant(OriginRule::local(), {}, {glob("view-*")})};
  EXPECT_TRUE(resolve_access(t, "cmd", "window-1", "view-1", CallOrigin::make_local()));
  EXPECT_FALSE(resolve_access(t, "cmd", "view-1", "window-1", CallOrigin::make_local()));
  // A remote page never matches a local rule, nor a local page a remote one.
  EXPECT_FALSE(resolve_access(t, "cmd", "w", "view-1", CallOrigin::make_remote("fw://localhost/")));
  t.allowed["cmd2"] = {grant(remote("https://app.vebro.io"), {glob("*")})};
  EXPECT_FALSE(resolve_access(t, "cmd2", "w", "w", CallOrigin::make_local()));
}

TEST(framework_access, RemoteRulesWidenOnlyWhatTheSourceLeavesOpen) {
  auto with_path = OriginRule::remote("https://app.vebro.io/only/*");
  ASSERT_TRUE(with_path);
  EXPECT_TRUE(with_path->pattern->test("https://app.vebro.io/only/here?q#h"));
  EXPECT_FALSE(with_path->pattern->test("https://app.vebro.io/elsewhere"));
  auto slash = OriginRule::remote("https://app.vebro.io/");
  ASSERT_TRUE(slash);
  EXPECT_TRUE(slash->pattern->test("https://app.vebro.io/any/path?q=1#x"));
  EXPECT_FALSE(OriginRule::remote("https://app.vebro.io/(unclosed"));
}

}  // namespace
}  // namespace fw
