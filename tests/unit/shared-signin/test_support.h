#pragma once
// Fixtures of the shared sign-in tests: temporary directories, a loopback HTTPS platform
// with a throwaway CA, and a helper to run a command.
#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "vebro/signin/net.h"

namespace signin_test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct Recorded {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The value of the first header of that name (case-insensitive), or "" when absent.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  bool hang = false;
  std::string redirect;
  bool stall_body = false;  // head only, then silence
  bool truncate = false;    // less body than announced, then the connection closes
};

// The Python stand-in platform (platform_server.py) on an ephemeral loopback port.
class PlatformServer {
 public:
  PlatformServer();
  ~PlatformServer();
  PlatformServer(const PlatformServer&) = delete;
  PlatformServer& operator=(const PlatformServer&) = delete;

  int port() const { return port_; }
  void reply(const std::string& path, const Reply& reply);
  std::vector<Recorded> requests() const;
  // Options that send the client here under the platform's own host name.
  vebro::signin::ClientOptions client_options() const;
  const std::filesystem::path& ca_file() const { return ca_file_; }

 private:
  TempDir dir_;
  std::filesystem::path ca_file_;
  nlohmann::json script_ = nlohmann::json::object();
  pid_t pid_ = -1;
  int port_ = 0;
};

struct CommandResult {
  int exit_code = -1;
  std::string out;
};
// Runs argv (no shell), feeding `input` on standard input.
CommandResult run_command(const std::vector<std::string>& argv, const std::string& input = "");

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);

}  // namespace signin_test
