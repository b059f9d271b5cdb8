// A page message as the framework receives it: invoke key, command key, calling label, page
// address and arguments (JSON text; anything else arrives as a bytes payload). Every message
// with the right key is answered exactly once, with what a reference of the routing rules
// says; a message without it is never answered. The argument readers must accept exactly the
// JSON types they name and word every refusal as the page sees it. Z85 keys round-trip.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/internal.h"
#include "fuzz_support.h"

namespace {

using fw::Json;

const std::string& invoke_key() {
  static const std::string key = fw::core::make_invoke_key();
  return key;
}

std::shared_ptr<const fw::CommandAccessTable> small_table() {
  static const auto table = [] {
    auto t = std::make_shared<fw::CommandAccessTable>();
    fw::CommandGrant grant;
    grant.origin = fw::OriginRule::local();
    grant.windows.push_back(*fw::GlobPattern::compile("main"));
    grant.windows.push_back(*fw::GlobPattern::compile("win-*"));
    for (const char* key : {"plugin:t|a", "plugin:t|b", "plugin:u|x"}) t->allowed[key] = {grant};
    t->app_manifest_present = false;  // application commands pass unchecked
    return std::shared_ptr<const fw::CommandAccessTable>(std::move(t));
  }();
  return table;
}

std::string prefix(std::string_view key, std::string_view command) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
}

// Readers of one key, against the rules they document.
void check_readers(const fw::Invocation& inv) {
  const bool object = !inv.raw_payload && inv.args.is_object();
  for (const char* key : {"text", "rate", "total", "k"}) {
    const Json* v = nullptr;  // null counts as not given for the optional readers
    bool present = false;
    if (object) {
      auto it = inv.args.find(key);
      present = it != inv.args.end();
      if (present && !it->is_null()) v = &*it;
    }
    const std::string pre = prefix(key, inv.command);
    auto refused = [&](const std::string& error, const char* reader) {
      fuzz::expect(error.starts_with(pre), reader, error);
      if (inv.raw_payload)
        fuzz::expect(error.ends_with("but the IPC call used a bytes payload"), reader, error);
    };

    const auto s = fw::arg_string(inv, key);
    fuzz::expect(bool(s) == (v && v->is_string()), "arg_string accepts the wrong values");
    if (s) fuzz::expect(*s == v->get<std::string>(), "arg_string changes the text");
    if (!s) {
      refused(s.error(), "arg_string refusal wording");
      if (!inv.raw_payload && !present)
        fuzz::expect(s.error() == pre + "command " + inv.command + " missing required key " + key,
                     "missing key wording", s.error());
    }

    const auto os = fw::arg_opt_string(inv, key);
    fuzz::expect(bool(os) == (!inv.raw_payload && (!v || v->is_string())),
                 "arg_opt_string accepts the wrong values");
    if (os) fuzz::expect(os->has_value() == bool(v), "arg_opt_string invents a value");
    if (!os) refused(os.error(), "arg_opt_string refusal wording");

    const auto f = fw::arg_opt_f64(inv, key);
    fuzz::expect(bool(f) == (!inv.raw_payload && (!v || v->is_number())),
                 "arg_opt_f64 accepts the wrong values");
    if (f && *f)
      fuzz::expect(**f == v->get<double>() || **f != **f, "arg_opt_f64 changes the value");
    if (!f) refused(f.error(), "arg_opt_f64 refusal wording");

    const auto f32 = fw::arg_opt_f32(inv, key);
    fuzz::expect(bool(f32) == bool(f), "arg_opt_f32 and arg_opt_f64 disagree");

    const auto u = fw::arg_opt_u64(inv, key);
    fuzz::expect(bool(u) == (!inv.raw_payload && (!v || v->is_number_unsigned())),
                 "arg_opt_u64 accepts the wrong values");
    if (u && *u) fuzz::expect(**u == v->get<std::uint64_t>(), "arg_opt_u64 changes the value");
    if (!u) refused(u.error(), "arg_opt_u64 refusal wording");
  }
  const auto w = fw::arg_window(inv);
  fuzz::expect(!w, "a window where the caller has none");
  fuzz::expect(w.error().starts_with(prefix("window", inv.command)), "arg_window wording",
               w.error());
}

void check_z85(std::string_view text) {
  if (auto bytes = fw::core::z85_decode(text)) {
    fuzz::expect(fw::core::z85_encode(*bytes) == text, "z85 text does not round-trip",
                 std::string(text));
  }
  std::vector<std::uint8_t> raw(text.begin(), text.end());
  raw.resize(raw.size() / 4 * 4);
  auto again = fw::core::z85_decode(fw::core::z85_encode(raw));
  fuzz::expect(again && *again == raw, "z85 bytes do not round-trip");
}

// The reply as text for a report; page texts need not be UTF-8.
std::string shown(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

struct Expected {
  bool answered = true;
  bool ok = false;
  std::string error;
};

// What the routing rules say about a message, from the message alone.
Expected expected_reply(std::string_view key_given, const std::string& command,
                        std::string_view label, bool local) {
  if (key_given != invoke_key()) return {false, false, {}};
  if (command.starts_with("plugin:")) {
    const std::string rest = command.substr(7);
    const auto bar = rest.find('|');
    const std::string group = rest.substr(0, bar);
    const std::string name = bar == std::string::npos ? "" : rest.substr(bar + 1);
    const bool channel = command == "plugin:__fw_channel__|fetch";
    const bool granted =
        (command == "plugin:t|a" || command == "plugin:t|b" || command == "plugin:u|x") && local &&
        (label == "main" || label.starts_with("win-"));
    if (!channel && !granted) return {true, false, "Command " + command + " not allowed by ACL"};
    if (group != "t") return {true, false, "plugin " + group + " not found"};
    if (name == "a") return {true, true, {}};
    return {true, false, "Command " + name + " not found"};
  }
  if (command == "h") return {true, true, {}};
  return {true, false, "Command " + command + " not found"};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto f = fuzz::fields(fuzz::as_text(data, size), 5);
  // An empty key field stands for the right key, so that most messages get past the check.
  const std::string key = f[0].empty() ? invoke_key() : std::string(f[0]);
  const std::string command(f[1]);
  const std::string label(f[2]);
  const bool local = f[3].empty();
  check_z85(f[0]);

  fw::Invocation inv;
  inv.command = command;
  Json args = Json::parse(f[4], nullptr, false);
  if (args.is_discarded()) {
    inv.raw_payload = true;
    inv.args = Json::binary(std::vector<std::uint8_t>(f[4].begin(), f[4].end()));
  } else {
    inv.args = std::move(args);
  }

  int settled = 0;
  bool ok = false;
  Json reply;
  inv.resolver = fw::Resolver([&](bool good, Json value) {
    ++settled;
    ok = good;
    reply = std::move(value);
  });

  fw::core::Dispatcher dispatcher(invoke_key(), small_table(), [](fw::Invocation& call) {
    if (call.command != "h") return false;
    check_readers(call);
    call.resolver.resolve(nullptr);
    call.resolver.resolve(true);  // a second answer is dropped
    return true;
  });
  dispatcher.add_group("t", [](const std::string& name, fw::Invocation& call) {
    if (name != "a") return false;
    call.resolver.resolve(nullptr);
    return true;
  });

  const fw::CallOrigin origin =
      local ? fw::CallOrigin::make_local() : fw::CallOrigin::make_remote(std::string(f[3]));
  const bool taken = dispatcher.dispatch(key, std::move(inv), label, label, origin);

  const Expected want = expected_reply(key, command, label, local);
  fuzz::expect(taken == want.answered, "dispatch and reference disagree on the key check");
  fuzz::expect(settled == (want.answered ? 1 : 0), "message not answered exactly once");
  if (want.answered) {
    fuzz::expect(ok == want.ok, "reply kind differs from the reference", shown(reply));
    if (!want.ok)
      fuzz::expect(reply.is_string() && reply.get<std::string>() == want.error,
                   "error text differs from the reference", shown(reply));
  }
  return 0;
}
