#pragma once
#include <string>
#include <string_view>

#include "main/environment.h"

namespace calvory {

inline constexpr std::string_view kEnglishTitle = "Calvory";
inline constexpr std::string_view kPersianTitle = "کالوری";

// The main window's title from LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
std::string window_title_for_locale(const EnvReader& env = process_env);

// A language or locale code names Persian ("fa", "fas", "per", "pes", "prs").
bool is_persian_language(std::string_view code);

}  // namespace calvory
