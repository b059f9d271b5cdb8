#include "signin/jobs.h"

#include <optional>
#include <string_view>

#include "common/text.h"
#include "vebro/signin/codes.h"
#include "vebro/signin/context.h"
#include "vebro/signin/device.h"
#include "vebro/signin/record.h"
#include "vebro/signin/signout.h"

namespace calvory::signin {

namespace vs = vebro::signin;

namespace {

using Written = support::Expected<bool, vs::SigninError>;

support::Unexpected<vs::SigninError> error(vs::SigninError e) {
  return {e};
}

// Steps from the lock on; the lock is released when this returns, before anything is logged.
// `access` set: mint from an access token; otherwise adopt `ticket`.
Written write_record(vs::SigninContext& context, std::optional<std::string_view> access,
                     std::string ticket) {
  auto lock = vs::acquire_device_lock(context.dir, context.lock_wait);
  if (!lock) return error(vs::SigninError::busy());
  if (access) {
    auto got = vs::request_sso_ticket(context.client, *access);
    if (!got) return error(vs::signin_error_from(got.error()));
    ticket = std::move(*got);
  }
  auto session = vs::exchange_ticket_for_session(context.client, ticket);
  if (!session) return error(vs::signin_error_from(session.error()));
  // The session's access token is not needed: the page holds its own.
  const auto record = vs::new_shared_record(session->user_id, session->refresh_token);
  if (!record) return error(vs::SigninError::no_vault());
  if (!vs::store_record_secret(context, vs::shared_record_to_json(*record)))
    return error(vs::SigninError::no_vault());
  return true;
}

bool blank(std::string_view text) {
  return trim_white_space(text).empty();
}

JobResult logged(std::string_view job, const Written& result, std::string_view success) {
  if (result) {
    vs::signin_log(std::string(job) + ": " + std::string(success));
    return *result;
  }
  const std::string code(vs::code_text(result.error()));
  vs::signin_log(std::string(job) + ": " + code);
  return support::fail(code);
}

}  // namespace

JobResult mint_shared_record(std::filesystem::path dir, std::string access,
                             vs::ClientOptions options) {
  Written result = [&]() -> Written {
    vs::SigninContext context = vs::new_signin_context(std::move(dir), std::move(options));
    if (blank(access)) return error(vs::SigninError::bad_token());
    // Sent as received: only the emptiness test trims.
    return write_record(context, std::string_view(access), {});
  }();
  return logged("mint", result, "shared record written");
}

JobResult adopt_shared_ticket(std::filesystem::path dir, std::string ticket,
                              vs::ClientOptions options) {
  Written result = [&]() -> Written {
    vs::SigninContext context = vs::new_signin_context(std::move(dir), std::move(options));
    if (blank(ticket)) return error(vs::SigninError::bad_ticket());
    return write_record(context, std::nullopt, std::move(ticket));
  }();
  return logged("adopt", result, "shared record written");
}

JobResult forget_shared_record(std::filesystem::path dir, vs::ClientOptions options) {
  Written result = [&]() -> Written {
    vs::SigninContext context = vs::new_signin_context(std::move(dir), std::move(options));
    return vs::sign_out_everywhere(context);
  }();
  if (result) {
    vs::signin_log(*result ? "forget: record removed" : "forget: no record");
    return *result;
  }
  return logged("forget", result, {});
}

JobResult await_job(std::function<JobResult()> job) {
  auto result = fw::run_blocking<JobResult>(std::move(job));
  if (!result) return support::fail("worker");
  return std::move(*result);
}

}  // namespace calvory::signin
