/*
 * Names threads and ends the process with a report that says which thread failed and where.
 * set_thread_name() stores the name that fatal() later prints.
 */
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/internal.h"

namespace fw {

namespace {
thread_local std::string t_thread_name;

std::string current_thread_name() {
  if (!t_thread_name.empty()) return t_thread_name;
  // Tested before the system name, because on Linux the main thread's system name is normally that
  // of the program.
  if (is_main_thread()) return "main";
  char buf[32] = {};
  if (pthread_getname_np(pthread_self(), buf, sizeof buf) == 0 && buf[0]) return buf;
  return "<unnamed>";
}
}  // namespace

void set_thread_name(std::string_view name) {
  t_thread_name = std::string(name);
  // Linux allows 15 characters plus the terminator and rejects longer names outright, so the
  // system gets a shortened name while t_thread_name keeps the full one.
  const std::string os_name(name.substr(0, 15));
  pthread_setname_np(pthread_self(), os_name.c_str());
}

void fatal(std::string_view message, std::source_location where) {
  // One write, so that reports of two threads do not interleave.
  std::string report = "fatal error in thread '" + current_thread_name() + "' at " +
                       where.file_name() + ":" + std::to_string(where.line()) + ":" +
                       std::to_string(where.column()) + ":\n" + std::string(message) + "\n";
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace fw
