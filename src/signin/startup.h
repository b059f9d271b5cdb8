#pragma once
// The start-up sign-in: reuse the shared record, so the window opens through the ticket
// hand-off already signed in.
#include <optional>
#include <string>
#include <string_view>

#include "support/expected.h"
#include "vebro/signin/codes.h"
#include "vebro/signin/context.h"

namespace calvory::signin {

// Steps under the lock (taken and released here): refresh, store, ticket. The hand-off
// address, or why the page has to sign in itself.
support::Expected<std::string, vebro::signin::StartReason> refresh_and_hand_off(
    vebro::signin::SigninContext& context, std::string_view start_address);

// The hand-off address for the window `main`, or nothing (switch off or any failure, each
// logged). Runs on the main thread during setup and blocks it.
std::optional<std::string> start_shared_signin(const std::string& start_address);
// The same against a platform of other client settings (tests).
std::optional<std::string> start_shared_signin(const std::string& start_address,
                                               vebro::signin::ClientOptions options);

}  // namespace calvory::signin
