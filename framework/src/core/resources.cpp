/*
 * Maps numeric ids to shared objects of mixed types, recording each one's type so that a lookup
 * can check it.
 */
#include "core/internal.h"

namespace fw::core {

std::uint32_t ResourceTable::add(std::shared_ptr<void> value, std::type_index type) {
  std::lock_guard lock(mutex_);
  const std::uint32_t rid = next_++;
  values_.emplace(rid, std::make_pair(type, std::move(value)));
  return rid;
}

std::shared_ptr<void> ResourceTable::find(std::uint32_t rid, std::type_index type) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(rid);
  // This check is what makes the static cast in get() valid; a wrong type looks the same as an
  // unknown id.
  if (it == values_.end() || it->second.first != type) return nullptr;
  return it->second.second;
}

bool ResourceTable::close(std::uint32_t rid) {
  std::lock_guard lock(mutex_);
  // Drops only the table's reference, so pointers already obtained through get() keep the object
  // alive.
  return values_.erase(rid) > 0;
}

}  // namespace fw::core
