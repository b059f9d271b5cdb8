/*
 * Covers the pieces that carry work and state between threads, webviews and commands, plus the
 * fatal report and the version parser. The queue tests fix a contract: closures are collected by
 * post, the waker fires when the queue stops being empty, and one drain runs what was waiting when
 * it began. The registry and the tables are checked as lookups whose entries can be found or
 * removed only under the right owner, type or id.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/internal.h"

namespace fw::core {
namespace {

TEST(framework_queue, WakesOnlyWhenGoingNonEmptyAndKeepsOrder) {
  DispatchQueue q;
  int wakes = 0;
  q.set_waker([&] { ++wakes; });
  std::vector<int> ran;
  EXPECT_TRUE(q.post([&] { ran.push_back(1); }));
  EXPECT_TRUE(q.post([&] { ran.push_back(2); }));
  EXPECT_EQ(wakes, 1);
  // A post made while draining waits for the next turn and wakes again.
  EXPECT_TRUE(q.post([&] {
    ran.push_back(3);
    EXPECT_TRUE(q.post([&] { ran.push_back(5); }));
  }));
  EXPECT_TRUE(q.post([&] { ran.push_back(4); }));
  // The drain takes the four waiting closures as one batch. The third posts 5 into the emptied
  // queue, which wakes a second time and leaves 5 for the next drain, so a closure that posts
  // again cannot keep one drain running forever.
  EXPECT_EQ(q.drain(), 4u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(q.drain(), 1u);
  EXPECT_EQ(ran.back(), 5);
}

TEST(framework_queue, PostsFromManyThreadsKeepEachThreadsOrder) {
  DispatchQueue q;
  q.set_waker([] {});
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // t and i are captured by value because the loop moves on before the closure runs. The
      // closures run in the drain below, on one thread, so seen needs no lock.
      for (int i = 0; i < kEach; ++i) q.post([&, t, i] { seen[t].push_back(i); });
    });
  for (auto& th : threads) th.join();
  q.drain();
  for (const auto& s : seen) {
    // Order is checked within one thread's posts; how the four threads interleave is left open.
    ASSERT_EQ(s.size(), std::size_t{kEach});
    EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
  }
}

TEST(framework_queue, WorkPostedBeforeTheWakerExistsIsNotLost) {
  DispatchQueue q;
  bool ran = false;
  q.post([&] { ran = true; });
  int wakes = 0;
  // Setting the waker fires it at once when work is already waiting. Otherwise that work would sit
  // there, as later posts find the queue non-empty and do not wake.
  q.set_waker([&] { ++wakes; });
  EXPECT_EQ(wakes, 1);
  q.drain();
  EXPECT_TRUE(ran);
}

TEST(framework_queue, CloseDropsPendingAndReleasesWaiters) {
  DispatchQueue q;
  q.set_waker([] {});
  auto promise = std::make_shared<std::promise<int>>();
  auto answer = promise->get_future();
  q.post([promise] { promise->set_value(1); });
  // Leaves the closure as the promise's only owner. When close() drops it, the promise dies
  // without a value and the future throws; with this second owner alive, get() would block
  // forever.
  promise.reset();
  q.close();
  EXPECT_THROW(answer.get(), std::future_error);
  EXPECT_FALSE(q.post([] {}));
  EXPECT_TRUE(q.closed());
}

TEST(framework_events, ListenersByWebviewAndEvent) {
  EventRegistry r;
  // The returned id is the registry's own; the 7 passed in comes back paired with it from
  // targets(), as {a1, 7}.
  const auto a1 = r.listen("main", "vebro://update-progress", 7);
  const auto b1 = r.listen("other", "vebro://update-progress", 1);
  const auto a2 = r.listen("main", "vebro://update-progress", 8);
  r.listen("main", "else", 9);
  auto t = r.targets("vebro://update-progress");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].webview_label, "main");
  EXPECT_EQ(t[0].listeners,
            (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{a1, 7}, {a2, 8}}));
  EXPECT_EQ(t[1].listeners.front().first, b1);
  EXPECT_EQ(r.targets("vebro://update-progress", "other").size(), 1u);
  // Only the owning webview may remove a listener, and only under its event.
  EXPECT_FALSE(r.unlisten("other", "vebro://update-progress", a1));
  EXPECT_FALSE(r.unlisten("main", "else", a1));
  EXPECT_TRUE(r.unlisten("main", "vebro://update-progress", a1));
  r.remove_webview("other");
  t = r.targets("vebro://update-progress");
  // a1 was unlistened and b1 went with its webview, so a2 is the one listener left for this event.
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].listeners.size(), 1u);

  for (const char* ok : {"a", "vebro://update-progress", "x_y-z/1:2"})
    EXPECT_TRUE(valid_event_name(ok)) << ok;
  for (const char* bad : {"", "a b", "a.b", "ä", "a\"b"})
    EXPECT_FALSE(valid_event_name(bad)) << bad;
}

TEST(framework_state, OneValuePerTypeFirstOneKept) {
  ManagedState s;
  EXPECT_EQ(s.find(typeid(int)), nullptr);
  EXPECT_TRUE(s.manage(typeid(int), std::make_shared<int>(1)));
  EXPECT_FALSE(s.manage(typeid(int), std::make_shared<int>(2)));
  // The cast is unchecked and is right only because the value was stored under typeid(int).
  EXPECT_EQ(*std::static_pointer_cast<int>(s.find(typeid(int))), 1);
  EXPECT_EQ(s.find(typeid(long)), nullptr);

  ResourceTable res;
  const auto rid = res.add(std::make_shared<int>(5), typeid(int));
  EXPECT_EQ(*res.get<int>(rid), 5);
  EXPECT_EQ(res.get<long>(rid), nullptr);  // another type under that id
  EXPECT_TRUE(res.close(rid));
  EXPECT_FALSE(res.close(rid));
}

TEST(framework_runtime, SpawnAndBlockingJobsRunOffTheCallingThread) {
  // Has to run first, on the thread that is to count as the main one.
  mark_main_thread();
  EXPECT_TRUE(is_main_thread());
  std::promise<bool> on_main;
  spawn([&] { on_main.set_value(is_main_thread()); });
  // get() blocks until the task has run, which also keeps the captured promise alive long enough
  // to be set.
  EXPECT_FALSE(on_main.get_future().get());

  const auto caller = std::this_thread::get_id();
  auto r = run_blocking<std::thread::id>([] { return std::this_thread::get_id(); });
  ASSERT_TRUE(r);
  EXPECT_NE(*r, caller);
  // Nested in a spawned task, as the async commands do.
  std::promise<std::optional<int>> nested;
  // The spawned task waits for a blocking job, so this would hang if both needed the same single
  // worker.
  spawn([&] { nested.set_value(run_blocking<int>([] { return 42; })); });
  EXPECT_EQ(nested.get_future().get(), 42);
}

TEST(framework_fatal, OneReportWithThreadLocationAndMessage) {
  // The statement runs in a child process, so neither the abort nor the new thread name reaches
  // this one. Line and column are matched as digits, so edits above do not break the test.
  EXPECT_DEATH(
      {
        set_thread_name("context-builder");
        fatal("it broke: \"x\"");
      },
      "fatal error in thread 'context-builder' at .*runtime_test\\.cpp:[0-9]+:[0-9]+:"
      "[[:space:]]+it broke: \"x\"");
}

TEST(framework_semver, ParsesCoreAndOptionalParts) {
  auto v = SemVer::parse("1.0.0");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 0u);
  EXPECT_EQ(v->patch, 0u);
  EXPECT_TRUE(v->pre.empty());
  EXPECT_TRUE(v->build.empty());
  // The marks "-" and "+" separate the parts and are not stored in them.
  v = SemVer::parse("10.20.30-rc.1+build.5");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->patch, 30u);
  EXPECT_EQ(v->pre, "rc.1");
  EXPECT_EQ(v->build, "build.5");
  // All three numbers are required, a leading zero as in "01.0.0" is refused, and a "-" or "+"
  // must be followed by text.
  for (const char* bad : {"", "1", "1.0", "1.0.x", "01.0.0", "1.0.0-", "1.0.0+", "1..0", "a.b.c"})
    EXPECT_FALSE(SemVer::parse(bad)) << bad;
}

}  // namespace
}  // namespace fw::core
