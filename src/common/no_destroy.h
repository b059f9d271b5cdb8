#pragma once
// Holds a value for the whole process: constructed in place, never destroyed, so threads that
// outlive main (the detached ones) can still read it during exit.
#include <new>
#include <utility>

namespace calvory {

template <class T>
class NoDestroy {
 public:
  template <class... Args>
  explicit NoDestroy(Args&&... args) {
    ::new (static_cast<void*>(&value_)) T(std::forward<Args>(args)...);
  }
  NoDestroy(const NoDestroy&) = delete;
  NoDestroy& operator=(const NoDestroy&) = delete;
  ~NoDestroy() {}

  const T& get() const { return value_; }

 private:
  union {
    T value_;
  };
};

}  // namespace calvory
