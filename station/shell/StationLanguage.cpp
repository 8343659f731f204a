/*
 * Turns the process's environment and the installed catalogs into one language for the station's
 * texts. SetUpStationLanguage does the work with side effects: it tries the system's locale, lists
 * the catalogs, passes both with the environment to ChooseStationLanguage, then loads the result.
 * The choice itself reads nothing but its arguments, so the same inputs give the same answer. An
 * empty catalog name means English throughout; the notice beside it tells a plain wish for English
 * from one that could not be met.
 */
#include "StationLanguage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/translation.h>

namespace {

// An unset variable and an empty one both come back as "", so the callers' empty() tests cover
// both. The null test is needed because a std::string must not be built from a null pointer.
std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// "zh_CN.UTF-8@euro" -> "zh_CN": the part a catalog is named by.
std::string WithoutCodeset(const std::string& name) { return name.substr(0, name.find_first_of(".@")); }

// Without an underscore find gives npos and substr keeps the whole name: "zh_CN" gives "zh", "de"
// stays "de".
std::string LanguageOnly(const std::string& name) { return name.substr(0, name.find('_')); }

// The locales whose messages are the untranslated texts, where gettext ignores LANGUAGE.
bool IsPlainC(const std::string& name)
{
    const std::string base = WithoutCodeset(name);
    return base.empty() || base == "C" || base == "POSIX";
}

// Empty parts are dropped, so "de::fr" gives "de" and "fr", and an empty list gives none. After
// the last part find returns npos, which min cuts to the list's size; start then passes the size
// and ends the loop.
std::vector<std::string> Split(const std::string& list, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(separator, start), list.size());
        if (end > start)
            parts.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

LanguageEnvironment LanguageEnvironment::FromProcess()
{
    return {Variable("LANGUAGE"), Variable("LC_ALL"), Variable("LC_MESSAGES"), Variable("LANG")};
}

LanguageChoice ChooseStationLanguage(const LanguageEnvironment& environment, bool localeInstalled,
                                     const std::vector<std::string>& catalogs)
{
    const std::string locale = !environment.lcAll.empty()        ? environment.lcAll
                               : !environment.lcMessages.empty() ? environment.lcMessages
                                                                 : environment.lang;
    // The locale goes in last, behind the LANGUAGE entries, so wanted is never empty and front()
    // is valid. LANGUAGE "de:fr" with LANG "zh_CN.UTF-8" gives de, fr, zh_CN.UTF-8; with LANG "C"
    // only "C" remains.
    std::vector<std::string> wanted;
    if (!IsPlainC(locale))
        wanted = Split(environment.language, ':');
    wanted.push_back(locale);
    const std::string first = WithoutCodeset(wanted.front());
    const bool englishWanted = IsPlainC(first) || LanguageOnly(first) == "en";

    if (!localeInstalled) {
        // Texts in another language under the C library's plain locale would meet conversions
        // that know ASCII only: the station keeps to English.
        if (englishWanted)
            return {};
        return {"", "language: the locale " + (locale.empty() ? std::string("of the environment") : locale) +
                        " is not installed on this machine; the station runs in English (`locale -a` lists the "
                        "installed locales)"};
    }
    // The first entry that can be served wins, and English counts as served: "en:de" ends here
    // even when a "de" catalog exists. A name is tried in full and then shortened, never extended,
    // so "de_AT" may take "de", but "zh" does not take "zh_CN".
    for (const std::string& entry : wanted) {
        const std::string name = WithoutCodeset(entry);
        if (IsPlainC(name) || LanguageOnly(name) == "en")
            return {};
        const auto has = [&](const std::string& language) {
            return std::find(catalogs.begin(), catalogs.end(), language) != catalogs.end();
        };
        if (has(name))
            return {name, ""};
        if (name != LanguageOnly(name) && has(LanguageOnly(name)))
            return {LanguageOnly(name), ""};
    }
    // Reached when no entry is English and none has a catalog; the notice names the first choice
    // only.
    return {"", "language: the station has no texts in " + first + "; it runs in English"};
}

std::string FontLanguageOf(const std::string& catalog)
{
    std::string tag = WithoutCodeset(catalog);
    // tolower is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char.
    for (char& c : tag)
        c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tag;
}

std::string NoFontNotice(const std::string& catalog)
{
    return "language: no font on this machine has the characters of the " + catalog +
           " texts; they show as empty boxes (scripts/install-deps installs fonts-wqy-microhei for Chinese)";
}

LanguageChoice SetUpStationLanguage(wxLocale& locale, const char* domain)
{
    bool installed = false;
    {
        // The library's own warning would wait for the first idle time as a pop-up window; the
        // notice below says the same on standard error.
        wxLogNull quiet;
        installed = locale.Init(wxLANGUAGE_DEFAULT, wxLOCALE_DONT_LOAD_DEFAULT);
    }
    std::vector<std::string> catalogs;
    wxTranslations* translations = wxTranslations::Get();
    if (translations)
        for (const wxString& language : translations->GetAvailableTranslations(domain))
            catalogs.push_back(language.utf8_string());
    const LanguageChoice choice = ChooseStationLanguage(LanguageEnvironment::FromProcess(), installed, catalogs);
    // The language is set before AddCatalog, which loads the catalog for the language in force at
    // that moment. English is set explicitly too, since with no language set the library would
    // pick one from the system's own preferences and bypass the choice made above.
    if (translations) {
        if (choice.catalog.empty())
            translations->SetLanguage(wxLANGUAGE_ENGLISH_US);
        else
            translations->SetLanguage(wxString::FromUTF8(choice.catalog));
        wxLogNull quiet;
        locale.AddCatalog(domain);
    }
    if (!choice.notice.empty())
        std::fprintf(stderr, "%s\n", choice.notice.c_str());
    return choice;
}
