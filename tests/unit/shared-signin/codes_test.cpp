// Result codes, the switch and the log line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "vebro/signin/codes.h"

namespace {
using namespace vebro::signin;

TEST(SigninCodes, SwitchTable) {
  struct Case {
    const char* value;  // nullptr: unset
    bool enabled;
  };
  const Case cases[] = {
      {nullptr, true},
      {"", true},
      {"00", true},
      {"false", true},
      {"off", true},
      {"1", true},
      {"0x", true},
      {"0 0", true},
      {"\xff", true},
      {"0", false},
      {" 0 ", false},
      {"0\n", false},
      {"\t0\t", false},
      {"\r\n0\v\f", false},
      {"\u00A00\u3000", false},
      {"\u20280\u2029", false},
      {"\u200B0", true},  // zero-width space is not White_Space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    EXPECT_EQ(shared_signin_enabled_for(c.value), c.enabled);
  }
}

// The variable changes between calls within one process, so a value remembered from the first call
// would fail here. It ends unset, leaving the default for tests that run later.
TEST(SigninCodes, SwitchReadsTheEnvironmentEveryTime) {
  ::unsetenv("VEBRO_SHARED_SIGNIN");
  EXPECT_TRUE(shared_signin_enabled());
  ::setenv("VEBRO_SHARED_SIGNIN", " 0\n", 1);
  EXPECT_FALSE(shared_signin_enabled());
  ::setenv("VEBRO_SHARED_SIGNIN", "1", 1);
  EXPECT_TRUE(shared_signin_enabled());
  ::unsetenv("VEBRO_SHARED_SIGNIN");
}

TEST(SigninCodes, CodeTexts) {
  EXPECT_EQ(code_text(SigninError::busy()), "busy");
  EXPECT_EQ(code_text(SigninError::refused()), "refused");
  EXPECT_EQ(code_text(SigninError::no_vault()), "no-vault");
  EXPECT_EQ(code_text(SigninError::bad_token()), "bad-token");
  EXPECT_EQ(code_text(SigninError::bad_ticket()), "bad-ticket");
  EXPECT_EQ(code_text(SigninError::unavailable()), "unavailable");
  EXPECT_EQ(code_text(SigninError::bad_reply()), "bad-reply");

  const std::pair<StartReason, const char*> reasons[] = {{StartReason::NoRecord, "no-record"},
                                                         {StartReason::Refused, "refused"},
                                                         {StartReason::Offline, "offline"},
                                                         {StartReason::Busy, "busy"},
                                                         {StartReason::NoVault, "no-vault"}};
  for (auto [reason, text] : reasons) EXPECT_EQ(code_text(reason), text);

  // Pins the numeric values, so reordering the enumerators fails here even if the names stay the
  // same.
  EXPECT_EQ(static_cast<int>(NetError::Refused), 0);
  EXPECT_EQ(static_cast<int>(NetError::Unavailable), 1);
  EXPECT_EQ(static_cast<int>(NetError::BadReply), 2);
}

TEST(SigninCodes, NetErrorTable) {
  EXPECT_EQ(signin_error_from(NetError::Refused), SigninError::refused());
  EXPECT_EQ(signin_error_from(NetError::Unavailable), SigninError::unavailable());
  EXPECT_EQ(signin_error_from(NetError::BadReply), SigninError::bad_reply());
  EXPECT_EQ(signin_error_from(NetError::Unavailable).kind, SigninErrorKind::Text);
}

TEST(SigninCodes, LogLineOnStandardError) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  // Keeps a copy of the real standard error, which is put back before any check, so that failure
  // messages reach the terminal and not the pipe.
  int saved = ::dup(2);
  ::dup2(pipe_fds[1], 2);
  // Nothing reads the pipe while these lines are written, which works because both fit easily in
  // its buffer.
  signin_log("start: own sign-in (no-record)");
  signin_log("start: shared session \u2192 ticket hand-off");
  ::dup2(saved, 2);
  ::close(saved);
  ::close(pipe_fds[1]);
  // By now both descriptors of the write end are gone, one replaced by the restored standard error
  // and one closed. Otherwise the reading loop would never see the end of the data and would
  // block.
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0) got.append(buf, n);
  ::close(pipe_fds[0]);
  EXPECT_EQ(got,
            "[vebro-signin] start: own sign-in (no-record)\n"
            "[vebro-signin] start: shared session \u2192 ticket hand-off\n");
}

}  // namespace
