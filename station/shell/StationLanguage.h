#pragma once

#include <string>
#include <vector>

class wxLocale;

// The station's language follows the system's, as gettext programs choose theirs: the locale
// named by LC_ALL, LC_MESSAGES or LANG (first one set), and before it the list in LANGUAGE
// unless that locale is C or POSIX. The texts are translated only when that locale is
// installed and the station ships a catalog for the language; otherwise they stay English.

// The environment the choice reads.
struct LanguageEnvironment {
    std::string language;    // LANGUAGE: a colon-separated list of languages
    std::string lcAll;       // LC_ALL
    std::string lcMessages;  // LC_MESSAGES
    std::string lang;        // LANG

    static LanguageEnvironment FromProcess();
};

struct LanguageChoice {
    std::string catalog;  // the catalog's language, such as "zh_CN"; empty: the English texts
    std::string notice;   // one line for standard error when the system asks for a language not shown
};

// localeInstalled: whether the C library could set the system's locale. catalogs: the languages
// the station's catalog exists in.
LanguageChoice ChooseStationLanguage(const LanguageEnvironment& environment, bool localeInstalled,
                                     const std::vector<std::string>& catalogs);

// The fontconfig language tag of a catalog's language ("zh_CN" gives "zh-cn").
std::string FontLanguageOf(const std::string& catalog);

// The line for standard error when no font has the characters of the catalog's language.
std::string NoFontNotice(const std::string& catalog);

// Installs the system's locale into `locale`, loads the catalog `domain` in the chosen language
// from the lookup folders, and writes the notice, if any, to standard error.
LanguageChoice SetUpStationLanguage(wxLocale& locale, const char* domain);
