#pragma once
// The command access table: which windows and page origins may call which commands.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "framework/acl.h"

namespace calvory::context {

// Window labels whose pages may call commands, in grant order.
inline constexpr std::array<std::string_view, 3> kGrantedWindows = {"main", "vebro-battle-*",
                                                                    "private-*"};

// The 112 granted command keys: the application's commands, then "plugin:<group>|<command>".
std::span<const std::string> granted_command_keys();

// Sources of the three remote origin rules: the app host, the second host and every
// subdomain of the platform domain, all https.
std::array<std::string, 3> remote_origin_sources();

// Built from constant data; a pattern that does not compile is fatal.
fw::CommandAccessTable command_access_table();
// The same with other remote sources, so that the fatal path can be exercised.
fw::CommandAccessTable command_access_table(const std::array<std::string, 3>& remote_sources);

}  // namespace calvory::context
