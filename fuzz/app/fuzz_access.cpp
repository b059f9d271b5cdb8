// The access check on the application's real table against a brute-force reference written
// from the table's description: its 112 listed keys (whose content the unit tests check
// against the manifests), each granted to local pages and to https pages of the app host, the
// second host and any subdomain of the platform domain, shown in a window labelled main,
// vebro-battle-* or private-*. Random keys, labels and addresses must get exactly the grants
// the reference gives, and nothing outside the list is ever granted.
#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "calvory/platform_settings.h"
#include "context/access_table.h"
#include "fuzz_support.h"
#include "weburl/url.h"

namespace {

namespace platform = calvory::platform;

std::set<std::string, std::less<>> granted_keys() {
  const auto listed = calvory::context::granted_command_keys();
  std::set<std::string, std::less<>> keys(listed.begin(), listed.end());
  if (keys.size() != 112) fuzz::broken("granted key list is not 112 distinct keys");
  return keys;
}

const fw::CommandAccessTable& real_table() {
  static const fw::CommandAccessTable table = calvory::context::command_access_table();
  return table;
}

const std::array<std::string, 3>& remote_sources() {
  static const std::array<std::string, 3> sources = calvory::context::remote_origin_sources();
  return sources;
}

bool window_granted(std::string_view label) {
  return label == "main" || label.starts_with("vebro-battle-") || label.starts_with("private-");
}

// Grant numbers 0 (local) to 3 (subdomains), in table order.
std::vector<int> reference(std::string_view key, std::string_view window, bool local,
                           std::string_view address) {
  static const auto keys = granted_keys();
  if (!keys.contains(key) || !window_granted(window)) return {};
  if (local) return {0};
  auto url = weburl::Url::parse(address);
  // The rules name no port: only the scheme's own (written or not) is on the platform.
  if (!url || url->protocol() != "https:" || !url->port().empty()) return {};
  const std::string host = url->hostname();
  std::vector<int> out;
  if (host == platform::kAppHost) out.push_back(1);
  if (host == platform::kSecondHost) out.push_back(2);
  if (host.ends_with("." + std::string(platform::kDomain))) out.push_back(3);
  return out;
}

std::vector<int> grant_numbers(const std::vector<fw::CommandGrant>& grants) {
  std::vector<int> out;
  for (const auto& g : grants) {
    if (g.origin.kind == fw::OriginRule::Kind::Local) {
      out.push_back(0);
      continue;
    }
    const auto& sources = remote_sources();
    const auto at = std::find(sources.begin(), sources.end(), g.origin.source);
    if (at == sources.end()) fuzz::broken("a grant with a rule outside the table", g.origin.source);
    out.push_back(static_cast<int>(at - sources.begin()) + 1);
  }
  return out;
}

std::string describe(std::string_view key, std::string_view window, std::string_view webview,
                     bool local, std::string_view address) {
  return "key=" + std::string(key) + " window=" + std::string(window) +
         " webview=" + std::string(webview) +
         (local ? " local" : " remote=" + std::string(address));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto f = fuzz::fields(fuzz::as_text(data, size), 4);
  const std::string key(f[0]), window(f[1]), webview(f[2]), address(f[3]);
  const bool local = address.empty();
  const fw::CallOrigin origin =
      local ? fw::CallOrigin::make_local() : fw::CallOrigin::make_remote(address);

  const auto got = fw::resolve_access(real_table(), key, window, webview, origin);
  const std::vector<int> want = reference(key, window, local, address);
  // The table's grants carry no webview patterns: the window label alone decides.
  if (!got) {
    fuzz::expect(want.empty(), "a call the table grants is refused",
                 describe(key, window, webview, local, address));
    return 0;
  }
  fuzz::expect(!got->empty(), "an empty grant list instead of a refusal");
  fuzz::expect(grant_numbers(*got) == want, "grants differ from the table",
               describe(key, window, webview, local, address));
  return 0;
}
