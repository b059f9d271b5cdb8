#pragma once
// The blocking jobs behind the sign-in page commands. Each builds its own context, takes the
// lock where it changes the record, writes one log line and gives true/false or a code text
// (as the error).
#include <filesystem>
#include <functional>
#include <string>

#include "framework/app.h"
#include "vebro/signin/net.h"

namespace calvory::signin {

// true / false, or a sign-in code ("busy", "refused", ...) as the error text.
using JobResult = fw::Expected<bool>;

// Trades the page's access token for a ticket, the ticket for a session, and stores the
// session's user id and refresh token as the shared record.
JobResult mint_shared_record(std::filesystem::path dir, std::string access,
                             vebro::signin::ClientOptions options = {});
// The same from a hand-off ticket the page already holds.
JobResult adopt_shared_ticket(std::filesystem::path dir, std::string ticket,
                              vebro::signin::ClientOptions options = {});
// Signs out everywhere: whether a record was removed.
JobResult forget_shared_record(std::filesystem::path dir,
                               vebro::signin::ClientOptions options = {});

// Runs a job on the blocking pool and waits for it; "worker" when it did not complete.
JobResult await_job(std::function<JobResult()> job);

}  // namespace calvory::signin
