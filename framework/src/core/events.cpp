/*
 * Keeps the table of page listeners and answers which webviews must be told of an event. listen()
 * hands out an id, which unlisten() needs together with the same label and event, and
 * remove_webview() drops whatever a webview still has. The registry's methods take mutex_, and
 * targets() returns copies, so the caller can deliver events without holding the lock. Names
 * aren't checked on registration; valid_event_name() is a separate test.
 */
#include <algorithm>

#include "core/internal.h"

namespace fw::core {

bool is_label_char(char c) {
  // Plain ASCII ranges, independent of the locale, so accented letters are refused.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '/' || c == ':' || c == '_';
}

bool valid_event_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), is_label_char);
}

std::uint64_t EventRegistry::listen(std::string_view webview_label, std::string_view event,
                                    std::uint64_t handler) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_id_++;
  entries_.emplace(id, Entry{std::string(webview_label), std::string(event), handler});
  return id;
}

bool EventRegistry::unlisten(std::string_view webview_label, std::string_view event,
                             std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  // A page may only drop its own listeners.
  if (it == entries_.end() || it->second.webview_label != webview_label ||
      it->second.event != event)
    return false;
  entries_.erase(it);
  return true;
}

std::vector<EventTarget> EventRegistry::targets(std::string_view event,
                                                std::optional<std::string_view> only_label) const {
  std::lock_guard lock(mutex_);
  std::vector<EventTarget> out;
  // The map runs in id order, so listeners come out in the order they were registered. With ids 1
  // and 3 from webview "a" and 2 from "b", the result is a:[1, 3], b:[2].
  for (const auto& [id, e] : entries_) {
    if (e.event != event) continue;
    if (only_label && e.webview_label != *only_label) continue;
    EventTarget* target = nullptr;
    for (auto& t : out)
      if (t.webview_label == e.webview_label) target = &t;
    if (!target) {
      out.push_back(EventTarget{e.webview_label, {}});
      // Valid only until the next push_back, which may move the elements; it is looked up afresh
      // for each entry.
      target = &out.back();
    }
    target->listeners.emplace_back(id, e.handler);
  }
  return out;
}

void EventRegistry::remove_webview(std::string_view webview_label) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const auto& kv) { return kv.second.webview_label == webview_label; });
}

}  // namespace fw::core
