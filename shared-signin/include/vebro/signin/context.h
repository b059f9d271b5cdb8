#pragma once
// What one sign-in operation works with. Built per operation, never shared or cached.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "vebro/signin/device.h"
#include "vebro/signin/net.h"

namespace vebro::signin {

// The Secret Service connection of one operation: opened by its first store call and reused by
// the later ones (a read and then a write under one lock), closed with the context.
class KeyringSession {
 public:
  struct Connection;

  KeyringSession();
  ~KeyringSession();
  KeyringSession(KeyringSession&&) noexcept;
  KeyringSession& operator=(KeyringSession&&) noexcept;

  // Nothing before the first successful open.
  Connection* connection() const { return connection_.get(); }
  void keep(std::unique_ptr<Connection> connection);

 private:
  std::unique_ptr<Connection> connection_;
};

struct SigninContext {
  std::string service;  // keyring service id
  std::string account;  // keyring account
  std::filesystem::path dir;
  std::chrono::milliseconds lock_wait = kLockWait;
  HttpClient client;
  // Filled in by the store calls, which take the context as const (reads take no lock).
  mutable KeyringSession keyring;
};

SigninContext new_signin_context(std::filesystem::path dir);
// The same with a client of other settings (tests point it at a loopback platform).
SigninContext new_signin_context(std::filesystem::path dir, ClientOptions options);

}  // namespace vebro::signin
