// The ticket hand-off address.
#include <gtest/gtest.h>

#include "calvory/platform_settings.h"
#include "vebro/signin/url.h"

namespace {
using namespace vebro::signin;

// The text is trimmed, read from after the first "://" and cut at the first slash, ? or #. Leading
// slashes shrink to one, and a missing slash is added, as in "?a=1" giving "/?a=1". Two leading
// slashes would make a browser read what follows as a host.
TEST(SigninHandoff, NextPathTable) {
  const std::string host(calvory::platform::kAppHost);
  const std::pair<std::string, std::string> cases[] = {
      {"https://" + host + "/app/calvory?standalone=1&sv=1.0.0.2",
       "/app/calvory?standalone=1&sv=1.0.0.2"},
      {"https://" + host, "/"},
      {"https://" + host + "?a=1", "/?a=1"},
      {"https://" + host + "#top", "/#top"},
      {"https://" + host + "//x//y", "/x//y"},
      {"https://" + host + "////x", "/x"},
      {"  https://" + host + "/p?q#f \n", "/p?q#f"},
      {"https://" + host + "/a?next=https://b/c", "/a?next=https://b/c"},
      {host + "/p", "/p"},  // no "://": the search runs over the whole text
      {"?only", "/?only"},
      {"plain", "/"},
      {"", "/"},
      {"//", "/"},
  };
  for (const auto& [address, next] : cases) {
    SCOPED_TRACE(address);
    EXPECT_EQ(next_path_of(address), next);
  }
}

TEST(SigninHandoff, PercentEncodeTable) {
  // Encoding goes byte by byte with capital hex digits, so a two-byte character gives two groups.
  // The explicit length 3 is needed because that text begins with a zero byte.
  const std::pair<std::string, std::string> cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"a+b/c=", "a%2Bb%2Fc%3D"},
      {"/?=& #%", "%2F%3F%3D%26%20%23%25"},
      {"\xC3\xA9\xE2\x82\xAC", "%C3%A9%E2%82%AC"},
      {std::string("\0\x7f\xff", 3), "%00%7F%FF"},
      {"", ""},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(percent_encode_component(text), encoded);
}

TEST(SigninHandoff, HandoffAddress) {
  const std::string host(calvory::platform::kAppHost);
  const std::string next = next_path_of("https://" + host + "/app/calvory?standalone=1&sv=1.0.0.2");
  // Left raw, the & inside next would end the parameter early, and a + in the ticket could be read
  // as a space.
  EXPECT_EQ(session_handoff_url("tk+/=", next),
            "https://" + host +
                "/api/sso/"
                "session?ticket=tk%2B%2F%3D&next=%2Fapp%2Fcalvory%3Fstandalone%3D1%26sv%3D1.0.0.2");
}

}  // namespace
