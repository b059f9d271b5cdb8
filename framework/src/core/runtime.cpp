/*
 * Runs work off the main thread in two pools. spawn() hands a task to a fixed set of workers and
 * returns at once, while run_blocking_impl() passes a job to the second pool and waits for it.
 * stop_pools() affects only the second one; the workers keep running until the process ends. Both
 * pools use detached threads, so nothing joins them. An exception derived from std::exception that
 * escapes a task or job ends the process through fatal().
 */
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <future>
#include <thread>

#include "core/internal.h"

namespace fw {

namespace {

// Holds the id of no thread until mark_main_thread() runs, so is_main_thread() is false everywhere
// before that.
std::atomic<std::thread::id> g_main_thread{};

// Runs jobs on a fixed set of threads, started on first use; lives until the process ends.
class WorkerPool {
 public:
  void submit(std::function<void()> job) {
    std::call_once(started_, [this] { start(); });
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  }

 private:
  void start() {
    // hardware_concurrency() may return 0 when the count is unknown; the minimum of two covers
    // that and single-core machines.
    const unsigned n = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i) {
      std::thread([this, i] {
        set_thread_name("fw-worker-" + std::to_string(i));
        for (;;) {
          std::function<void()> job;
          {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
          }
          // Runs after the lock's scope has ended, so a task may itself submit more work.
          run_guarded(job);
        }
      }).detach();
    }
  }
  static void run_guarded(const std::function<void()>& job) {
    try {
      job();
    } catch (const std::exception& e) {
      fatal(std::string("a task failed: ") + e.what());
    } catch (...) {
      fatal("a task failed");
    }
  }
  std::once_flag started_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
};

// One thread per running job; idle threads are kept a while for the next job.
class BlockingPool {
 public:
  // False when the pool is stopping; the job is then not run.
  bool submit(std::packaged_task<void()> job) {
    std::unique_lock lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
    if (idle_ == 0)
      std::thread([this] { loop(); }).detach();
    else
      cv_.notify_one();
    return true;
  }
  void stop() {
    // Declared outside the locked scope so that the dropped tasks are destroyed after the mutex is
    // released. Destroying an unrun packaged_task breaks its promise, which wakes the caller
    // waiting in run_blocking_impl().
    std::deque<std::packaged_task<void()>> dropped;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      dropped.swap(jobs_);
    }
    cv_.notify_all();
  }

 private:
  void loop() {
    set_thread_name("fw-blocking");
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      // False only after ten seconds with neither a job nor a stop, and the thread then ends. When
      // stopped, it wakes to an empty queue and ends too.
      const bool got = cv_.wait_for(lock, std::chrono::seconds(10),
                                    [this] { return !jobs_.empty() || stopping_; });
      --idle_;
      if (!got || jobs_.empty()) break;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      // Unlocked while the job runs so that others can submit, and locked again before idle_ and
      // jobs_ are touched.
      lock.unlock();
      job();
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::packaged_task<void()>> jobs_;
  unsigned idle_ = 0;
  bool stopping_ = false;
};

// Never destroyed: detached threads may still use them while the process exits.
WorkerPool& workers() {
  static auto* pool = std::make_unique<WorkerPool>().release();
  return *pool;
}
BlockingPool& blocking() {
  static auto* pool = std::make_unique<BlockingPool>().release();
  return *pool;
}

}  // namespace

bool is_main_thread() {
  return g_main_thread.load() == std::this_thread::get_id();
}

void spawn(std::function<void()> task) {
  workers().submit(std::move(task));
}

bool run_blocking_impl(std::function<void()> job) {
  std::packaged_task<void()> task([job = std::move(job)] {
    // A std::future_error is itself a std::exception, so one thrown by the job ends here and can't
    // be mistaken below for a dropped task.
    try {
      job();
    } catch (const std::exception& e) {
      fatal(std::string("a blocking job failed: ") + e.what());
    }
  });
  // The future has to be taken before the task is moved into the pool.
  auto done = task.get_future();
  if (!blocking().submit(std::move(task))) return false;
  try {
    // Blocks the calling thread until the job has run or its task is destroyed unrun.
    done.get();
    return true;
  } catch (const std::future_error&) {
    return false;  // dropped unrun: the pool is stopping
  }
}

namespace core {
void mark_main_thread() {
  g_main_thread.store(std::this_thread::get_id());
}
void stop_pools() {
  blocking().stop();
}
}  // namespace core

}  // namespace fw
