#pragma once
// The shared sign-in record and its keyring entry, a format shared with the sibling apps.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "support/expected.h"

namespace vebro::signin {

struct SigninContext;

struct SharedRecord {
  std::uint8_t v = 1;
  std::string user_id;        // 1..64 bytes of A-Z a-z 0-9 _ -
  std::string refresh_token;  // 16..4096 bytes, see has_bad_token_byte
  std::int64_t updated_at = 0;

  friend bool operator==(const SharedRecord&, const SharedRecord&) = default;
};

struct RecordLookup {
  enum class Kind { Found, Missing, StoreUnavailable };
  Kind kind = Kind::Missing;
  SharedRecord record;  // Found
  std::string error;    // StoreUnavailable: the store's text (shown to nobody)

  static RecordLookup found(SharedRecord r) { return {Kind::Found, std::move(r), {}}; }
  static RecordLookup missing() { return {Kind::Missing, {}, {}}; }
  static RecordLookup store_unavailable(std::string text) {
    return {Kind::StoreUnavailable, {}, std::move(text)};
  }
};

// (service id, account): the platform domain reversed + ".desktop.signin", and "shared".
std::pair<std::string, std::string> keyring_ids();

bool has_bad_token_byte(std::string_view text);
bool valid_user_id(std::string_view user_id);
bool valid_refresh_token(std::string_view token);

// Nothing when either field breaks its rule; otherwise v = 1 and updated_at = now.
std::optional<SharedRecord> new_shared_record(std::string_view user_id,
                                              std::string_view refresh_token);

// {"v":1,"user_id":"…","refresh_token":"…","updated_at":N}
std::string shared_record_to_json(const SharedRecord& record);

// Strict reading of an entry's text: the object or array form, then the field rules.
std::optional<SharedRecord> parse_shared_record(std::string_view text);

RecordLookup read_shared_record(const SigninContext& context);
// Leaves exactly one item for the entry, holding `json`, whoever wrote the earlier ones.
support::Status store_record_secret(const SigninContext& context, std::string_view json);
// Removes every item of the entry; none at all is fine.
support::Status delete_record_secret(const SigninContext& context);

}  // namespace vebro::signin
