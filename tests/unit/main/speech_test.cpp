/*
 * Checks how text becomes a call of the speech program, first as pure functions and then with real
 * child processes. The pure tests pin the rate, the language, the cut to a number of characters
 * and the argument order. The process tests put a small shell script named spd-say on a private
 * PATH; it appends its arguments to a log, which the fixture reads back as a list of calls.
 * Because the script runs in a process of its own, tests wait for the log to fill before they
 * compare, or wait a fixed time to show that nothing more was run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "main/child_process.h"
#include "main/speech.h"

namespace calvory {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The result is the distance from normal speed in percent, rounded and kept within -90 to 100:
// 1.234 gives 23.4 and so 23, while 0.0 would give -100 and stops at -90. NaN counts as normal
// speed. 1.125 and 0.875 are exact in a float, so they are true ties, 12.5 and -12.5.
TEST(main_speech_rate, ClampedRoundedAndSaturated) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<std::pair<float, int>> cases = {
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {1.0f, 0},
      {2.0f, 100},
      {0.1f, -90},
      {1.234f, 23},
      {5.0f, 100},
      {0.0f, -90},
      {-3.0f, -90},
      {1.125f, 13},  // 12.5 rounds away from zero
      {0.875f, -13},
      {1.5f, 50},
      {inf, 100},
      {-inf, -90},
  };
  for (auto [rate, expected] : cases) EXPECT_EQ(speech_rate(rate), expected) << rate;
}

// The first separator of either kind ends the language, so "zh_Hant-TW" gives "zh". A leading
// separator gives an empty language, not an error.
TEST(main_speech_language, PartBeforeFirstDashOrUnderscore) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"fa-IR", "fa"}, {"en_US", "en"}, {"de", "de"},      {"zh_Hant-TW", "zh"},
      {"-x", ""},      {"", ""},        {"pt-BR_x", "pt"},
  };
  for (const auto& [lang, expected] : cases) EXPECT_EQ(speech_language(lang), expected) << lang;
}

TEST(main_speech_cut, FirstScalarValuesNotBytes) {
  std::string persian;
  for (int i = 0; i < 500; ++i) persian += "\u0628";  // two bytes each
  EXPECT_EQ(first_scalars(persian, 400), persian.substr(0, 800));
  const std::string ascii(450, 'a');
  EXPECT_EQ(first_scalars(ascii, 400), std::string(400, 'a'));
  const std::string emoji = "\U0001F600\U0001F601\U0001F602";  // four bytes each
  EXPECT_EQ(first_scalars(emoji, 2), "\U0001F600\U0001F601");
  EXPECT_EQ(first_scalars("short", 400), "short");
  EXPECT_EQ(first_scalars("", 400), "");
  EXPECT_EQ(first_scalars("a\u00e9b", 2), "a\u00e9");
}

// The "--" keeps a text such as "-C" from being read as an option. A missing language leaves out
// "-l", but one that is empty after the cut, as from "-", is still passed as an empty argument.
TEST(main_speak_arguments, RateThenLanguageThenTextAfterEndOfOptions) {
  EXPECT_EQ(speak_arguments("spd-say", "hello", std::nullopt, 1.0f),
            (Args{"spd-say", "-r", "0", "--", "hello"}));
  EXPECT_EQ(speak_arguments("spd-say", "-C", std::string("fa-IR"), 0.1f),
            (Args{"spd-say", "-r", "-90", "-l", "fa", "--", "-C"}));
  EXPECT_EQ(speak_arguments("spd-say", " x ", std::string("-"), 2.0f),
            (Args{"spd-say", "-r", "100", "-l", "", "--", " x "}));
}

// A PATH with `which` and, when asked for, a recording spd-say; each call of the stand-in
// appends its arguments, each ended by \x1f, and \x1e after the call.
class main_speech_process : public ::testing::Test {
 protected:
  // The process id keeps test processes running side by side apart, and the first remove_all
  // clears what an earlier run may have left. PATH is replaced, not extended, so a speech program
  // installed on the machine cannot be found in place of the script.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("speech-test-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bin");
    fs::create_symlink("/usr/bin/which", dir_ / "bin" / "which");
    log_ = dir_ / "calls";
    ::setenv("PATH", (dir_ / "bin").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The braces gather one call's output under a single append. Octal 037 and 036 in the script are
  // the \x1f and \x1e that calls() splits on.
  void install_stub() {
    const fs::path stub = dir_ / "bin" / "spd-say";
    std::ofstream(stub) << "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\037' \"$a\"; done; "
                           "printf '\\036'; } >> '"
                        << log_.native() << "'\n";
    fs::permissions(stub, fs::perms::owner_all);
  }

  // A log of `-C \x1f \x1e`, without the blanks, gives one call with one argument. A missing log
  // reads as no calls, and a call still being written is left out until its \x1e arrives.
  std::vector<Args> calls() const {
    std::ifstream in(log_);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::vector<Args> out;
    Args current;
    std::string arg;
    for (char c : buffer.str()) {
      if (c == '\x1f') {
        current.push_back(arg);
        arg.clear();
      } else if (c == '\x1e') {
        out.push_back(current);
        current.clear();
      } else {
        arg += c;
      }
    }
    return out;
  }

  // Polls for up to 100 times 50 ms, about five seconds, then returns whatever is there; the
  // caller must check the count itself.
  std::vector<Args> wait_calls(std::size_t count) const {
    for (int i = 0; i < 100 && calls().size() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return calls();
  }

  fs::path dir_, log_;
};

// The text starts like an option and holds a shell substitution, so it arrives unchanged only if
// no shell and no option parsing touches it. It has 27 ASCII characters and 450 letters; the cut
// at 400 keeps 373 of the letters.
TEST_F(main_speech_process, SpeakStopsThenSpeaksWithExactlyTheArguments) {
  install_stub();
  EXPECT_EQ(find_tts_program(), std::optional<std::string>("spd-say"));
  std::string text = "-h --help; $(touch /tmp/x) ";
  for (int i = 0; i < 450; ++i) text += "\u0628";
  ASSERT_TRUE(tts_speak(text, std::string("fa-IR"), 1.234f));
  const std::string piece(first_scalars(text, 400));
  const auto got = wait_calls(2);
  ASSERT_EQ(got.size(), 2u);
  // The stop has to be recorded before the speech, as a stop arriving later could silence the new
  // text.
  EXPECT_EQ(got[0], (Args{"-C"}));
  EXPECT_EQ(got[1], (Args{"-r", "23", "-l", "fa", "--", piece}));

  tts_stop();
  EXPECT_EQ(wait_calls(3).back(), (Args{"-C"}));
}

TEST_F(main_speech_process, BlankTextRunsNothing) {
  install_stub();
  // U+3000 is a space outside ASCII, so blankness is judged by Unicode white space.
  for (const char* text : {"", "   ", "\t\n \u3000"})
    EXPECT_TRUE(tts_speak(text, std::nullopt, 1.0f));
  // That no call was made can only be seen by giving a stray one time to reach the log.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(calls().empty());
}

TEST_F(main_speech_process, WithoutTheProgramNoBackendAndAvailabilityIsProbedOnce) {
  EXPECT_EQ(find_tts_program(), std::nullopt);
  // Even blank text reports the missing program, so the lookup comes before the check for blank
  // text.
  const auto spoken = tts_speak("   ", std::nullopt, 1.0f);
  ASSERT_FALSE(spoken);
  EXPECT_EQ(spoken.error(), "no tts backend");
  tts_stop();  // nothing to run, and no error
  // This first question must be asked while the script is absent, because its answer is kept. No
  // other test in this file calls tts_available, which would fix the answer earlier.
  EXPECT_FALSE(tts_available());
  install_stub();
  EXPECT_TRUE(find_tts_program());
  EXPECT_FALSE(tts_available());  // the first answer stands for the process
}

TEST_F(main_speech_process, StartFailureAnswersTheOsText) {
  // Found on PATH, but its interpreter is missing: the start itself fails.
  const fs::path stub = dir_ / "bin" / "spd-say";
  // The file exists and is executable, but starting it gives "no such file" for the interpreter
  // named in its first line.
  std::ofstream(stub) << "#!/no/such/interpreter\n";
  fs::permissions(stub, fs::perms::owner_all);
  const auto spoken = tts_speak("hello", std::nullopt, 1.0f);
  ASSERT_FALSE(spoken);
  EXPECT_EQ(spoken.error(), "No such file or directory (os error 2)");
}

TEST_F(main_speech_process, TextWithANulByteIsNotCutButRefused) {
  // No argument can carry a NUL: the text is not spoken cut short, its start fails.
  install_stub();
  // The explicit length keeps the NUL and what follows it; without it the string would be just
  // "hello".
  const std::string text("hello\0world", 11);
  const auto spoken = tts_speak(text, std::nullopt, 1.0f);
  ASSERT_FALSE(spoken);
  EXPECT_EQ(spoken.error(), "Invalid argument (os error 22)");
  const auto in_lang = tts_speak("hello", std::string("fa\0-IR", 6), 1.0f);
  ASSERT_FALSE(in_lang);
  EXPECT_EQ(in_lang.error(), "Invalid argument (os error 22)");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Each refused speech had already run its stop, which is why two "-C" calls and nothing else are
  // in the log.
  EXPECT_EQ(calls(), (std::vector<Args>{{"-C"}, {"-C"}}));
}

TEST_F(main_speech_process, ProgramsStartedWithoutShellAndErrorsAreOsTexts) {
  const auto missing = start_program({"no-such-program-here"}, ChildOutput::kDiscard);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // A program that starts and then fails is not an error here: the result holds its exit status,
  // and only a failed start gives an error text.
  const auto status = run_program({"which", "no-such-program-here"}, ChildOutput::kDiscard);
  ASSERT_TRUE(status);
  EXPECT_NE(*status, 0);
}

}  // namespace
}  // namespace calvory
