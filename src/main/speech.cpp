#include "main/speech.h"

#include <cmath>
#include <limits>

#include "common/text.h"
#include "main/child_process.h"

namespace calvory {

std::optional<std::string> find_tts_program() {
  // The name, not the path `which` prints: the program is started from PATH like `which` found it.
  auto status = run_program({"which", "spd-say"}, ChildOutput::kDiscard);
  if (status && *status == 0) return std::string("spd-say");
  return std::nullopt;
}

std::int32_t speech_rate(float rate) {
  const float r = std::isnan(rate) ? rate : std::min(2.0f, std::max(0.1f, rate));
  const float x = std::round((r - 1.0f) * 100.0f);
  std::int32_t n = 0;
  if (std::isnan(x))
    n = 0;
  else if (x >= static_cast<float>(std::numeric_limits<std::int32_t>::max()))
    n = std::numeric_limits<std::int32_t>::max();
  else if (x <= static_cast<float>(std::numeric_limits<std::int32_t>::min()))
    n = std::numeric_limits<std::int32_t>::min();
  else
    n = static_cast<std::int32_t>(x);
  return std::min<std::int32_t>(100, std::max<std::int32_t>(-100, n));
}

std::string_view speech_language(std::string_view lang) {
  return lang.substr(0, lang.find_first_of("-_"));
}

std::string_view first_scalars(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Every byte but a continuation byte starts a scalar value.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen == count) return text.substr(0, i);
    ++seen;
  }
  return text;
}

std::vector<std::string> speak_arguments(std::string_view program, std::string_view piece,
                                         const std::optional<std::string>& lang, float rate) {
  std::vector<std::string> argv = {std::string(program), "-r", std::to_string(speech_rate(rate))};
  if (lang) {
    argv.emplace_back("-l");
    argv.emplace_back(speech_language(*lang));
  }
  // A page's text must never be read as an option, whatever it begins with.
  argv.emplace_back("--");
  argv.emplace_back(piece);
  return argv;
}

bool tts_available() {
  static const bool found = find_tts_program().has_value();
  return found;
}

void tts_stop() {
  if (auto program = find_tts_program()) (void)run_program({*program, "-C"}, ChildOutput::kInherit);
}

fw::Status tts_speak(std::string_view text, const std::optional<std::string>& lang, float rate) {
  const auto program = find_tts_program();
  if (!program) return support::fail("no tts backend");
  const std::string_view piece = first_scalars(text, kMaxSpokenScalars);
  if (trim_white_space(piece).empty()) return {};
  // A new text interrupts the one still being spoken.
  (void)run_program({*program, "-C"}, ChildOutput::kInherit);
  return start_program(speak_arguments(*program, piece, lang, rate), ChildOutput::kDiscard);
}

void cmd_tts_available(fw::Invocation& invocation) {
  invocation.resolver.resolve(tts_available());
}

void cmd_tts_stop(fw::Invocation& invocation) {
  tts_stop();
  invocation.resolver.resolve(nullptr);
}

void cmd_tts_speak(fw::Invocation& invocation) {
  const fw::Resolver& resolver = invocation.resolver;
  auto text = fw::arg_string(invocation, "text");
  if (!text) return resolver.reject(text.error());
  auto lang = fw::arg_opt_string(invocation, "lang");
  if (!lang) return resolver.reject(lang.error());
  auto rate = fw::arg_opt_f32(invocation, "rate");
  if (!rate) return resolver.reject(rate.error());
  resolver.reply(tts_speak(*text, *lang, rate->value_or(1.0f)));
}

}  // namespace calvory
