#pragma once
// Update download in base64 chunks, its progress event and the installer start.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"
#include "main/update_slot.h"
#include "support/unique_fd.h"

namespace calvory {

// Payload of "vebro://update-progress".
struct UpdateProgress {
  std::uint64_t received = 0;
  std::uint64_t total = 0;   // 0 when no total was given
  std::int32_t percent = 0;  // -1 when no total was given
};

inline constexpr std::string_view kUpdateProgressEvent = "vebro://update-progress";

fw::OrderedJson update_progress_json(const UpdateProgress& progress);

// The installer's file name from a page's `filename`: its last path part, only ASCII letters,
// digits, "-", "." and "_", no leading or trailing dots, at most 128 bytes, ending in an
// installer kind; otherwise "bad installer name" or "unsupported installer kind".
fw::Expected<std::string> installer_name(std::string_view filename);

// Standard base64 with white space skipped, the first "=" ending the data, optional padding
// and left-over bits dropped; any other character gives "bad base64".
fw::Expected<std::string> decode_base64(std::string_view data);

// -1 without a total; otherwise received / total in percent, rounded, at most 100.
std::int32_t update_percent(std::uint64_t received, std::uint64_t total);

// TMPDIR, or /tmp when it is unset or empty.
std::filesystem::path temporary_directory();

// Makes `dir` (mode 0700, parents as needed) or accepts it when it is a real directory of
// ours that nobody else may write to, and opens it; "unsafe download directory" otherwise.
// The installer is run from there, so no other user may place or swap files in it.
fw::Expected<support::UniqueFd> open_download_directory(const std::filesystem::path& dir);

// The path as text, invalid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The three commands' bodies. The temporary directory is a parameter for tests.
fw::Expected<std::string> vebro_update_begin(UpdateSlot& slot, std::string_view filename,
                                             std::optional<std::uint64_t> total,
                                             const std::filesystem::path& temp_dir);
// Appends one chunk; the progress after it, for the caller to report.
fw::Expected<UpdateProgress> append_update_chunk(UpdateSlot& slot, std::string_view data);
fw::Expected<std::uint64_t> vebro_update_chunk(const fw::App& app, UpdateSlot& slot,
                                               std::string_view data);
// The downloaded file, when it is complete and of the announced size.
fw::Expected<std::filesystem::path> completed_download(UpdateSlot& slot);
// The process that installs `file`, by its kind.
std::vector<std::string> installer_command(const std::filesystem::path& file);
// Starts the installer of `file` (an AppImage is made executable first).
fw::Status start_installer(const std::filesystem::path& file);
fw::Expected<std::string> vebro_update_install(const fw::App& app, UpdateSlot& slot);

// Emits the progress event to every webview; failures are the caller's to ignore.
fw::Status emit_update_progress(const fw::App& app, const UpdateProgress& progress);
// Body of the delayed-exit thread: the installer takes over after a short pause.
void exit_after_install(fw::App app);

void cmd_vebro_update_begin(fw::Invocation& invocation);
void cmd_vebro_update_chunk(fw::Invocation& invocation);
void cmd_vebro_update_install(fw::Invocation& invocation);

}  // namespace calvory
