#pragma once
// Ends the shared sign-in for every desktop app of the user.
#include "support/expected.h"
#include "vebro/signin/codes.h"
#include "vebro/signin/context.h"

namespace vebro::signin {

// Under the lock: sign the stored refresh token out at the platform (failures ignored),
// delete the entry, raise the sign-out stamp. Whether a record was found, or Busy / NoVault.
support::Expected<bool, SigninError> sign_out_everywhere(SigninContext& context);

// max(now, old + 1) written to dir/signed-out-at; errors ignored.
void raise_signed_out_at(const std::filesystem::path& dir);

}  // namespace vebro::signin
