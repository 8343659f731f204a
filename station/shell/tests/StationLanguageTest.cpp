// How the station's language follows the system's locale settings.
#include <gtest/gtest.h>

#include "StationLanguage.h"

namespace {

// One row of the table: the locale settings and whether that locale is installed go in, the
// expected catalog and notice come out. The installed flag is passed in, so the result does not
// depend on the locales of the machine running the test.
struct LanguageCase {
    const char* what;
    LanguageEnvironment environment;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    bool localeInstalled;
    const char* catalog;  // "" for the English texts
    const char* notice;   // a part of the notice, or "" for none
};

TEST(StationLanguage, FollowsTheSystemsLocaleAsGettextProgramsDo)
{
    // With only this catalog, "de:zh_CN.UTF-8" passes over de and takes zh_CN, its encoding suffix
    // dropped.
    const std::vector<std::string> catalogs = {"zh_CN"};
    const LanguageCase cases[] = {
        {"LANG names a language with a catalog", {"", "", "", "zh_CN.UTF-8"}, true, "zh_CN", ""},
        {"LC_ALL comes before LANG", {"", "zh_CN.UTF-8", "", "en_US.UTF-8"}, true, "zh_CN", ""},
        {"LC_MESSAGES comes before LANG", {"", "", "zh_CN.UTF-8", "en_US.UTF-8"}, true, "zh_CN", ""},
        {"LC_ALL in English wins over LANG", {"", "en_US.UTF-8", "", "zh_CN.UTF-8"}, true, "", ""},
        {"LANGUAGE comes first", {"zh_CN", "", "", "en_US.UTF-8"}, true, "zh_CN", ""},
        {"LANGUAGE is a list tried in order", {"de:zh_CN.UTF-8", "", "", "zh_CN.UTF-8"}, true, "zh_CN", ""},
        {"English first in LANGUAGE is English", {"en:zh_CN", "", "", "zh_CN.UTF-8"}, true, "", ""},
        {"LANGUAGE is ignored in the C locale", {"zh_CN", "", "", "C.UTF-8"}, true, "", ""},
        {"nothing set is English", {"", "", "", ""}, true, "", ""},
        {"POSIX is English", {"", "POSIX", "", ""}, true, "", ""},
        {"a locale that is not installed leaves English and says so", {"", "", "", "zh_CN.UTF-8"}, false, "",
         "language: the locale zh_CN.UTF-8 is not installed on this machine; the station runs in English"},
        {"LANGUAGE cannot stand in for a locale that is not installed", {"zh_CN", "", "", "zh_CN.UTF-8@nowhere"}, false,
         "", "zh_CN.UTF-8@nowhere is not installed"},
        {"English not installed changes nothing seen", {"", "", "", "en_US.UTF-8"}, false, "", ""},
        {"a language without a catalog says so", {"", "", "", "de_DE.UTF-8"}, true, "",
         "language: the station has no texts in de_DE; it runs in English"},
        {"Traditional Chinese is not given the Simplified texts", {"", "", "", "zh_TW.UTF-8"}, true, "",
         "no texts in zh_TW"},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.what);
        const LanguageChoice choice = ChooseStationLanguage(c.environment, c.localeInstalled, catalogs);
        EXPECT_EQ(choice.catalog, c.catalog);
        // An empty expectation needs its own exact check: find("") succeeds at position 0 of any
        // text, so an unwanted notice would pass unseen.
        if (*c.notice)
            EXPECT_NE(choice.notice.find(c.notice), std::string::npos) << choice.notice;
        else
            EXPECT_EQ(choice.notice, "");
    }
}

// The country part may be dropped to find a catalog, but not swapped for another: de_AT is served
// by "de" without a notice, while zh_TW in the table above is not served by zh_CN and gets one.
TEST(StationLanguage, ACatalogOfTheLanguageAloneServesEachOfItsCountries)
{
    const LanguageChoice choice = ChooseStationLanguage({"", "", "", "de_AT.UTF-8"}, true, {"zh_CN", "de"});
    EXPECT_EQ(choice.catalog, "de");
    EXPECT_EQ(choice.notice, "");
}

}  // namespace
