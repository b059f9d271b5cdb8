// Gate, ready and the second instance.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/own_page.h"
#include "common/start_address.h"
#include "main/child_process.h"
#include "main/commands.h"
#include "support/unique_fd.h"

namespace calvory {

namespace {

fw::Expected<std::string> running_executable() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return support::fail(support::os_error_text(errno));
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

template <class Body>
void with_window(fw::Invocation& invocation, Body body) {
  auto window = fw::arg_window(invocation);
  if (!window) return invocation.resolver.reject(window.error());
  invocation.resolver.reply(body(*window));
}

}  // namespace

fw::Status vebro_gate_open(const fw::Window& window) {
  if (!is_own_page(window)) return support::fail("gate: not the application's own page");
  return window.show();
}

fw::Status vebro_app_ready(const fw::Window& window) {
  if (!is_own_page(window)) return support::fail("ready: not the application's own page");
  return {};
}

fw::Expected<std::string> second_instance_address(std::string_view url) {
  auto address = address_on_host_of(url, builtin_start_address());
  if (address) return std::move(*address);
  switch (address.error()) {
    case HostAddressFault::kBadBase:
      return support::fail("vebro_open_app_window: no panel address");
    case HostAddressFault::kBadAddress:
      return support::fail("bad address");
    case HostAddressFault::kForeign:
      break;
  }
  return support::fail("foreign host refused");
}

fw::Status vebro_open_app_window(std::string_view url) {
  auto address = second_instance_address(url);
  if (!address) return support::fail(address.error());
  auto exe = running_executable();
  if (!exe) return support::fail(exe.error());

  // The address travels as one argument, and the child shares our three streams.
  return start_program({*exe, *address}, ChildOutput::kInherit, /*search_path=*/false);
}

void cmd_vebro_gate_open(fw::Invocation& invocation) {
  with_window(invocation, [](const fw::Window& w) { return vebro_gate_open(w); });
}

void cmd_vebro_gate_show(fw::Invocation& invocation) {
  with_window(invocation, [](const fw::Window& w) { return vebro_gate_open(w); });
}

void cmd_vebro_app_ready(fw::Invocation& invocation) {
  with_window(invocation, [](const fw::Window& w) { return vebro_app_ready(w); });
}

void cmd_vebro_open_app_window(fw::Invocation& invocation) {
  auto url = fw::arg_string(invocation, "url");
  if (!url) return invocation.resolver.reject(url.error());
  invocation.resolver.reply(vebro_open_app_window(*url));
}

}  // namespace calvory
