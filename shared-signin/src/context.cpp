/*
 * Builds the context that the keyring and network code work from: the entry's ids, the directory,
 * the default lock wait, an HTTP client and a keyring session that connects on first use.
 */
#include "vebro/signin/context.h"

#include "vebro/signin/record.h"

namespace vebro::signin {

SigninContext new_signin_context(std::filesystem::path dir) {
  return new_signin_context(std::move(dir), ClientOptions{});
}

SigninContext new_signin_context(std::filesystem::path dir, ClientOptions options) {
  auto [service, account] = keyring_ids();
  return SigninContext{std::move(service),
                       std::move(account),
                       std::move(dir),
                       kLockWait,
                       signin_http_client(std::move(options)),
                       KeyringSession{}};
}

}  // namespace vebro::signin
