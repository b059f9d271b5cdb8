#include "signin/commands.h"

#include "common/own_page.h"
#include "common/start_address.h"
#include "vebro/signin/context.h"
#include "vebro/signin/record.h"

namespace calvory::signin {

namespace vs = vebro::signin;

namespace {

constexpr const char* kNotOwnPage = "no";

}  // namespace

JobResult vebro_signin_mint(const fw::Window& window, std::string access) {
  if (!is_own_page(window)) return support::fail(kNotOwnPage);
  if (!vs::shared_signin_enabled()) return false;
  return await_job([dir = vs::signin_dir(), access = std::move(access)]() mutable {
    return mint_shared_record(std::move(dir), std::move(access));
  });
}

JobResult vebro_signin_share(const fw::Window& window, std::string ticket) {
  if (!is_own_page(window)) return support::fail(kNotOwnPage);
  if (!vs::shared_signin_enabled()) return false;
  return await_job([dir = vs::signin_dir(), ticket = std::move(ticket)]() mutable {
    return adopt_shared_ticket(std::move(dir), std::move(ticket));
  });
}

fw::Expected<fw::Json> vebro_signin_state(const fw::Window& window) {
  if (!is_own_page(window)) return support::fail(kNotOwnPage);
  bool found = false;
  if (vs::shared_signin_enabled()) {
    // Read only: no lock, nothing sent.
    const vs::SigninContext context = vs::new_signin_context(vs::signin_dir());
    found = vs::read_shared_record(context).kind == vs::RecordLookup::Kind::Found;
  }
  return fw::Json{{"signed_in", found}};
}

JobResult forget_shared_signin() {
  if (!vs::shared_signin_enabled()) return false;
  return await_job(
      [dir = vs::signin_dir()]() mutable { return forget_shared_record(std::move(dir)); });
}

JobResult vebro_signin_forget() {
  return forget_shared_signin();
}

JobResult vebro_signin_forget_here(const fw::Window& window) {
  if (!is_own_page(window)) return support::fail(kNotOwnPage);
  JobResult removed = forget_shared_signin();
  if (!removed) return removed;
  fw::Window target = window;
  // The built-in address, also when this run started at another one.
  forget_here_follow_up(vs::signin_dir(), target, builtin_start_address());
  return removed;
}

void cmd_vebro_signin_mint(fw::Invocation& invocation) {
  const fw::Resolver& resolver = invocation.resolver;
  auto window = fw::arg_window(invocation);
  if (!window) return resolver.reject(window.error());
  auto access = fw::arg_string(invocation, "access");
  if (!access) return resolver.reject(access.error());
  resolver.reply(vebro_signin_mint(*window, std::move(*access)));
}

void cmd_vebro_signin_share(fw::Invocation& invocation) {
  const fw::Resolver& resolver = invocation.resolver;
  auto window = fw::arg_window(invocation);
  if (!window) return resolver.reject(window.error());
  auto ticket = fw::arg_string(invocation, "ticket");
  if (!ticket) return resolver.reject(ticket.error());
  resolver.reply(vebro_signin_share(*window, std::move(*ticket)));
}

void cmd_vebro_signin_state(fw::Invocation& invocation) {
  auto window = fw::arg_window(invocation);
  if (!window) return invocation.resolver.reject(window.error());
  invocation.resolver.reply(vebro_signin_state(*window));
}

void cmd_vebro_signin_forget(fw::Invocation& invocation) {
  invocation.resolver.reply(vebro_signin_forget());
}

void cmd_vebro_signin_forget_here(fw::Invocation& invocation) {
  auto window = fw::arg_window(invocation);
  if (!window) return invocation.resolver.reject(window.error());
  invocation.resolver.reply(vebro_signin_forget_here(*window));
}

}  // namespace calvory::signin
