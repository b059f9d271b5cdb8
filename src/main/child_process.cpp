#include "main/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "support/unique_fd.h"

extern char** environ;

namespace calvory {

namespace {

// posix_spawn's file actions as an owned object.
class FileActions {
 public:
  FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  int discard_output() {
    if (!ok_) return ENOMEM;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      const int rc = ::posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", O_WRONLY, 0);
      if (rc != 0) return rc;
    }
    return 0;
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

fw::Expected<pid_t> spawn_child(const std::vector<std::string>& argv, ChildOutput output,
                                bool search_path) {
  if (argv.empty()) return support::fail(support::os_error_text(EINVAL));
  // An argument cannot hold a NUL byte; cutting it there would start the child with another
  // argument than asked for, so the start fails instead.
  for (const std::string& a : argv)
    if (a.find('\0') != std::string::npos) return support::fail(support::os_error_text(EINVAL));
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  FileActions actions;
  if (output == ChildOutput::kDiscard) {
    if (const int rc = actions.discard_output(); rc != 0)
      return support::fail(support::os_error_text(rc));
  }
  pid_t pid = 0;
  const int rc = search_path
                     ? ::posix_spawnp(&pid, args[0], actions.get(), nullptr, args.data(), environ)
                     : ::posix_spawn(&pid, args[0], actions.get(), nullptr, args.data(), environ);
  if (rc != 0) return support::fail(support::os_error_text(rc));
  return pid;
}

int wait_child(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Children we do not wait for are still reaped, so none lingers as a zombie.
void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] { (void)wait_child(pid); }).detach();
  } catch (const std::system_error&) {
  }
}

}  // namespace

fw::Status start_program(const std::vector<std::string>& argv, ChildOutput output,
                         bool search_path) {
  auto pid = spawn_child(argv, output, search_path);
  if (!pid) return support::fail(pid.error());
  reap_in_background(*pid);
  return {};
}

fw::Expected<int> run_program(const std::vector<std::string>& argv, ChildOutput output) {
  auto pid = spawn_child(argv, output, true);
  if (!pid) return support::fail(pid.error());
  return wait_child(*pid);
}

}  // namespace calvory
