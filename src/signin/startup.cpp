#include "signin/startup.h"

#include "signin/watcher.h"
#include "vebro/signin/device.h"
#include "vebro/signin/net.h"
#include "vebro/signin/record.h"
#include "vebro/signin/url.h"

namespace calvory::signin {

namespace vs = vebro::signin;

namespace {

support::Unexpected<vs::StartReason> because(vs::StartReason reason) {
  return {reason};
}

// Folds a request failure into the start-up reasons; a refusal also ends the shared record.
vs::StartReason after_request_failure(const vs::SigninContext& context, vs::NetError error) {
  if (error != vs::NetError::Refused) return vs::StartReason::Offline;
  (void)vs::delete_record_secret(context);
  return vs::StartReason::Refused;
}

}  // namespace

support::Expected<std::string, vs::StartReason> refresh_and_hand_off(
    vs::SigninContext& context, std::string_view start_address) {
  auto lock = vs::acquire_device_lock(context.dir, context.lock_wait);
  if (!lock) return because(vs::StartReason::Busy);

  const vs::RecordLookup lookup = vs::read_shared_record(context);
  if (lookup.kind == vs::RecordLookup::Kind::StoreUnavailable)
    return because(vs::StartReason::NoVault);
  if (lookup.kind == vs::RecordLookup::Kind::Missing) return because(vs::StartReason::NoRecord);

  auto refreshed = vs::refresh_tokens(context.client, lookup.record.refresh_token);
  if (!refreshed) return because(after_request_failure(context, refreshed.error()));

  const auto record = vs::new_shared_record(lookup.record.user_id, refreshed->refresh_token);
  if (!record) return because(vs::StartReason::NoVault);
  if (!vs::store_record_secret(context, vs::shared_record_to_json(*record)))
    return because(vs::StartReason::NoVault);

  // The new access token serves this one request and is never kept.
  auto ticket = vs::request_sso_ticket(context.client, refreshed->token);
  if (!ticket) return because(after_request_failure(context, ticket.error()));

  return vs::session_handoff_url(*ticket, vs::next_path_of(start_address));
}

std::optional<std::string> start_shared_signin(const std::string& start_address) {
  return start_shared_signin(start_address, vs::ClientOptions{});
}

std::optional<std::string> start_shared_signin(const std::string& start_address,
                                               vs::ClientOptions options) {
  if (!vs::shared_signin_enabled()) {
    vs::signin_log("start: off");
    return std::nullopt;
  }
  vs::SigninContext context = vs::new_signin_context(vs::signin_dir(), std::move(options));
  // A sign-out made before this start must not count as one made while we run.
  last_signed_out_stamp.exchange(vs::read_signed_out_at(context.dir));

  // The lock is released inside, before the line is written.
  auto address = refresh_and_hand_off(context, start_address);
  if (!address) {
    vs::signin_log("start: own sign-in (" + std::string(vs::code_text(address.error())) + ")");
    return std::nullopt;
  }
  vs::signin_log("start: shared session \u2192 ticket hand-off");
  return std::move(*address);
}

}  // namespace calvory::signin
