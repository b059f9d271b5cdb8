/*
 * Signs the device out: takes the device lock, reads the shared record, tells the server, deletes
 * the record and raises a stored time mark. The lock comes first, so that these steps run under
 * it. A failed server call does not stop the local steps, but a store that cannot be read or
 * cleared ends the call before the mark is raised.
 */
#include "vebro/signin/signout.h"

#include <limits>
#include <string>

#include "support/unique_fd.h"
#include "vebro/signin/device.h"
#include "vebro/signin/net.h"
#include "vebro/signin/record.h"

namespace vebro::signin {

void raise_signed_out_at(const std::filesystem::path& dir) {
  const std::int64_t old = read_signed_out_at(dir);
  // Larger than every earlier value, also when the clock went back.
  const std::int64_t next =
      old == std::numeric_limits<std::int64_t>::max() ? old : std::max(now_millis(), old + 1);
  const auto path = dir / "signed-out-at";
  auto fd = support::open_fd(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!fd) return;
  (void)support::write_all(fd.get(), std::to_string(next) + "\n");
}

support::Expected<bool, SigninError> sign_out_everywhere(SigninContext& context) {
  auto lock = acquire_device_lock(context.dir, context.lock_wait);
  if (!lock) return support::Unexpected{SigninError::busy()};

  const RecordLookup lookup = read_shared_record(context);
  if (lookup.kind == RecordLookup::Kind::StoreUnavailable)
    return support::Unexpected{SigninError::no_vault()};
  const bool found = lookup.kind == RecordLookup::Kind::Found;
  if (found) logout_everywhere(context.client, lookup.record.refresh_token);

  // An entry holding an invalid record goes too.
  if (!delete_record_secret(context)) return support::Unexpected{SigninError::no_vault()};

  (void)detail::create_dirs(context.dir);
  raise_signed_out_at(context.dir);
  // False means that no valid record was found; the mark has been raised all the same.
  return found;
}

}  // namespace vebro::signin
