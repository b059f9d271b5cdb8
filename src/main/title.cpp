#include "main/title.h"

#include "common/text.h"

namespace calvory {

bool is_persian_language(std::string_view code) {
  std::string_view trimmed = trim_white_space(code);
  if (trimmed.empty()) return false;
  trimmed = trimmed.substr(0, trimmed.find_first_of("-.@_"));
  std::string language(trimmed);
  for (char& c : language) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return language == "fa" || language == "fas" || language == "per" || language == "pes" ||
         language == "prs";
}

std::string window_title_for_locale(const EnvReader& env) {
  const auto language_list = env_text(env, "LANGUAGE");
  std::optional<std::string> locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const auto value = env_text(env, name);
    if (!value) continue;
    const std::string_view trimmed = trim_white_space(*value);
    if (!trimmed.empty()) {
      locale = std::string(trimmed);
      break;
    }
  }
  // The C and POSIX locales mean "no localisation", whatever LANGUAGE asks for.
  if (!locale || *locale == "C" || *locale == "POSIX" || locale->starts_with("C."))
    return std::string(kEnglishTitle);

  std::string language = *locale;
  if (language_list) {
    std::string_view rest = trim_white_space(*language_list);
    while (true) {
      const size_t colon = rest.find(':');
      const std::string_view piece = trim_white_space(rest.substr(0, colon));
      if (!piece.empty()) {
        language = std::string(piece);
        break;
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return std::string(is_persian_language(language) ? kPersianTitle : kEnglishTitle);
}

}  // namespace calvory
