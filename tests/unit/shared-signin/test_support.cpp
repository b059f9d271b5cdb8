/*
 * Gives the sign-in tests temporary directories, a way to run commands and a scripted HTTPS server
 * in a child process. The PlatformServer constructor makes certificates with run_command, writes
 * an empty script, starts the child and waits until a port file appears. From then on the two
 * processes talk through files in the server's own directory: reply() rewrites the script,
 * requests() reads the log, and client_options() points a client at the port. The destructor ends
 * the child before that directory is deleted.
 */
#include "test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "calvory/platform_settings.h"

// POSIX leaves this declaration to the program. Passing it on gives children the environment of
// the test process.
extern char** environ;

namespace signin_test {
namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and pattern
  // then holds the real name.
  std::string pattern = (fs::temp_directory_path() / "signin-test.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Errors go into ec because a destructor must not throw. Deleting an entry needs write
  // permission on its directory, hence the permission pass before the removal.
  std::error_code ec;
  // Tests may leave read-only directories behind.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != end(it);
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

// A file that cannot be opened gives "". The port polling and requests() rely on this, since their
// files may not exist yet.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, which a plain char may hold, hence the cast to
  // unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string base64_decode(std::string_view in) {
  static const std::string chars =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // val gathers six bits per character and bits counts how many lie beyond a full byte, starting
  // at -8. For "TWE=", T gives bits -2, W gives 4 and the byte 1238 >> 4 = 77 (M), E gives 2 and
  // the byte 97 (a), and = ends the loop with "Ma".
  int val = 0, bits = -8;
  for (char c : in) {
    auto pos = chars.find(c);
    if (pos == std::string::npos) break;
    val = (val << 6) + static_cast<int>(pos);
    bits += 6;
    if (bits >= 0) {
      out += static_cast<char>((val >> bits) & 0xFF);
      bits -= 8;
    }
  }
  return out;
}

// Without in_fd/out_fd the child gets /dev/null: a server must not hold the test runner's
// output pipe open.
pid_t spawn(const std::vector<std::string>& argv, int in_fd, int out_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicates made here do not inherit close-on-exec, so the child keeps descriptors 0 and 1
  // while the original pipe ends vanish at exec.
  if (in_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // A child whose output is captured keeps the test's standard error, so its messages still show.
  if (out_fd < 0) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  // The pointers borrow from argv, which outlives the call, and the list must end with a null
  // pointer.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // The spawn functions return the error number instead of setting errno, so rc is what gets
  // checked.
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

}  // namespace

std::string Recorded::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (lower(k) == lower(name)) return v;
  return {};
}

// Tells an absent header from one sent with an empty value; header() gives "" for both.
bool Recorded::has_header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (lower(k) == lower(name)) return true;
  return false;
}

CommandResult run_command(const std::vector<std::string>& argv, const std::string& input) {
  int in_pipe[2], out_pipe[2];
  // Close-on-exec keeps the child from inheriting in_pipe[1]. With a copy of that write end open,
  // its own standard input would never end.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  pid_t pid = spawn(argv, in_pipe[0], out_pipe[1]);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  if (!input.empty()) (void)!::write(in_pipe[1], input.data(), input.size());
  ::close(in_pipe[1]);
  CommandResult result;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(out_pipe[0], buf, sizeof buf)) > 0) result.out.append(buf, n);
  ::close(out_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code and is reported as -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

PlatformServer::PlatformServer() {
  const fs::path source = CALVORY_SOURCE_DIR;
  const fs::path certs = dir_.path() / "certs";
  auto made = run_command({(source / "tests/support/testca").string(), certs.string()});
  if (made.exit_code != 0) throw std::runtime_error("testca failed");
  ca_file_ = certs / "ca.pem";
  // Written before the child starts, so a script is there from its first request on.
  write_file(dir_.path() / "script.json", "{}");
  pid_ = spawn({"python3", (source / "tests/unit/shared-signin/platform_server.py").string(),
                "--cert", (certs / "server.pem").string(), "--key", (certs / "server.key").string(),
                "--dir", dir_.path().string()},
               -1, -1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (port_ == 0) {
    // A missing or empty port file reads as "", which leaves port_ at 0 and the loop waiting, for
    // up to 15 seconds.
    std::string text = read_file(dir_.path() / "port");
    if (!text.empty()) port_ = std::stoi(text);
    if (port_ == 0) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no server");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

PlatformServer::~PlatformServer() {
  // pid_ starts at -1, and kill(-1) would signal every process the user may signal. Waiting for
  // the child also means it has gone before dir_ is destroyed, which happens after this body.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

void PlatformServer::reply(const std::string& path, const Reply& reply) {
  // Replaces the whole entry for this path and keeps the other paths, so replies add up over a
  // test.
  script_[path] = {{"status", reply.status},
                   {"body", reply.body},
                   {"content_type", reply.content_type},
                   {"hang", reply.hang},
                   {"stall_body", reply.stall_body},
                   {"truncate", reply.truncate}};
  if (!reply.redirect.empty()) script_[path]["redirect"] = reply.redirect;
  // Renaming within one directory is atomic, so the server reads either the old script or the new
  // one, never half of one.
  const auto tmp = dir_.path() / "script.json.tmp";
  write_file(tmp, script_.dump());
  fs::rename(tmp, dir_.path() / "script.json");
}

std::vector<Recorded> PlatformServer::requests() const {
  std::vector<Recorded> out;
  // The log is read from the start each time, so the result covers every request since the server
  // started, not just those since the last call.
  std::istringstream lines(read_file(dir_.path() / "requests.jsonl"));
  std::string line;
  while (std::getline(lines, line)) {
    auto j = nlohmann::json::parse(line);
    Recorded r;
    r.method = j["method"];
    r.path = j["path"];
    for (const auto& h : j["headers"]) r.headers.emplace_back(h[0], h[1]);
    r.body = base64_decode(j["body_b64"].get<std::string>());
    out.push_back(std::move(r));
  }
  return out;
}

vebro::signin::ClientOptions PlatformServer::client_options() const {
  const std::string host(calvory::platform::kAppHost);
  vebro::signin::ClientOptions options;
  options.origin = "https://" + host + ":" + std::to_string(port_);
  // With port 40000 the entry is host:40000:127.0.0.1. The URL keeps the platform's name, which
  // the certificate is checked against, while the connection goes to loopback.
  options.resolve = {host + ":" + std::to_string(port_) + ":127.0.0.1"};
  options.ca_file = ca_file_.string();
  return options;
}

}  // namespace signin_test
