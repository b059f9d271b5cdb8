#include "main/update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/text.h"
#include "main/child_process.h"

namespace calvory {

namespace {

constexpr std::size_t kMaxNameBytes = 128;
constexpr std::string_view kDownloadDirName = "vebro-update";

bool name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

enum class InstallerKind { kExe, kMsi, kAppImage, kDeb, kOther };

InstallerKind installer_kind(std::string_view name) {
  const std::string lower = ascii_lower(name);
  const std::string_view l = lower;
  if (l.ends_with(".exe")) return InstallerKind::kExe;
  if (l.ends_with(".msi")) return InstallerKind::kMsi;
  if (l.ends_with(".appimage")) return InstallerKind::kAppImage;
  if (l.ends_with(".deb")) return InstallerKind::kDeb;
  return InstallerKind::kOther;
}

// Values of the base64 alphabet; kSkip for the white space that is left out, kEnd for "=".
constexpr std::int8_t kBad = -1, kSkip = -2, kEnd = -3;
constexpr std::array<std::int8_t, 256> kBase64 = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(kBad);
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  for (char c : {' ', '\t', '\n', '\r'}) table[static_cast<unsigned char>(c)] = kSkip;
  table['='] = kEnd;
  return table;
}();

support::Unexpected<std::string> os_error(int err) {
  return support::fail(support::os_error_text(err));
}

fw::Expected<std::shared_ptr<UpdateSlot>> slot_of(const fw::App& app) {
  auto slot = app.state<UpdateSlot>();
  if (!slot) return support::fail("update state not registered");
  return slot;
}

}  // namespace

fw::OrderedJson update_progress_json(const UpdateProgress& progress) {
  return fw::OrderedJson{
      {"received", progress.received}, {"total", progress.total}, {"percent", progress.percent}};
}

fw::Expected<std::string> installer_name(std::string_view filename) {
  // 1. The last path part, in either separator, with only the allowed characters kept.
  const std::size_t cut = filename.find_last_of("/\\");
  const std::string_view last = cut == std::string_view::npos ? filename : filename.substr(cut + 1);
  std::string name;
  for (char c : last)
    if (name_char(c)) name += c;
  const std::size_t first = name.find_first_not_of('.');
  name = first == std::string::npos ? std::string() : name.substr(first);
  name.erase(name.find_last_not_of('.') + 1);
  // 2. and 3.
  if (name.empty() || name.size() > kMaxNameBytes) return support::fail("bad installer name");
  if (installer_kind(name) == InstallerKind::kOther)
    return support::fail("unsupported installer kind");
  return name;
}

fw::Expected<std::string> decode_base64(std::string_view data) {
  // Chunks are large and decoded on the main thread: the common run of four plain characters
  // goes through at once, everything else one character at a time.
  std::string out(data.size() / 4 * 3 + 3, '\0');
  std::size_t n = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t size = data.size();
  std::uint32_t bits = 0;
  int count = 0;
  std::size_t i = 0;
  while (i < size) {
    if (count == 0 && i + 4 <= size) {
      const int a = kBase64[in[i]], b = kBase64[in[i + 1]], c = kBase64[in[i + 2]],
                d = kBase64[in[i + 3]];
      if ((a | b | c | d) >= 0) {
        const std::uint32_t v = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
        out[n++] = static_cast<char>(v >> 16);
        out[n++] = static_cast<char>(v >> 8);
        out[n++] = static_cast<char>(v);
        i += 4;
        continue;
      }
    }
    const int v = kBase64[in[i++]];
    if (v == kSkip) continue;
    if (v == kEnd) break;
    if (v == kBad) return support::fail("bad base64");
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out[n++] = static_cast<char>((bits >> count) & 0xFF);
    }
  }
  out.resize(n);
  return out;
}

std::int32_t update_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return -1;
  const double percent =
      std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
  return static_cast<std::int32_t>(std::min(percent, 100.0));
}

std::filesystem::path temporary_directory() {
  const char* tmp = std::getenv("TMPDIR");
  return (tmp && *tmp) ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
}

fw::Expected<support::UniqueFd> open_download_directory(const std::filesystem::path& dir) {
  if (dir.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) return os_error(ec.value());
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return os_error(errno);
  // Checked on the open directory itself, so nothing can be swapped in after the check.
  support::UniqueFd fd = support::open_fd(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!fd) {
    const int err = errno;
    struct stat link {};
    if (::lstat(dir.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
      return support::fail("unsafe download directory");
    // Something other than a directory under that name.
    return os_error(err == ENOTDIR ? EEXIST : err);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return os_error(errno);
  if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return support::fail("unsafe download directory");
  return fd;
}

std::string path_text(const std::filesystem::path& path) {
  return replace_invalid_utf8(path.native());
}

fw::Expected<std::string> vebro_update_begin(UpdateSlot& slot, std::string_view filename,
                                             std::optional<std::uint64_t> total,
                                             const std::filesystem::path& temp_dir) {
  auto name = installer_name(filename);
  if (!name) return support::fail(name.error());
  const std::filesystem::path dir = temp_dir / kDownloadDirName;
  auto dir_fd = open_download_directory(dir);
  if (!dir_fd) return support::fail(dir_fd.error());
  int fd = -1;
  do
    fd = ::openat(dir_fd->get(), name->c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return os_error(errno);
  support::UniqueFd(fd).reset();  // created empty; chunks reopen it for appending

  const std::filesystem::path file = dir / *name;
  {
    std::lock_guard lock(slot.mutex);
    slot.path = file;
    slot.total = total.value_or(0);
    slot.received = 0;
  }
  return path_text(file);
}

fw::Expected<UpdateProgress> append_update_chunk(UpdateSlot& slot, std::string_view data) {
  auto bytes = decode_base64(data);
  if (!bytes) return support::fail(bytes.error());
  UpdateProgress progress;
  {
    std::lock_guard lock(slot.mutex);
    if (!slot.path) return support::fail("no download in progress");
    // No creation: a file removed since the last chunk is an error, not a fresh start.
    support::UniqueFd file = support::open_fd(slot.path->c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW);
    if (!file) return os_error(errno);
    if (!support::write_all(file.get(), *bytes)) return os_error(errno);
    slot.received += bytes->size();
    progress.received = slot.received;
    progress.total = slot.total;
  }
  progress.percent = update_percent(progress.received, progress.total);
  return progress;
}

fw::Expected<std::uint64_t> vebro_update_chunk(const fw::App& app, UpdateSlot& slot,
                                               std::string_view data) {
  auto progress = append_update_chunk(slot, data);
  if (!progress) return support::fail(progress.error());
  (void)emit_update_progress(app, *progress);
  return progress->received;
}

fw::Expected<std::filesystem::path> completed_download(UpdateSlot& slot) {
  std::filesystem::path path;
  std::uint64_t total = 0, received = 0;
  {
    std::lock_guard lock(slot.mutex);
    if (!slot.path) return support::fail("no download in progress");
    path = *slot.path;
    total = slot.total;
    received = slot.received;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_size == 0 ||
      static_cast<std::uint64_t>(st.st_size) != received)
    return support::fail("incomplete download");
  if (total != 0 && total != received) return support::fail("size mismatch");
  return path;
}

std::vector<std::string> installer_command(const std::filesystem::path& file) {
  switch (installer_kind(file.filename().native())) {
    case InstallerKind::kExe:
    case InstallerKind::kMsi:
      return {file.native(), "/S", "/UPDATE", "/R"};
    case InstallerKind::kAppImage:
      return {file.native()};
    case InstallerKind::kDeb:
    case InstallerKind::kOther:
      break;
  }
  return {"xdg-open", file.native()};
}

fw::Status start_installer(const std::filesystem::path& file) {
  const InstallerKind kind = installer_kind(file.filename().native());
  if (kind == InstallerKind::kAppImage) (void)::chmod(file.c_str(), 0755);
  const std::vector<std::string> argv = installer_command(file);
  // The downloaded file is run by its path; only the opener is looked up on PATH.
  const bool by_path = kind == InstallerKind::kExe || kind == InstallerKind::kMsi ||
                       kind == InstallerKind::kAppImage;
  auto started = start_program(argv, ChildOutput::kDiscard, !by_path);
  if (!started) return support::fail("Failed to start installer: " + started.error());
  return {};
}

fw::Expected<std::string> vebro_update_install(const fw::App& app, UpdateSlot& slot) {
  auto file = completed_download(slot);
  if (!file) return support::fail(file.error());
  SUPPORT_TRY(start_installer(*file));
  try {
    std::thread(exit_after_install, app).detach();
  } catch (const std::system_error&) {
    fw::fatal("failed to spawn thread");
  }
  return path_text(*file);
}

fw::Status emit_update_progress(const fw::App& app, const UpdateProgress& progress) {
  return app.emit(kUpdateProgressEvent, update_progress_json(progress));
}

void exit_after_install(fw::App app) {
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  if (app.request_exit(0)) return;
  // The loop is already gone: nothing else will end the process.
  app.cleanup_before_exit();
  std::exit(0);
}

void cmd_vebro_update_begin(fw::Invocation& invocation) {
  const fw::Resolver& resolver = invocation.resolver;
  auto slot = slot_of(invocation.app);
  if (!slot) return resolver.reject(slot.error());
  auto filename = fw::arg_string(invocation, "filename");
  if (!filename) return resolver.reject(filename.error());
  auto total = fw::arg_opt_u64(invocation, "total");
  if (!total) return resolver.reject(total.error());
  resolver.reply(vebro_update_begin(**slot, *filename, *total, temporary_directory()));
}

void cmd_vebro_update_chunk(fw::Invocation& invocation) {
  const fw::Resolver& resolver = invocation.resolver;
  auto slot = slot_of(invocation.app);
  if (!slot) return resolver.reject(slot.error());
  auto data = fw::arg_string(invocation, "data");
  if (!data) return resolver.reject(data.error());
  resolver.reply(vebro_update_chunk(invocation.app, **slot, *data));
}

void cmd_vebro_update_install(fw::Invocation& invocation) {
  const fw::Resolver& resolver = invocation.resolver;
  auto slot = slot_of(invocation.app);
  if (!slot) return resolver.reject(slot.error());
  resolver.reply(vebro_update_install(invocation.app, **slot));
}

}  // namespace calvory
