#include "common/own_page.h"

#include "common/start_address.h"
#include "weburl/url.h"

namespace calvory {

bool is_own_page_address(std::string_view label, std::optional<std::string_view> current_url) {
  const auto builtin = weburl::Url::parse(builtin_start_address());
  if (!current_url) return false;
  const auto current = weburl::Url::parse(*current_url);
  if (!current || !builtin) return false;
  if (current->scheme() != "https") return false;
  if (current->has_host() != builtin->has_host()) return false;
  if (current->has_host() && current->hostname() != builtin->hostname()) return false;
  return label == "main";
}

bool is_own_page(const fw::Window& window) {
  const auto current = window.current_url();
  if (!current) return false;
  return is_own_page_address(window.label(), std::string_view(*current));
}

}  // namespace calvory
