#pragma once
// Speech output through the desktop's speech program.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"

namespace calvory {

// "spd-say" when `which spd-say` succeeds, otherwise nothing.
std::optional<std::string> find_tts_program();

// The value after "-r": the rate clamped to 0.1..2.0, as a percentage off normal speed,
// rounded half away from zero, within -100..100 (NaN gives 0).
std::int32_t speech_rate(float rate);
// The language argument after "-l": the part before the first "-" or "_".
std::string_view speech_language(std::string_view lang);
// The first `count` Unicode scalar values of UTF-8 `text`.
std::string_view first_scalars(std::string_view text, std::size_t count);
// The longest text spoken at once, in Unicode scalar values.
inline constexpr std::size_t kMaxSpokenScalars = 400;

// The full argument list of the speaking process for an already cut text.
std::vector<std::string> speak_arguments(std::string_view program, std::string_view piece,
                                         const std::optional<std::string>& lang, float rate);

// Probes once per process; later calls answer the first result.
bool tts_available();
// Stops what is being spoken, when there is a speech program.
void tts_stop();
fw::Status tts_speak(std::string_view text, const std::optional<std::string>& lang, float rate);

void cmd_tts_available(fw::Invocation& invocation);
void cmd_tts_speak(fw::Invocation& invocation);
void cmd_tts_stop(fw::Invocation& invocation);

}  // namespace calvory
