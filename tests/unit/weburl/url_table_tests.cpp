// Runs the JSON case tables in tests/data/url_*.json. Every input is copied into a heap buffer
// of exactly its size, so a read past the end shows up under AddressSanitizer.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "url_parser.h"
#include "weburl/url.h"

namespace {

using nlohmann::json;

// Feeds JSON rows to the URL parser, the attribute setters, the domain conversion and the form
// encoding. The parsing test does the most: each input goes through both Url::parse and
// UrlParser::parse_general, which must agree, and each accepted URL is parsed again from its own
// href. Parsing and setter rows share expect_components, which checks just the attributes a row
// names. Rows can therefore be added to the tables without touching the code, as long as they use
// the known keys.
json load_table(const std::string& name) {
  std::ifstream in(std::string(CALVORY_TEST_DATA) + "/" + name);
  // EXPECT, since ASSERT needs a function returning void. For a missing file the parse below then
  // throws, which ends the calling test.
  EXPECT_TRUE(in.good()) << "cannot open " << name;
  return json::parse(in, nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/false);
}

// A string_view over a copy that ends exactly where the text ends.
class ExactBuffer {
 public:
  // Empty text gives an allocation of zero bytes: the pointer is not null, yet reading even one
  // byte through it is an over-read.
  explicit ExactBuffer(const std::string& text)
      : size_(text.size()), data_(std::make_unique<char[]>(text.size())) {
    if (size_ != 0) std::memcpy(data_.get(), text.data(), size_);
  }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> data_;
};

std::string component(const weburl::Url& url, const std::string& key) {
  if (key == "href") return url.href();
  if (key == "origin") return url.origin();
  if (key == "protocol") return url.protocol();
  if (key == "username") return url.username();
  if (key == "password") return url.password();
  if (key == "host") return url.host();
  if (key == "hostname") return url.hostname();
  if (key == "port") return url.port();
  if (key == "pathname") return url.pathname();
  if (key == "search") return url.search();
  if (key == "hash") return url.hash();
  // Records a failure without stopping, so the remaining keys of the row are still compared.
  ADD_FAILURE() << "unknown component " << key;
  return {};
}

void expect_components(const weburl::Url& url, const json& expected) {
  for (const auto& [key, value] : expected.items()) {
    // Parsing rows keep these control keys beside the expected attributes, and component() would
    // report them as unknown.
    if (key == "input" || key == "base" || key == "failure") continue;
    EXPECT_EQ(component(url, key), value.get<std::string>()) << key;
  }
}

// dump() quotes and escapes the text, which keeps tabs, newlines and leading spaces visible in a
// failure message.
std::string describe(const json& c) {
  std::string out = "input " + c["input"].dump();
  if (c.contains("base") && !c["base"].is_null()) out += " base " + c["base"].dump();
  return out;
}

TEST(weburl_url_table, Parsing) {
  const json table = load_table("url_parsing.json");
  int cases = 0;
  for (const json& c : table) {
    if (c.is_string()) continue;  // a group title
    ++cases;
    SCOPED_TRACE(describe(c));
    std::optional<weburl::Url> base;
    ExactBuffer input(c["input"].get<std::string>());
    // The key itself must be present, with null for no base, because operator[] on a const json
    // may not be given a missing key.
    if (!c["base"].is_null()) {
      ExactBuffer base_text(c["base"].get<std::string>());
      // The buffer ends with this block while base is used further down, so the parsed URL must
      // own its text.
      base = weburl::Url::parse(base_text.view());
      ASSERT_TRUE(base.has_value()) << "base does not parse";
    }
    auto url = weburl::Url::parse(input.view(), base ? &*base : nullptr);
    // The fast path for plain absolute URLs must build what the state machine builds.
    weburl::Url general;
    bool general_ok =
        weburl::UrlParser::parse_general(input.view(), base ? &*base : nullptr, general);
    ASSERT_EQ(general_ok, url.has_value());
    if (url) {
      // Equal hrefs alone could hide a boundary set differently between components, so the parts
      // are compared as well.
      EXPECT_EQ(general.href(), url->href());
      EXPECT_EQ(general.host(), url->host());
      EXPECT_EQ(general.pathname(), url->pathname());
      EXPECT_EQ(general.query(), url->query());
      EXPECT_EQ(general.fragment(), url->fragment());
    }
    if (c.value("failure", false)) {
      EXPECT_FALSE(url.has_value()) << "parsed as " << (url ? url->href() : "");
      continue;
    }
    ASSERT_TRUE(url.has_value());
    expect_components(*url, c);
    // The serialisation is a fixed point of the parser.
    ExactBuffer href(url->href());
    // No base is given: a serialised URL is absolute and must parse by itself.
    auto again = weburl::Url::parse(href.view());
    ASSERT_TRUE(again.has_value()) << url->href();
    EXPECT_EQ(again->href(), url->href());
  }
  // Catches a table that was emptied or cut short; group titles do not count.
  EXPECT_GT(cases, 200);
}

TEST(weburl_url_table, Setters) {
  const json table = load_table("url_setters.json");
  // The table is an object that maps an attribute name to its list of rows.
  for (const auto& [attribute, cases] : table.items()) {
    for (const json& c : cases) {
      SCOPED_TRACE(attribute + " = " + c["new_value"].dump() + " on " + c["href"].dump());
      auto url = weburl::Url::parse(c["href"].get<std::string>());
      ASSERT_TRUE(url.has_value());
      ExactBuffer value(c["new_value"].get<std::string>());
      // The interface setters; username and password first make the interface's own check.
      if (attribute == "search") {
        url->set_search(value.view());
      } else if (attribute == "hash") {
        url->set_hash(value.view());
      } else if (attribute == "username") {
        // When the check forbids the change, the setter is not called and the row expects the old
        // value.
        if (!url->cannot_have_username_password_port()) url->set_username(value.view());
      } else if (attribute == "password") {
        if (!url->cannot_have_username_password_port()) url->set_password(value.view());
      } else if (attribute == "hostname") {
        url->set_hostname(value.view());
      } else if (attribute == "host") {
        url->set_host(value.view());
      } else if (attribute == "port") {
        url->set_port(value.view());
      } else if (attribute == "protocol") {
        url->set_protocol(value.view());
      } else if (attribute == "pathname") {
        url->set_pathname(value.view());
      } else {
        ADD_FAILURE() << "unknown attribute " << attribute;
      }
      // A refused value shows up only here, as attributes that kept their old contents.
      expect_components(*url, c["expected"]);
    }
  }
}

TEST(weburl_url_table, DomainToAscii) {
  const json table = load_table("url_toascii.json");
  for (const json& c : table) {
    SCOPED_TRACE(c.dump());
    ExactBuffer input(c["input"].get<std::string>());
    auto result = weburl::domain_to_ascii(input.view(), c.value("beStrict", false));
    // A null output means that the conversion must fail. The result streamed on the next line is
    // read only if the expectation fails, which is when it holds a value.
    if (c["output"].is_null()) {
      EXPECT_FALSE(result.has_value()) << *result;
    } else {
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(*result, c["output"].get<std::string>());
    }
  }
}

TEST(weburl_url_table, FormUrlencoded) {
  const json table = load_table("url_form_urlencoded.json");
  for (const json& c : table["parse"]) {
    SCOPED_TRACE(c["input"].dump());
    ExactBuffer input(c["input"].get<std::string>());
    auto list = weburl::form_urlencoded_parse(input.view());
    // Has to stop on a mismatch, since indexing a const JSON array past its end is undefined.
    ASSERT_EQ(list.size(), c["output"].size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].first, c["output"][i][0].get<std::string>());
      EXPECT_EQ(list[i].second, c["output"][i][1].get<std::string>());
    }
  }
  for (const json& c : table["serialize"]) {
    SCOPED_TRACE(c["input"].dump());
    // A list of pairs and not a map, because form data may repeat a name and its order counts.
    std::vector<std::pair<std::string, std::string>> list;
    for (const json& pair : c["input"])
      list.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    EXPECT_EQ(weburl::form_urlencoded_serialize(list), c["output"].get<std::string>());
  }
}

}  // namespace
