/*
 * Follows an update from the offered file name to the started installer. The helpers without state
 * are checked first, through tables of inputs with the exact value or error text expected. The
 * download itself passes through one UpdateSlot: vebro_update_begin makes the directory and an
 * empty file, append_update_chunk decodes and adds data, and completed_download compares the file
 * with the counts. That order matters, because the later steps refuse a slot in which nothing was
 * begun. The download tests use real files under a temporary directory, and several expected
 * errors carry Linux errno texts and numbers.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "main/update.h"

namespace calvory {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// A file that can't be opened reads as an empty string. The wait for the installer log below
// relies on this, since the log doesn't exist until the first script has run.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Uses lstat, so a symbolic link would report its own mode and not its target's. The mask drops
// the file type and keeps the permission, set-id and sticky bits.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(main_installer_name, LastPartCleanedAndKindChecked) {
  struct Case {
    std::string filename;
    std::string expected;
    bool ok;
  };
  const std::string n124(124, 'n');
  // Both slash kinds end a directory part, then characters outside the kept set vanish and outer
  // dots are trimmed: "$(rm -rf).deb" loses "$", "(", the space and ")" and becomes "rm-rf.deb".
  // An empty or overlong result is a bad name. The kind is judged on the cleaned name, ignoring
  // case, so "Setupv2.EXE" passes while "setup.exe.txt" fails on its last extension.
  const std::vector<Case> cases = {
      {"../../x/Setup v2.EXE", "Setupv2.EXE", true},
      {"C:\\Users\\me\\Calvory-1.2.msi", "Calvory-1.2.msi", true},
      {"dir\\sub/app.AppImage", "app.AppImage", true},
      {"calvory_1.0_amd64.deb", "calvory_1.0_amd64.deb", true},
      {"..setup.exe..", "setup.exe", true},
      {"s\u00e9tup\t.exe", "stup.exe", true},
      {"$(rm -rf).deb", "rm-rf.deb", true},
      {n124 + ".exe", n124 + ".exe", true},                // 128 bytes
      {"n" + n124 + ".exe", "bad installer name", false},  // 129 bytes
      {"...", "bad installer name", false},
      {"", "bad installer name", false},
      {"a/", "bad installer name", false},
      {"\u0628\u0628", "bad installer name", false},
      {"a.zip", "unsupported installer kind", false},
      {"exe", "unsupported installer kind", false},
      {".exe", "unsupported installer kind", false},  // the leading dot goes
      {"setup.exe.txt", "unsupported installer kind", false},
  };
  for (const Case& c : cases) {
    const auto got = installer_name(c.filename);
    // Must be an ASSERT: if the outcome differs from the table, the next line would read the value
    // of an error or the error of a value.
    ASSERT_EQ(static_cast<bool>(got), c.ok) << c.filename;
    EXPECT_EQ(c.ok ? *got : got.error(), c.expected) << c.filename;
  }
}

TEST(main_decode_base64, StandardAlphabetPaddingAndWhiteSpace) {
  struct Case {
    std::string data;
    std::string expected;
    bool ok;
  };
  // Four characters give three bytes, and a shorter tail gives only its whole bytes: "QQ" holds 12
  // bits, so one byte comes out and 4 bits are dropped, while "Q" holds 6 and gives none. The
  // first "=" ends decoding, whatever follows. Only space, tab, line feed and carriage return are
  // skipped, so a form feed is an error, as are "-" and "_" of the URL alphabet. The row with zero
  // bytes passes a length because a plain literal would end at the first NUL.
  const std::vector<Case> cases = {
      {"QUJD", "ABC", true},
      {"QQ==", "A", true},
      {"QQ", "A", true},  // padding optional, left-over bits dropped
      {"QQ==QUJD", "A", true},
      {"Q", "", true},
      {"", "", true},
      {" Q U\tJ\nD\r", "ABC", true},
      {"+/+/", "\xfb\xff\xbf", true},
      {"AAEC", std::string("\x00\x01\x02", 3), true},
      {"QU JDQU\nJD", "ABCABC", true},
      {"QUJDQQ==QUJD", "ABCA", true},
      {"QUJDQ=UJD", "ABC", true},
      {"QUJD!", "bad base64", false},
      {"QUJ!QUJD", "bad base64", false},
      {"QU-D", "bad base64", false},
      {"QU_D", "bad base64", false},
      {"QUJD\f", "bad base64", false},
  };
  for (const Case& c : cases) {
    const auto got = decode_base64(c.data);
    ASSERT_EQ(static_cast<bool>(got), c.ok) << c.data;
    EXPECT_EQ(c.ok ? *got : got.error(), c.expected) << c.data;
  }
}

// Runs of four plain characters take a shortcut; random texts with white space, padding and
// stray characters must decode exactly as one character at a time does.
TEST(main_decode_base64, SameAsOneCharacterAtATime) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The slow model to compare with: nullopt means a stray character before any "=". Characters
  // after the first "=" are never looked at, so a "*" there is no error.
  const auto reference = [&](std::string_view text) -> std::optional<std::string> {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
      if (c == '=') break;
      const auto at = alphabet.find(c);
      if (at == std::string::npos) return std::nullopt;
      // Older bits may shift out of the top of the 32-bit word without harm, since fewer than 8 of
      // them are still waiting when six more arrive.
      bits = bits << 6 | static_cast<std::uint32_t>(at);
      count += 6;
      if (count >= 8) {
        count -= 8;
        // The shift binds tighter than the mask, so this takes the oldest 8 waiting bits. For "QU"
        // the values 16 and 20 make 010000 010100; with count down to 4 the byte is 01000001, "A",
        // and 0100 waits for the next character.
        out += static_cast<char>(bits >> count & 0xFF);
      }
    }
    return out;
  };
  // Three alphabets make 192 plain characters against 6 special ones, so runs of four plain
  // characters stay common while breaks still fall at varied places within a group.
  const std::string extra = alphabet + alphabet + alphabet + " \n\t\r=*";
  // A fixed seed makes each run try the same 2000 texts, so a failure can be repeated.
  std::uint32_t seed = 7;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    seed = seed * 1103515245u + 12345u;
    // Takes the upper half because the low bits of this kind of generator repeat after short
    // periods. Lengths run from 0 to 39.
    const std::size_t length = (seed >> 16) % 40;
    for (std::size_t i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      text += extra[(seed >> 16) % extra.size()];
    }
    const auto want = reference(text);
    const auto got = decode_base64(text);
    ASSERT_EQ(static_cast<bool>(got), want.has_value()) << text;
    if (want) {
      EXPECT_EQ(*got, *want) << text;
    }
  }
}

TEST(main_update_percent, RoundedCappedAndMinusOneWithoutTotal) {
  struct Case {
    std::uint64_t received, total;
    int expected;
  };
  // Halves round up, so 1 of 200 is 0.5 and gives 1. A count beyond the total is capped at 100,
  // and the row with UINT64_MAX would catch a multiplication by 100 that wraps around in 64 bits.
  const std::vector<Case> cases = {
      {0, 0, -1},  {123, 0, -1}, {1024, 4096, 25},  {1, 3, 33},        {2, 3, 67},
      {1, 200, 1}, {0, 10, 0},   {4096, 4096, 100}, {5000, 4096, 100}, {UINT64_MAX, 1, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(update_percent(c.received, c.total), c.expected) << c.received << "/" << c.total;
  // The page sees the keys in this order.
  EXPECT_EQ(update_progress_json({1024, 4096, 25}).dump(),
            R"({"received":1024,"total":4096,"percent":25})");
}

// Linux paths may hold bytes that aren't UTF-8, so the text form can differ from the path and must
// not be used to open the file again.
TEST(main_path_text, InvalidUtf8Replaced) {
  EXPECT_EQ(path_text("/tmp/\u0628/a.deb"), "/tmp/\u0628/a.deb");
  EXPECT_EQ(path_text("/tmp/\xff/a"), "/tmp/\uFFFD/a");
  EXPECT_EQ(path_text("/t\xe2\x82/x"), "/t\uFFFD/x");          // a cut sequence is one replacement
  EXPECT_EQ(path_text("\xed\xa0\x80"), "\uFFFD\uFFFD\uFFFD");  // surrogates are not UTF-8
}

// Googletest builds a new fixture for each test, so every test begins with an untouched slot as
// well as an empty directory.
class main_update_download : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart; the removal that follows
    // clears what an earlier process with the same id may have left.
    tmp_ = fs::temp_directory_path() / ("update-test-" + std::to_string(::getpid()));
    fs::remove_all(tmp_);
    fs::create_directories(tmp_);
    // Only named here, not created: the tests need vebro_update_begin to make it, or put a link, a
    // file or a directory with other rights in its place first.
    dir_ = tmp_ / "vebro-update";
  }
  void TearDown() override { fs::remove_all(tmp_); }

  fs::path tmp_, dir_;
  UpdateSlot slot_;
};

TEST_F(main_update_download, ChunksAppendAndReportProgressUntilComplete) {
  const auto path = vebro_update_begin(slot_, "../../x/Setup v2.EXE", 6, tmp_);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, (dir_ / "Setupv2.EXE").native());
  EXPECT_EQ(mode_of(dir_), 0700u);
  EXPECT_TRUE(fs::exists(*path));

  struct Step {
    std::string data;
    std::uint64_t received;
    int percent;
  };
  // Each chunk is decoded on its own, so padding in the middle of a download is fine. "R\nA=="
  // adds the single byte "D", making 4 of 6, or 66.7, reported as 67. An empty chunk is accepted
  // and just reports the present state.
  for (const Step& s :
       std::vector<Step>{{"", 0, 0}, {"QUJD", 3, 50}, {"R\nA==", 4, 67}, {"RUY=", 6, 100}}) {
    const auto got = append_update_chunk(slot_, s.data);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->received, s.received) << s.data;
    EXPECT_EQ(got->total, 6u);
    EXPECT_EQ(got->percent, s.percent) << s.data;
  }
  EXPECT_EQ(read_file(*path), "ABCDEF");
  const auto done = completed_download(slot_);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->native(), *path);
}

TEST_F(main_update_download, ErrorsLeaveTheCountAlone) {
  // Decoding comes first, then the slot.
  EXPECT_EQ(append_update_chunk(slot_, "!").error(), "bad base64");
  EXPECT_EQ(append_update_chunk(slot_, "QUJD").error(), "no download in progress");
  EXPECT_EQ(completed_download(slot_).error(), "no download in progress");

  // Without a total the percentage stays -1 and there is no size to compare at the end.
  const auto path = vebro_update_begin(slot_, "a.deb", std::nullopt, tmp_);
  ASSERT_TRUE(path);
  EXPECT_EQ(completed_download(slot_).error(), "incomplete download");  // empty file
  const auto first = append_update_chunk(slot_, "QUJD");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->percent, -1);
  EXPECT_EQ(append_update_chunk(slot_, "QU*D").error(), "bad base64");
  EXPECT_TRUE(completed_download(slot_));  // no total: only the file size counts

  // The temporary stream closes at the end of the statement, so the byte is on disk before the
  // check: 4 bytes in the file against 3 counted.
  std::ofstream(*path, std::ios::app) << "X";  // the file grew behind our back
  EXPECT_EQ(completed_download(slot_).error(), "incomplete download");

  fs::remove(*path);
  EXPECT_EQ(append_update_chunk(slot_, "QUJD").error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(*path));  // appending never creates it
  std::lock_guard lock(slot_.mutex);
  // Only the one good chunk counted. The bad base64 and the append to the removed file added
  // nothing.
  EXPECT_EQ(slot_.received, 3u);
}

TEST_F(main_update_download, SizeMismatchAndRestart) {
  ASSERT_TRUE(vebro_update_begin(slot_, "old.exe", 100, tmp_));
  ASSERT_TRUE(append_update_chunk(slot_, "QUJD"));
  // The file holds the 3 bytes counted, so it isn't "incomplete"; it is the announced total of 100
  // that doesn't match.
  EXPECT_EQ(completed_download(slot_).error(), "size mismatch");

  // A new begin replaces the download and truncates a file of the same name.
  const auto path = vebro_update_begin(slot_, "old.exe", 2, tmp_);
  ASSERT_TRUE(path);
  EXPECT_EQ(read_file(*path), "");
  const auto got = append_update_chunk(slot_, "QUI=");
  ASSERT_TRUE(got);
  // The count restarted with the new begin; carried over from the first download it would be 5.
  EXPECT_EQ(got->received, 2u);
  EXPECT_EQ(got->percent, 100);
  EXPECT_TRUE(completed_download(slot_));
}

TEST_F(main_update_download, UnsafeDirectoriesAndLinksRefused) {
  const std::string unsafe = "unsafe download directory";
  fs::create_directories(tmp_ / "elsewhere");
  // The link leads to a perfectly usable directory, so the refusal is for being a link. The
  // emptiness check then shows that nothing was written through it.
  fs::create_directory_symlink(tmp_ / "elsewhere", dir_);
  EXPECT_EQ(vebro_update_begin(slot_, "a.deb", 0, tmp_).error(), unsafe);
  EXPECT_TRUE(fs::is_empty(tmp_ / "elsewhere"));
  fs::remove(dir_);

  fs::create_directory(dir_);
  fs::permissions(dir_, fs::perms::all);  // 0777
  EXPECT_EQ(vebro_update_begin(slot_, "a.deb", 0, tmp_).error(), unsafe);
  // The rule concerns write access for group and others, not an exact mode, so reading by the
  // group and passing through by others are accepted.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec);
  EXPECT_TRUE(vebro_update_begin(slot_, "a.deb", 0, tmp_));  // 0751: nobody else writes

  // A link planted under the file's name is not followed.
  fs::remove(dir_ / "a.deb");
  // The target doesn't exist, so following the link would create it, which the later exists check
  // would notice.
  fs::create_symlink(tmp_ / "target", dir_ / "b.deb");
  EXPECT_EQ(vebro_update_begin(slot_, "b.deb", 0, tmp_).error(),
            "Too many levels of symbolic links (os error 40)");
  EXPECT_FALSE(fs::exists(tmp_ / "target"));
  fs::remove_all(dir_);

  std::ofstream(dir_) << "a file";
  EXPECT_EQ(vebro_update_begin(slot_, "a.deb", 0, tmp_).error(), "File exists (os error 17)");
  fs::remove(dir_);

  // A refused begin keeps the download begun before it.
  std::lock_guard lock(slot_.mutex);
  // The last begin that succeeded was for a.deb. The slot still names it although the file has
  // since been removed.
  EXPECT_EQ(slot_.path, dir_ / "a.deb");
}

TEST_F(main_update_download, DirectoryOfAnotherUserRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a directory to another user";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  fs::create_directory(dir_);
  // Owner-only rights leave the foreign owner as the sole ground for refusal.
  fs::permissions(dir_, fs::perms::owner_all);
  ASSERT_EQ(::chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  EXPECT_EQ(vebro_update_begin(slot_, "a.deb", 0, tmp_).error(), "unsafe download directory");
}

TEST_F(main_update_download, MissingParentsAreMade) {
  const auto path = vebro_update_begin(slot_, "x.msi", 0, tmp_ / "a" / "b");
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, (tmp_ / "a" / "b" / "vebro-update" / "x.msi").native());
}

TEST(main_installer_command, ByKindOfTheFileName) {
  struct Case {
    std::string file;
    Args expected;
  };
  // Windows kinds run themselves with the switches, an AppImage runs bare, and what is left, even
  // a path with no file name, goes to xdg-open.
  const std::vector<Case> cases = {
      {"/t/Setup.EXE", {"/t/Setup.EXE", "/S", "/UPDATE", "/R"}},
      {"/t/a.msi", {"/t/a.msi", "/S", "/UPDATE", "/R"}},
      {"/t/Calvory.AppImage", {"/t/Calvory.AppImage"}},
      {"/t/calvory.deb", {"xdg-open", "/t/calvory.deb"}},
      {"/t/", {"xdg-open", "/t/"}},
  };
  for (const Case& c : cases) EXPECT_EQ(installer_command(c.file), c.expected) << c.file;
}

TEST_F(main_update_download, InstallersStartWithTheirArguments) {
  const fs::path bin = tmp_ / "bin";
  const fs::path log = tmp_ / "calls";
  fs::create_directories(bin);
  ::setenv("PATH", (bin.native() + ":/usr/bin:/bin").c_str(), 1);
  const std::string record =
      "#!/bin/sh\n{ printf '%s' \"$0\"; for a in \"$@\"; do printf ' %s' \"$a\"; done; echo; } >> "
      "'" +
      log.native() + "'\n";
  std::ofstream(bin / "xdg-open") << record;
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);

  // Polls because the script may still be running when start_installer returns. After about 5
  // seconds it gives up and returns what is there, so a missing call shows as a text mismatch and
  // not as a hang.
  const auto wait_log = [&](std::size_t lines) {
    for (int i = 0; i < 100; ++i) {
      const std::string text = read_file(log);
      if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return read_file(log);
  };

  const auto deb = vebro_update_begin(slot_, "calvory.deb", 0, tmp_);
  ASSERT_TRUE(deb);
  ASSERT_TRUE(start_installer(*deb));
  EXPECT_EQ(wait_log(1), (bin / "xdg-open").native() + " " + *deb + "\n");

  const auto image = vebro_update_begin(slot_, "Calvory.AppImage", 0, tmp_);
  ASSERT_TRUE(image);
  // Fills the empty download with the recording script. The stream must be closed before the
  // start, as Linux can refuse to execute a file still open for writing.
  std::ofstream(*image) << record;
  ASSERT_TRUE(start_installer(*image));
  EXPECT_EQ(mode_of(*image), 0755u);
  // Skips the first log line, left by the .deb, so only the AppImage's call is compared: its path
  // with no arguments.
  EXPECT_EQ(wait_log(2).substr(read_file(log).find('\n') + 1), *image + "\n");

  // Downloaded files are not executable until made so; the start failure says why.
  const auto exe = vebro_update_begin(slot_, "setup.exe", 0, tmp_);
  ASSERT_TRUE(exe);
  // This holds for root too, which can't execute a file that has no execute bit at all.
  EXPECT_EQ(start_installer(*exe).error(),
            "Failed to start installer: Permission denied (os error 13)");
}

}  // namespace
}  // namespace calvory
