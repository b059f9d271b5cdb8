#include "core/internal.h"

namespace fw::core {

std::shared_ptr<void> ManagedState::find(std::type_index type) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(type);
  return it == values_.end() ? nullptr : it->second;
}

bool ManagedState::manage(std::type_index type, std::shared_ptr<void> value) {
  std::lock_guard lock(mutex_);
  return values_.emplace(type, std::move(value)).second;
}

}  // namespace fw::core
