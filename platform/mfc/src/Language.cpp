/*
 * Picks the numeric language id from the environment: a forced id from KVL_LANGID first, then the
 * locale variables, with US English when nothing matches.
 */
#include "plat/mfc/Language.h"

#include <cstdlib>

namespace plat::mfc {

int LanguageIdFromLocale(const std::string& locale) {
    auto starts = [&](const char* prefix) { return locale.rfind(prefix, 0) == 0; };
    if (starts("zh_CN") || starts("zh_SG") || starts("zh_Hans")) return LANG_CHINESE_SIMPLIFIED;
    if (starts("zh_TW")) return LANG_CHINESE_TRADITIONAL;
    return LANG_ENGLISH_US;
}

int GetUserDefaultLangID() {
    if (const char* forced = std::getenv("KVL_LANGID"); forced && *forced) {
        char* end = nullptr;
        long id = std::strtol(forced, &end, 10);
        // The number must fill the string: "1033" is taken, while "1033x" and "0" fall through to
        // the locale.
        if (end && *end == '\0' && id > 0) return static_cast<int>(id);
    }
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // The first non-empty variable decides alone, even when its locale maps to the English
        // default.
        if (const char* value = std::getenv(variable); value && *value) return LanguageIdFromLocale(value);
    }
    return LANG_ENGLISH_US;
}

}  // namespace plat::mfc
