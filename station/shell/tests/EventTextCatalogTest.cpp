// Every event text the log shows has its translation in each shipped catalog, so that a new
// event code cannot reach the log list in English on a translated station.
#include <filesystem>

#include <gtest/gtest.h>
#include <wx/translation.h>

#include "LogEventCode.h"

namespace {

const std::filesystem::path kBin = DVR_BIN_DIR;

TEST(EventTextCatalog, EveryEventTextIsTranslatedInTheChineseCatalog)
{
    ASSERT_TRUE(std::filesystem::exists(kBin / "zh_CN" / "LC_MESSAGES" / "dvr.mo"));
    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);  // owned by the library from here on
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(kBin.string());
    translations->SetLanguage("zh_CN");
    ASSERT_TRUE(translations->AddCatalog("dvr"));
    for (const int code : AllEventCodes()) {
        const wxString english = GetEventTextUntranslated(code);
        SCOPED_TRACE(english.utf8_string());
        ASSERT_FALSE(english.empty());
        const wxString shown = GetEventText(code);
        EXPECT_FALSE(shown.empty());
        EXPECT_NE(shown, english);
    }
    wxTranslations::Set(nullptr);
}

}  // namespace
