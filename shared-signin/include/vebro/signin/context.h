#pragma once
// What one sign-in operation works with. Built per operation, never shared or cached.
#include <chrono>
#include <filesystem>
#include <string>

#include "vebro/signin/device.h"
#include "vebro/signin/net.h"

namespace vebro::signin {

struct SigninContext {
  std::string service;  // keyring service id
  std::string account;  // keyring account
  std::filesystem::path dir;
  std::chrono::milliseconds lock_wait = kLockWait;
  HttpClient client;
};

SigninContext new_signin_context(std::filesystem::path dir);
// The same with a client of other settings (tests point it at a loopback platform).
SigninContext new_signin_context(std::filesystem::path dir, ClientOptions options);

}  // namespace vebro::signin
