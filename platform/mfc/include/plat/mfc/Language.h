#pragma once
#include <string>

namespace plat::mfc {

inline constexpr int LANG_ENGLISH_US = 1033;
inline constexpr int LANG_CHINESE_TRADITIONAL = 1028;  // zh_TW
inline constexpr int LANG_CHINESE_SIMPLIFIED = 2052;   // zh_CN

// The language id of a POSIX locale name ("zh_CN.UTF-8", "zh_TW", "en_GB"...): simplified
// Chinese for zh_CN, zh_SG and zh_Hans; traditional for zh_TW; any other locale, zh_HK
// included, counts as US English, since only these three have resources.
int LanguageIdFromLocale(const std::string& locale);

// The user's default language id: KVL_LANGID when it holds a number, else the locale of
// LC_ALL, LC_MESSAGES or LANG, the first that is set.
int GetUserDefaultLangID();

}  // namespace plat::mfc
