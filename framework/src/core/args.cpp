/*
 * Settles page calls exactly at most once and turns their JSON arguments into typed C++ values.
 * The arg_* readers go through lookup_present() or lookup(), which yield an error, a null pointer
 * for "not given", or a pointer into inv.args. Each reader then checks the JSON type itself and
 * copies the value out. Failures are worded by the core helpers: describe_json() names the
 * offending value, invalid_type() adds what was expected, and invalid_args() wraps that with the
 * key and command. No reader changes the Invocation.
 */
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>

#include "core/internal.h"

namespace fw {

// Held through a shared_ptr, so Resolver copies that share it also share the single right to
// answer.
struct Resolver::State {
  std::mutex mutex;
  std::function<void(bool, Json)> settle;  // empty once used
};

Resolver::Resolver(std::function<void(bool ok, Json value)> settle)
    : state_(std::make_shared<State>()) {
  state_->settle = std::move(settle);
}

void Resolver::resolve(Json value) const {
  settle(state_, true, std::move(value));
}
void Resolver::reject(std::string error) const {
  settle(state_, false, Json(std::move(error)));
}

// The callback is taken out under the lock but called after it is released, so it may use the same
// resolver again without deadlocking. Of two racing calls, one gets the function and the other
// finds it empty and does nothing.
void Resolver::settle(const std::shared_ptr<State>& state, bool ok, Json value) {
  if (!state) return;
  std::function<void(bool, Json)> once;
  {
    std::lock_guard lock(state->mutex);
    once = std::move(state->settle);
    // A moved-from std::function has an unspecified state, so it is cleared explicitly; the next
    // call relies on it testing as empty.
    state->settle = nullptr;
  }
  if (once) once(ok, std::move(value));
}

namespace core {

// With key "path", command "open" and the number 5 where text is needed, the full error reads:
// invalid args `path` for command `open`: invalid type: integer `5`, expected a string.
std::string invalid_args(const Invocation& inv, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + inv.command +
         "`: " + std::string(reason);
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_json(value) + ", expected " + std::string(expected);
}

std::string missing_key(const Invocation& inv, std::string_view key) {
  return invalid_args(inv, key,
                      "command " + inv.command + " missing required key " + std::string(key));
}

}  // namespace core

namespace {

using core::invalid_args;
using core::invalid_type;

// The value under `key`, null included, or nullptr when absent; errors for a bytes payload.
Expected<const Json*> lookup_present(const Invocation& inv, std::string_view key) {
  // With a bytes payload there are no named arguments to search, so even an optional key fails
  // here instead of counting as absent.
  if (inv.raw_payload) {
    return support::fail(invalid_args(inv, key,
                                      "command " + inv.command + " expected a value for key " +
                                          std::string(key) +
                                          " but the IPC call used a bytes payload"));
  }
  // Arguments that are not an object hold no keys, so every key reads as absent rather than as an
  // error.
  if (!inv.args.is_object()) return static_cast<const Json*>(nullptr);
  auto it = inv.args.find(std::string(key));
  if (it == inv.args.end()) return static_cast<const Json*>(nullptr);
  // Points into inv.args, so it must not be used after the invocation is gone or its arguments are
  // changed.
  return &*it;
}

// The same for optional keys, where null counts as not given.
Expected<const Json*> lookup(const Invocation& inv, std::string_view key) {
  auto v = lookup_present(inv, key);
  // The three tests run in this order because each depends on the one before: no error, then a
  // non-null pointer, then the JSON null check.
  if (v && *v && (*v)->is_null()) return static_cast<const Json*>(nullptr);
  return v;
}

}  // namespace

Expected<std::optional<std::string>> arg_opt_string(const Invocation& inv, std::string_view key) {
  auto v = lookup(inv, key);
  if (!v) return support::fail(v.error());
  if (!*v) return std::optional<std::string>{};
  if (!(*v)->is_string())
    return support::fail(invalid_args(inv, key, invalid_type(**v, "a string")));
  return std::optional<std::string>((*v)->get<std::string>());
}

Expected<std::string> arg_string(const Invocation& inv, std::string_view key) {
  // Uses lookup_present() rather than lookup(), which would fold null into "absent" and give the
  // missing-key text instead.
  auto v = lookup_present(inv, key);
  if (!v) return support::fail(v.error());
  if (!*v) return support::fail(core::missing_key(inv, key));
  // A required key given as null is a value of the wrong type, not a missing key.
  if (!(*v)->is_string())
    return support::fail(invalid_args(inv, key, invalid_type(**v, "a string")));
  return (*v)->get<std::string>();
}

Expected<std::optional<double>> arg_opt_f64(const Invocation& inv, std::string_view key) {
  auto v = lookup(inv, key);
  if (!v) return support::fail(v.error());
  if (!*v) return std::optional<double>{};
  // Integers pass as well: is_number() covers signed, unsigned and floating values, so 5 is read
  // as 5.0.
  if (!(*v)->is_number()) return support::fail(invalid_args(inv, key, invalid_type(**v, "f64")));
  return std::optional<double>((*v)->get<double>());
}

Expected<std::optional<float>> arg_opt_f32(const Invocation& inv, std::string_view key) {
  auto v = lookup(inv, key);
  if (!v) return support::fail(v.error());
  if (!*v) return std::optional<float>{};
  if (!(*v)->is_number()) return support::fail(invalid_args(inv, key, invalid_type(**v, "f32")));
  // Read as a double and then narrowed, so 0.1 becomes the nearest float and loses digits.
  return std::optional<float>(static_cast<float>((*v)->get<double>()));
}

Expected<std::optional<std::uint64_t>> arg_opt_u64(const Invocation& inv, std::string_view key) {
  auto v = lookup(inv, key);
  if (!v) return support::fail(v.error());
  if (!*v) return std::optional<std::uint64_t>{};
  const Json& j = **v;
  // Must be tested first, since is_number_integer() is also true for unsigned values. A float such
  // as 5.0 passes neither test and is reported as the wrong type, even though it is whole.
  if (j.is_number_unsigned()) return std::optional<std::uint64_t>(j.get<std::uint64_t>());
  if (j.is_number_integer()) {
    // A negative integer is the right type with a value out of range.
    return support::fail(
        invalid_args(inv, key, "invalid value: " + core::describe_json(j) + ", expected u64"));
  }
  return support::fail(invalid_args(inv, key, invalid_type(j, "u64")));
}

// Looks up no argument; "window" only fills the key's place in the error text.
Expected<Window> arg_window(const Invocation& inv) {
  if (!inv.window) {
    return support::fail(
        invalid_args(inv, "window", "the calling webview is not the webview of a window"));
  }
  return *inv.window;
}

namespace core {

std::string debug_quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  // Iterates as unsigned char so that bytes from 0x80 up don't compare as negative and fall under
  // the control-character test; UTF-8 sequences are copied through unchanged.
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
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0xf];
          out += '}';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

namespace {
std::string float_text(double d) {
  // NaN and the infinities are handled first because the ".0" added below would otherwise end up
  // on their names.
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  // Fixed notation writes out every place, so the largest doubles need over 300 digits and the
  // smallest over 300 decimals; 400 characters hold both.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  std::string s = ec == std::errc() ? std::string(buf, end) : std::to_string(d);
  // Keeps a whole float distinguishable from an integer: 5.0 is formatted as "5" and becomes
  // "5.0".
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}
}  // namespace

std::string describe_json(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + debug_quote(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      return "unit value";
  }
  // Reached only by a type value outside the enumerators handled above; it gives the function a
  // result on every path.
  return "unit value";
}

}  // namespace core
}  // namespace fw
