#include "core/internal.h"

namespace fw::core {

void DispatchQueue::set_waker(std::function<void()> waker) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    waker_ = std::move(waker);
    wake = !tasks_.empty();
  }
  // Work posted before the loop existed must not wait for another post.
  if (wake && waker_) waker_();
}

bool DispatchQueue::post(std::function<void()> task) {
  std::function<void()> waker;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    const bool was_empty = tasks_.empty();
    tasks_.push_back(std::move(task));
    if (was_empty) waker = waker_;
  }
  if (waker) waker();
  return true;
}

std::size_t DispatchQueue::drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
  }
  for (auto& task : batch) task();
  return batch.size();
}

void DispatchQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
  }
  // Destroyed outside the lock: a dropped task may release a waiter.
}

bool DispatchQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace fw::core
