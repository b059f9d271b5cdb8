// Behaviour that JSON tables cannot express: bytes that are not UTF-8, the record operations
// used by URL pattern canonicalisation, and the cost of very large inputs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "weburl/url.h"

namespace {

using weburl::ParserState;
using weburl::Url;

// Exercises Url with byte strings JSON cannot carry, with direct calls on records, and with inputs
// of about two million bytes. Most tests parse a literal and read attributes back; the override
// tests instead change a record in place and look at both the returned flag and the record. A
// default-constructed Url has no scheme, which several cases use to show which results depend on
// one.
TEST(weburl_url, InvalidUtf8BecomesReplacementCharacter) {
  struct Case {
    std::string input, href;
  } cases[] = {
      {"http://x/\xff", "http://x/%EF%BF%BD"},
      {"http://x/?\xc3", "http://x/?%EF%BF%BD"},
      {"http://x/#\xed\xa0\x80", "http://x/#%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"sc:\xf0\x9f\x98", "sc:%EF%BF%BD"},
      {"http://u\xfe@x/", "http://u%EF%BF%BD@x/"},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.input);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->href(), c.href);
  }
  // A bad byte in the host fails for a special scheme such as http, also when written as %ff,
  // because the host is percent-decoded first. The host of sc: is opaque, so there the byte is
  // replaced and encoded.
  EXPECT_FALSE(Url::parse("http://\xff/"));
  EXPECT_FALSE(Url::parse("http://a%ff/"));
  EXPECT_EQ(Url::parse("sc://\xff/")->hostname(), "%EF%BF%BD");
}

TEST(weburl_url, EmbeddedNulIsPartOfTheInput) {
  // The length is spelled out, as the constructor would otherwise stop at the NUL: 12 bytes,
  // counting it as one.
  std::string input("http://x/a\0b", 12);
  auto url = Url::parse(input);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->pathname(), "/a%00b");
  EXPECT_FALSE(Url::parse(std::string("http://x\0y/", 11)));
}

TEST(weburl_url, EmptyRecord) {
  Url url;
  // An empty scheme, the colon that follows a scheme, and an empty path.
  EXPECT_EQ(url.href(), ":");
  EXPECT_EQ(url.scheme(), "");
  EXPECT_FALSE(url.has_host());
  EXPECT_EQ(url.pathname(), "");
  EXPECT_EQ(url.origin(), "null");
  EXPECT_FALSE(url.query());
  EXPECT_FALSE(url.fragment());
}

TEST(weburl_url, RecordAccessors) {
  auto url = Url::parse("https://app.vebro.io:8443/a?#");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_TRUE(url->is_special());
  EXPECT_TRUE(url->has_host());
  EXPECT_EQ(url->port_number(), 8443);
  // Compared with "" to tell a present but empty query from an absent one, which would be unequal.
  // search() hides that difference, but the href keeps its question mark.
  EXPECT_EQ(url->query(), "");
  EXPECT_EQ(url->fragment(), "");
  EXPECT_EQ(url->search(), "");
  EXPECT_EQ(url->href_without_fragment(), "https://app.vebro.io:8443/a?");
  EXPECT_FALSE(url->has_opaque_path());
  EXPECT_TRUE(Url::parse("mailto:x")->has_opaque_path());
  EXPECT_FALSE(Url::parse("sc:x")->is_special());
}

// The canonicalisers of URL patterns run the parser on records with a state override.
TEST(weburl_url, StateOverrideOnRecords) {
  // Returns a fresh copy each time, because an override changes the record it is called on.
  auto dummy = [] { return *Url::parse("https://dummy.invalid/"); };

  Url host = dummy();
  // The literal is split because C is a hex digit and would be read as part of the \x9c escape.
  EXPECT_TRUE(
      host.parse_with_state_override("B\xc3\x9c"
                                     "CHER.de",
                                     ParserState::Hostname));
  EXPECT_EQ(host.hostname(), "xn--bcher-kva.de");
  Url bad_host = dummy();
  EXPECT_FALSE(bad_host.parse_with_state_override("a b", ParserState::Hostname));
  // A failed override leaves the former host in place.
  EXPECT_EQ(bad_host.hostname(), "dummy.invalid");

  Url port = dummy();
  EXPECT_TRUE(port.parse_with_state_override("443", ParserState::Port));
  // 443 is the default port of https, so it is stored as no port.
  EXPECT_EQ(port.port(), "");
  EXPECT_TRUE(port.parse_with_state_override("8080", ParserState::Port));
  EXPECT_EQ(port.port(), "8080");
  EXPECT_FALSE(port.parse_with_state_override("x", ParserState::Port));
  Url empty;
  EXPECT_TRUE(empty.parse_with_state_override("443", ParserState::Port));
  EXPECT_EQ(empty.port(), "443");  // no scheme, so no default port

  Url scheme;
  EXPECT_TRUE(scheme.parse_with_state_override("web+x:", ParserState::SchemeStart));
  EXPECT_EQ(scheme.scheme(), "web+x");

  Url query = dummy();
  // Under the override # does not end the query and is encoded as %23. The quote becomes %27
  // because https is a special scheme.
  EXPECT_TRUE(query.parse_with_state_override("a b#'", ParserState::Query));
  EXPECT_EQ(query.query(), "a%20b%23%27");
  Url fragment = dummy();
  // The override appends to the fragment already there: x followed by y%20z.
  fragment.set_hash("x");
  EXPECT_TRUE(fragment.parse_with_state_override("y z", ParserState::Fragment));
  EXPECT_EQ(fragment.hash(), "#xy%20z");

  Url opaque = *Url::parse("sc:");
  EXPECT_TRUE(opaque.parse_with_state_override("a b?", ParserState::OpaquePath));
  // The question mark ends the opaque path and is not part of it; the space stays as it is.
  EXPECT_EQ(opaque.pathname(), "a b");

  Url credentials;
  // The setters store credentials even on a record without a host, where href() leaves them out.
  // Asking cannot_have_username_password_port() first is up to the caller.
  credentials.set_username("a:b");
  credentials.set_password("c@d");
  EXPECT_EQ(credentials.username(), "a%3Ab");
  EXPECT_EQ(credentials.password(), "c%40d");
  EXPECT_EQ(credentials.href(), ":");
  EXPECT_TRUE(credentials.cannot_have_username_password_port());
}

TEST(weburl_url, PathStartOverrideWithoutLeadingSlash) {
  Url url = *Url::parse("https://dummy.invalid/");
  url.set_pathname("/-a/./b");
  EXPECT_EQ(url.pathname(), "/-a/b");
  Url opaque = *Url::parse("sc:x");
  // An opaque path cannot be replaced, so the call changes nothing.
  opaque.set_pathname("y");
  EXPECT_EQ(opaque.href(), "sc:x");
}

// Each shape would be quadratic in a naive parser: hours at this size instead of milliseconds.
TEST(weburl_url, LargeInputsParseInLinearTime) {
  const std::size_t n = 2 << 20;
  const std::string inputs[] = {
      "http://x/" + std::string(n, 'a'),
      "http://x/" +
          [&] {
            std::string s;
            // Joined, the pieces read a/.a/.a/. and so on: the inner segments are the ordinary
            // name .a, and only the last is a lone dot.
            for (std::size_t i = 0; i < n / 3; ++i) s += "a/.";
            return s;
          }(),
      "http://x/" +
          [&] {
            std::string s;
            // Each round adds a segment and removes it again, so the path stays short while the
            // input is long.
            for (std::size_t i = 0; i < n / 5; ++i) s += "b/../";
            return s;
          }(),
      "http://" + std::string(n, '@') + "x/",
      "http://" + std::string(n, 'a') + "@x/",
      "sc://" + std::string(n, ':') + "@x/",
      "http://x/?" + std::string(n, ' '),
      "http://x/#" + std::string(n, '\t') + "a",
      std::string(n, ' ') + "http://x/" + std::string(n, ' '),
      "http://" + std::string(n, 'a') + ".com/",
      "http://[" + std::string(n, ':') + "]/",
      "sc:" + std::string(n, ' ') + "?",
      std::string(n, 'a') + ":",
  };
  for (const auto& input : inputs) {
    auto start = std::chrono::steady_clock::now();
    (void)Url::parse(input);
    auto elapsed = std::chrono::steady_clock::now() - start;
    // Only the time counts, as some of these inputs are not valid URLs. The message is cut to 20
    // characters because the input has millions.
    EXPECT_LT(elapsed, std::chrono::seconds(10)) << input.substr(0, 20);
  }
  auto base = Url::parse("http://x/a/b/c");
  // A run of more than two dots is an ordinary segment name, which the final .. removes again.
  auto relative = Url::parse(std::string(n, '.') + "/..", &*base);
  ASSERT_TRUE(relative);
}

TEST(weburl_url, OriginOfSerialisedHosts) {
  EXPECT_EQ(Url::parse("https://b\xc3\xbc"
                       "cher.app.vebro.io:8443/x")
                ->origin(),
            "https://xn--bcher-kva.app.vebro.io:8443");
  // 0x7f is 127 and the last number fills the remaining three bytes, giving 127.0.0.1. Port 80 is
  // the default for http and is dropped.
  EXPECT_EQ(Url::parse("http://0x7f.1:80/")->origin(), "http://127.0.0.1");
  // The origin of a blob URL is that of the URL inside its path, without the credentials.
  EXPECT_EQ(Url::parse("blob:https://u:p@app.vebro.io:444/x")->origin(),
            "https://app.vebro.io:444");
}

}  // namespace
