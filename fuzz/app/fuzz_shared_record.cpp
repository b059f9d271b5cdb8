// The reader of the shared record, checked against a reference built on a general JSON
// parser: whenever that parser reads the text, both must agree on whether it is a record and
// on its fields. A record read is always valid, and its JSON form reads back as itself.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "vebro/signin/record.h"

namespace {

using nlohmann::json;
using vebro::signin::SharedRecord;

bool user_id_ok(const std::string& s);
bool token_ok(const std::string& s);

std::optional<std::int64_t> as_integer(const json& j, std::int64_t min, std::int64_t max) {
  if (j.is_number_unsigned()) {
    const auto u = j.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(max)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (j.is_number_integer()) {
    const auto i = j.get<std::int64_t>();
    if (i < min || i > max) return std::nullopt;
    return i;
  }
  return std::nullopt;
}

struct Reference {
  bool decided = false;  // false: the general parser could not read the text
  std::optional<SharedRecord> record;
};

Reference reference(std::string_view text) {
  Reference out;
  // A byte-order mark is not JSON white space, and a NUL byte is never valid; the general
  // parser skips the one and takes the other for the end of the input.
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) {
    out.decided = true;
    return out;
  }
  std::multiset<std::string> top_keys;
  int max_depth = 0;
  json j = json::parse(
      text,
      [&](int depth, json::parse_event_t event, json& parsed) {
        max_depth = std::max(max_depth, depth);
        if (event == json::parse_event_t::key && depth == 1)
          top_keys.insert(parsed.get<std::string>());
        return true;
      },
      false);
  // Our reader refuses very deep values; the general parser does not.
  if (j.is_discarded() || max_depth > 100) return out;
  out.decided = true;

  std::optional<std::int64_t> v, updated_at = 0;
  const json *user, *token;
  if (j.is_object()) {
    for (const char* known : {"v", "user_id", "refresh_token", "updated_at"})
      if (top_keys.count(known) > 1) return out;
    if (!j.contains("v") || !j.contains("user_id") || !j.contains("refresh_token")) return out;
    v = as_integer(j["v"], 0, 255);
    user = &j["user_id"];
    token = &j["refresh_token"];
    if (j.contains("updated_at")) {
      updated_at = as_integer(j["updated_at"], std::numeric_limits<std::int64_t>::min(),
                              std::numeric_limits<std::int64_t>::max());
    }
  } else if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    v = as_integer(j[0], 0, 255);
    user = &j[1];
    token = &j[2];
    if (j.size() == 4)
      updated_at = as_integer(j[3], std::numeric_limits<std::int64_t>::min(),
                              std::numeric_limits<std::int64_t>::max());
  } else {
    return out;
  }
  if (!v || !updated_at || !user->is_string() || !token->is_string()) return out;
  SharedRecord r;
  r.v = static_cast<std::uint8_t>(*v);
  r.user_id = user->get<std::string>();
  r.refresh_token = token->get<std::string>();
  r.updated_at = *updated_at;
  if (r.v != 1 || !user_id_ok(r.user_id) || !token_ok(r.refresh_token)) return out;
  out.record = std::move(r);
  return out;
}

// The field rules, written out again.
bool user_id_ok(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  for (unsigned char c : s)
    if (!std::isalnum(c) && c != '_' && c != '-') return false;
  return true;
}
bool token_ok(const std::string& s) {
  if (s.size() < 16 || s.size() > 4096) return false;
  for (unsigned char c : s)
    if (!std::isalnum(c) &&
        std::string_view("+-./=_~").find(static_cast<char>(c)) == std::string_view::npos)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(fuzz::as_text(data, size));
  const auto record = vebro::signin::parse_shared_record(text);
  if (record) {
    fuzz::expect(record->v == 1, "record read with v other than 1");
    fuzz::expect(user_id_ok(record->user_id), "record read with a bad user_id", record->user_id);
    fuzz::expect(token_ok(record->refresh_token), "record read with a bad refresh_token");
    const std::string again = vebro::signin::shared_record_to_json(*record);
    const auto reread = vebro::signin::parse_shared_record(again);
    fuzz::expect(reread && *reread == *record, "written record does not read back", again);
  }
  const Reference ref = reference(text);
  if (ref.decided) {
    fuzz::expect(ref.record.has_value() == record.has_value(),
                 record ? "reader accepts what the reference refuses"
                        : "reader refuses what the reference accepts",
                 text);
    if (record)
      fuzz::expect(*ref.record == *record, "reader and reference disagree on fields", text);
  }
  return 0;
}
