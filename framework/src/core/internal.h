#pragma once
// Pure pieces of the framework shared by its GTK layer and its tests.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "framework/acl.h"
#include "framework/app.h"

namespace fw::core {

// ---- Invoke key ----

// Z85 (ZeroMQ RFC 32) of bytes whose count is a multiple of 4.
std::string z85_encode(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text);
// 16 bytes from getrandom() as 20 characters of Z85; a failing random source is fatal.
std::string make_invoke_key();
// Comparison whose time does not depend on where the texts differ.
bool invoke_key_matches(std::string_view expected, std::string_view given);
// The page API script with its key placeholder filled in.
std::string page_api_script_with_key(std::string_view key);
inline constexpr std::string_view kInvokeKeyPlaceholder = "__FW_INVOKE_KEY__";

// ---- Routing ----

inline constexpr std::string_view kPluginPrefix = "plugin:";
// Channel data is fetched without a grant: the page only reads what the host sent it.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__fw_channel__|fetch";
inline constexpr std::string_view kChannelGroup = "__fw_channel__";

struct PluginRoute {
  std::string group;
  std::string command;
};
// "plugin:{group}|{command}" split at the first '|'; nullopt for non-plugin keys.
std::optional<PluginRoute> plugin_route(std::string_view key);

std::string not_allowed_text(std::string_view key);
std::string plugin_not_found_text(std::string_view group);
std::string command_not_found_text(std::string_view command);

// A framework command group: returns whether it handles `command`.
using GroupHandler = std::function<bool(const std::string& command, Invocation& inv)>;

// What every page message goes through on the main thread: the key check, the access
// check and the routing to a group or to the application's handler.
class Dispatcher {
 public:
  Dispatcher(std::string invoke_key, std::shared_ptr<const CommandAccessTable> table,
             CommandHandler app_handler);

  void add_group(std::string name, GroupHandler handler);

  // False when the key is wrong: one line on stderr and no reply. Otherwise the
  // invocation is answered (now or later) through its resolver.
  bool dispatch(std::string_view key, Invocation inv, std::string_view window_label,
                std::string_view webview_label, const CallOrigin& origin);

  const std::string& invoke_key() const { return key_; }

 private:
  std::string key_;
  std::shared_ptr<const CommandAccessTable> table_;
  mutable std::mutex table_mutex_;
  CommandHandler app_handler_;
  std::vector<std::pair<std::string, GroupHandler>> groups_;
};

// ---- Arguments ----

// The strict JSON reader's description of a value, e.g. "integer `5`" or "string \"x\"".
std::string describe_json(const Json& value);
// Rust-like debug quoting of a text: "a\"b".
std::string debug_quote(std::string_view text);
// "invalid args `{key}` for command `{command}`: {reason}", as every argument error reads.
std::string invalid_args(const Invocation& inv, std::string_view key, std::string_view reason);
// "invalid type: {value}, expected {expected}".
std::string invalid_type(const Json& value, std::string_view expected);
// The text for a required key that is absent.
std::string missing_key(const Invocation& inv, std::string_view key);

// ---- Events ----

// What event names and window labels are made of: alphanumeric, '-', '/', ':' and '_'.
bool is_label_char(char c);
// Event names: non-empty, of label characters only.
bool valid_event_name(std::string_view name);
inline constexpr const char* kBadEventNameText =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

struct EventTarget {
  std::string webview_label;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> listeners;  // (event id, page handler id)
};

// Which page handlers listen to which events, by webview. Thread-safe.
class EventRegistry {
 public:
  std::uint64_t listen(std::string_view webview_label, std::string_view event,
                       std::uint64_t handler);
  bool unlisten(std::string_view webview_label, std::string_view event, std::uint64_t id);
  // Listeners of `event`, grouped by webview; only `only_label`'s when given.
  std::vector<EventTarget> targets(std::string_view event,
                                   std::optional<std::string_view> only_label = {}) const;
  void remove_webview(std::string_view webview_label);

 private:
  struct Entry {
    std::string webview_label;
    std::string event;
    std::uint64_t handler;
  };
  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Entry> entries_;
};

// ---- Main-thread queue ----

// A FIFO of closures. The waker is called when the queue goes from empty to non-empty;
// drain() runs what was queued when it started, so posts made meanwhile wait a turn.
class DispatchQueue {
 public:
  void set_waker(std::function<void()> waker);
  // False once the queue is closed (the event loop is gone).
  bool post(std::function<void()> task);
  std::size_t drain();
  // Refuses further posts and drops (destroys) what is pending.
  void close();
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  std::function<void()> waker_;
  bool closed_ = false;
};

// ---- Managed state ----

class ManagedState {
 public:
  std::shared_ptr<void> find(std::type_index type) const;
  bool manage(std::type_index type, std::shared_ptr<void> value);

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

// ---- Resources ----

// Host-side objects that pages refer to by id (images). Thread-safe.
class ResourceTable {
 public:
  std::uint32_t add(std::shared_ptr<void> value, std::type_index type);
  template <class T>
  std::shared_ptr<T> get(std::uint32_t rid) const {
    return std::static_pointer_cast<T>(find(rid, typeid(T)));
  }
  bool close(std::uint32_t rid);

 private:
  std::shared_ptr<void> find(std::uint32_t rid, std::type_index type) const;
  mutable std::mutex mutex_;
  std::uint32_t next_ = 1;
  std::map<std::uint32_t, std::pair<std::type_index, std::shared_ptr<void>>> values_;
};

struct ImageData {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0, height = 0;
};

// ---- Paths (POSIX, lexical) ----

namespace path {
std::string basename(std::string_view p, std::optional<std::string_view> ext = {});
std::string dirname(std::string_view p);
std::string extname(std::string_view p);
bool is_absolute(std::string_view p);
std::string join(const std::vector<std::string>& parts);
std::string normalize(std::string_view p);
// Joins from the right until absolute, relative to `cwd`, then normalizes.
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd);
}  // namespace path

// ---- Runtime ----

// Records the calling thread as the main (GTK) thread.
void mark_main_thread();
// Stops the pools: queued blocking jobs report that they did not complete.
void stop_pools();

}  // namespace fw::core
