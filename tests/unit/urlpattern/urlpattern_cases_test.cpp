// Runs the URL pattern case table: construction (or its failure), the normalised component
// patterns, and matches with their groups.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "weburl/pattern.h"

namespace {

using nlohmann::json;
using weburl::UrlPattern;
using weburl::UrlPatternInit;

// Turns each row of a JSON table into one parameterised test that builds a pattern, checks its
// component strings and then its matches. The JSON type of a field chooses the form: a string goes
// in as text, anything else as an init record. Each pattern is also rebuilt from its own
// normalised strings, and every match row runs on both objects, so the two must agree. A row
// states just what it wants checked; an absent key skips that check, except that match defaults to
// true.
json load(const char* file) {
  std::ifstream in(std::string(CALVORY_TEST_DATA) + "/" + file);
  return json::parse(in);
}

// Each input lives in a buffer of its exact size, so that over-reads show under ASan.
struct ExactBuffer {
  // For an empty string one byte is allocated while size stays 0, so the view has storage behind
  // it but no length.
  explicit ExactBuffer(const std::string& s)
      : data(std::make_unique<char[]>(s.size() ? s.size() : 1)), size(s.size()) {
    s.copy(data.get(), s.size());
  }
  // The view borrows the buffer, which must therefore outlive the call that reads it.
  std::string_view view() const { return {data.get(), size}; }
  std::unique_ptr<char[]> data;
  std::size_t size;
};

UrlPatternInit to_init(const json& j) {
  UrlPatternInit init;
  auto set = [&](const char* key, std::optional<std::string>& member) {
    // An absent key leaves the member without a value, which differs from a key holding an empty
    // string. The contains() test is also needed because operator[] on a const json must not be
    // given a missing key.
    if (j.contains(key)) member = j[key].get<std::string>();
  };
  set("protocol", init.protocol);
  set("username", init.username);
  set("password", init.password);
  set("hostname", init.hostname);
  set("port", init.port);
  set("pathname", init.pathname);
  set("search", init.search);
  set("hash", init.hash);
  set("baseURL", init.base_url);
  return init;
}

const weburl::UrlPatternComponentResult& component(const weburl::UrlPatternResult& r,
                                                   const std::string& name) {
  if (name == "protocol") return r.protocol;
  if (name == "username") return r.username;
  if (name == "password") return r.password;
  if (name == "hostname") return r.hostname;
  if (name == "port") return r.port;
  if (name == "pathname") return r.pathname;
  if (name == "search") return r.search;
  if (name == "hash") return r.hash;
  // A misspelt name in the table throws and so fails its case instead of passing unchecked.
  throw std::runtime_error("unknown component " + name);
}

const std::string& pattern_string(const UrlPattern& p, const std::string& name) {
  if (name == "protocol") return p.protocol();
  if (name == "username") return p.username();
  if (name == "password") return p.password();
  if (name == "hostname") return p.hostname();
  if (name == "port") return p.port();
  if (name == "pathname") return p.pathname();
  if (name == "search") return p.search();
  if (name == "hash") return p.hash();
  throw std::runtime_error("unknown component " + name);
}

support::Expected<UrlPattern> construct(const json& c) {
  weburl::UrlPatternOptions options;
  if (c.contains("options")) options.ignore_case = c["options"].value("ignoreCase", false);
  if (c["pattern"].is_string()) {
    // Both buffers die on return, so the pattern handed back must own its text.
    ExactBuffer pattern(c["pattern"].get<std::string>());
    ExactBuffer base(c.value("base", std::string()));
    return UrlPattern::create(pattern.view(), base.view(), options);
  }
  // The row's own "base" is not read here: a record carries its base inside, as baseURL.
  return UrlPattern::create(to_init(c["pattern"]), options);
}

std::optional<weburl::UrlPatternResult> run(const UrlPattern& p, const json& m) {
  if (m["input"].is_string()) {
    ExactBuffer input(m["input"].get<std::string>());
    ExactBuffer base(m.value("base", std::string()));
    // test() and exec() must give the same verdict. EXPECT is used because ASSERT needs a function
    // returning void.
    EXPECT_EQ(p.test(input.view(), base.view()), p.exec(input.view(), base.view()).has_value());
    return p.exec(input.view(), base.view());
  }
  UrlPatternInit init = to_init(m["input"]);
  EXPECT_EQ(p.test(init), p.exec(init).has_value());
  return p.exec(init);
}

class urlpattern_cases : public testing::TestWithParam<json> {};

TEST_P(urlpattern_cases, Behaves) {
  const json& c = GetParam();
  auto pattern = construct(c);
  if (c.contains("error")) {
    ASSERT_FALSE(pattern) << "constructed although it should fail";
    // The table holds a part of the message, searched for as a substring. The ASSERT before it
    // ensures that there is an error to read.
    EXPECT_NE(pattern.error().find(c["error"].get<std::string>()), std::string::npos)
        << "message: " << pattern.error();
    return;
  }
  ASSERT_TRUE(pattern) << pattern.error();
  if (c.contains("components")) {
    for (auto& [name, expected] : c["components"].items())
      EXPECT_EQ(pattern_string(*pattern, name), expected.get<std::string>()) << name;
  }
  if (c.contains("has_regexp_groups")) {
    EXPECT_EQ(pattern->has_regexp_groups(), c["has_regexp_groups"].get<bool>());
  }
  // The normalised pattern strings, fed back as an init record, give the same pattern (the
  // access table widens its rules that way).
  UrlPatternInit again;
  // All eight members are set, so the rebuild leans on no default for a missing component.
  again.protocol = pattern->protocol();
  again.username = pattern->username();
  again.password = pattern->password();
  again.hostname = pattern->hostname();
  again.port = pattern->port();
  again.pathname = pattern->pathname();
  again.search = pattern->search();
  again.hash = pattern->hash();
  weburl::UrlPatternOptions options;
  // Case folding is not part of the pattern strings and has to be passed again, or the rebuilt
  // pattern could match differently.
  if (c.contains("options")) options.ignore_case = c["options"].value("ignoreCase", false);
  auto rebuilt = UrlPattern::create(again, options);
  ASSERT_TRUE(rebuilt) << rebuilt.error();
  for (const char* name :
       {"protocol", "username", "password", "hostname", "port", "pathname", "search", "hash"})
    EXPECT_EQ(pattern_string(*rebuilt, name), pattern_string(*pattern, name)) << name;

  const json matches = c.value("matches", json::array());
  for (const json& m : matches) {
    SCOPED_TRACE("input " + m["input"].dump() +
                 (m.contains("base") ? " base " + m["base"].dump() : ""));
    auto result = run(*pattern, m);
    bool expected_match = m.value("match", true);
    EXPECT_EQ(run(*rebuilt, m).has_value(), expected_match) << "rebuilt pattern";
    ASSERT_EQ(result.has_value(), expected_match);
    if (!result) continue;
    // Kept in a named variable because items() refers to the json it is called on; a temporary
    // would be gone before the loop body ran.
    const json all_groups = m.value("groups", json::object());
    for (auto& [name, groups] : all_groups.items()) {
      // JSON null stands for a group without a value, "" for one that matched empty text. Whole
      // maps are compared, so a surplus or missing group fails as well.
      std::map<std::string, std::optional<std::string>> expected;
      for (auto& [k, v] : groups.items())
        expected[k] = v.is_null() ? std::nullopt : std::optional<std::string>(v.get<std::string>());
      EXPECT_EQ(component(*result, name).groups, expected) << name << " groups";
    }
    const json inputs = m.value("inputs", json::object());
    for (auto& [name, value] : inputs.items())
      EXPECT_EQ(component(*result, name).input, value.get<std::string>()) << name << " input";
  }
}

// GoogleTest wants unique names of letters, digits and underscores. The index makes them unique:
// row 3 named "a-b" becomes 3_a_b.
std::string case_name(const testing::TestParamInfo<json>& info) {
  std::string name = info.param.value("name", "case");
  for (char& ch : name)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return std::to_string(info.index) + "_" + name;
}

// The table is read while tests are being registered, before any of them runs, so an unreadable
// table is not reported as one failed case.
INSTANTIATE_TEST_SUITE_P(Table, urlpattern_cases,
                         testing::ValuesIn(load("urlpattern_cases.json").get<std::vector<json>>()),
                         case_name);

}  // namespace
