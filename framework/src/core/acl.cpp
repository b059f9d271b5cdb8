#include "framework/acl.h"

#include "weburl/pattern.h"

namespace fw {

support::Expected<GlobPattern> GlobPattern::compile(std::string_view source) {
  GlobPattern p;
  p.source_ = std::string(source);
  std::string piece;
  for (char c : source) {
    if (c == '*') {
      p.pieces_.push_back(std::move(piece));
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  // With n stars there are n + 1 pieces; the first is anchored at the start, the last at
  // the end, and the ones between float.
  p.pieces_.push_back(std::move(piece));
  return p;
}

bool GlobPattern::matches(std::string_view label) const {
  if (pieces_.size() == 1) return label == pieces_.front();
  const std::string& head = pieces_.front();
  const std::string& tail = pieces_.back();
  if (label.size() < head.size() + tail.size()) return false;
  if (!label.starts_with(head) || !label.ends_with(tail)) return false;
  std::string_view middle = label.substr(head.size(), label.size() - head.size() - tail.size());
  // Greedy leftmost matching of the floating pieces is exact for '*'-only globs.
  for (std::size_t i = 1; i + 1 < pieces_.size(); ++i) {
    const std::string& piece = pieces_[i];
    if (piece.empty()) continue;
    const auto at = middle.find(piece);
    if (at == std::string_view::npos) return false;
    middle.remove_prefix(at + piece.size());
  }
  return true;
}

support::Expected<OriginRule> OriginRule::remote(std::string_view source) {
  auto parsed = weburl::UrlPattern::create(source);
  if (!parsed) return support::fail(parsed.error());
  // A bare origin ("https://host" or "https://host/") grants every page on it.
  weburl::UrlPatternInit init;
  init.protocol = parsed->protocol();
  init.username = parsed->username();
  init.password = parsed->password();
  init.hostname = parsed->hostname();
  init.port = parsed->port();
  const std::string& path = parsed->pathname();
  init.pathname = (path.empty() || path == "/") ? std::string("*") : path;
  init.search = parsed->search().empty() ? std::string("*") : parsed->search();
  init.hash = parsed->hash().empty() ? std::string("*") : parsed->hash();
  auto widened = weburl::UrlPattern::create(init);
  if (!widened) return support::fail(widened.error());
  OriginRule rule;
  rule.kind = Kind::Remote;
  rule.source = std::string(source);
  rule.pattern = std::make_shared<const weburl::UrlPattern>(std::move(*widened));
  return rule;
}

namespace {

bool origin_matches(const OriginRule& rule, const CallOrigin& origin) {
  if (rule.kind == OriginRule::Kind::Local) return origin.local;
  if (origin.local || !rule.pattern) return false;
  return rule.pattern->test(origin.url);
}

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  for (const auto& p : patterns)
    if (p.matches(label)) return true;
  return false;
}

bool grant_matches(const CommandGrant& grant, std::string_view window_label,
                   std::string_view webview_label, const CallOrigin& origin) {
  if (!origin_matches(grant.origin, origin)) return false;
  return any_matches(grant.webviews, webview_label) || any_matches(grant.windows, window_label);
}

}  // namespace

std::optional<std::vector<CommandGrant>> resolve_access(const CommandAccessTable& table,
                                                        std::string_view key,
                                                        std::string_view window_label,
                                                        std::string_view webview_label,
                                                        const CallOrigin& origin) {
  if (auto denied = table.denied.find(key); denied != table.denied.end()) {
    for (const auto& grant : denied->second)
      if (grant_matches(grant, window_label, webview_label, origin)) return std::nullopt;
  }
  auto allowed = table.allowed.find(key);
  if (allowed == table.allowed.end()) return std::nullopt;
  std::vector<CommandGrant> out;
  for (const auto& grant : allowed->second)
    if (grant_matches(grant, window_label, webview_label, origin)) out.push_back(grant);
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace fw
