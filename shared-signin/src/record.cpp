/*
 * Builds, checks and writes the shared sign-in record, and derives the two names of its keyring
 * entry. new_shared_record accepts only values that pass the validators here, and
 * parse_shared_record applies the same validators when a record is read back. The JSON writer does
 * no checks of its own and relies on text that is valid UTF-8.
 */
#include "vebro/signin/record.h"

#include <cstdio>

#include "calvory/platform_settings.h"
#include "vebro/signin/device.h"

namespace vebro::signin {

std::pair<std::string, std::string> keyring_ids() {
  // "vebro.io" -> "io.vebro"
  std::string_view domain = calvory::platform::kDomain;
  std::string reversed;
  // Takes labels from the right end. For "vebro.io" it appends "io", cuts the domain to "vebro",
  // appends that and stops, so the first id is "io.vebro.desktop.signin".
  while (!domain.empty()) {
    auto dot = domain.rfind('.');
    std::string_view label = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
    if (!reversed.empty()) reversed += '.';
    reversed += label;
    domain = dot == std::string_view::npos ? std::string_view{} : domain.substr(0, dot);
  }
  return {reversed + ".desktop.signin", "shared"};
}

// Empty text has no bad byte and gives false; valid_refresh_token rejects it by its length.
bool has_bad_token_byte(std::string_view text) {
  for (unsigned char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '-' || c == '.' || c == '/' || c == '=' || c == '_' || c == '~';
    if (!ok) return true;
  }
  return false;
}

bool valid_user_id(std::string_view user_id) {
  if (user_id.empty() || user_id.size() > 64) return false;
  for (unsigned char c : user_id) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool valid_refresh_token(std::string_view token) {
  return token.size() >= 16 && token.size() <= 4096 && !has_bad_token_byte(token);
}

std::optional<SharedRecord> new_shared_record(std::string_view user_id,
                                              std::string_view refresh_token) {
  if (!valid_user_id(user_id) || !valid_refresh_token(refresh_token)) return std::nullopt;
  // The version must stay equal to the one parse_shared_record accepts, or new records could not
  // be read back.
  return SharedRecord{1, std::string(user_id), std::string(refresh_token), now_millis()};
}

namespace {
void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}
}  // namespace

std::string shared_record_to_json(const SharedRecord& record) {
  std::string out = "{\"v\":" + std::to_string(record.v) + ",\"user_id\":";
  append_json_string(out, record.user_id);
  out += ",\"refresh_token\":";
  append_json_string(out, record.refresh_token);
  out += ",\"updated_at\":" + std::to_string(record.updated_at) + "}";
  return out;
}

}  // namespace vebro::signin
