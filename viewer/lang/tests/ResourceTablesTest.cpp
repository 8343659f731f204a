// The language libraries hold the same resources, each under the id the shared table names:
// every template with the same numbered controls, every string, bitmap and icon, and nothing
// besides. Each library is loaded by its bare name and asked through the resource lookup, as the
// control loads and asks it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "kvlres/ResourceIds.h"
#include "plat/mfc/Resources.h"

namespace {
using namespace kvlres;
namespace fs = std::filesystem;

constexpr int kLastId = 0xFFFF;  // resource ids are 16-bit

struct Language {
    const char* name;
    const char* module;
};
const Language kLanguages[] = {{"EN", KVLEN_MODULE}, {"TW", KVLTW_MODULE}, {"CN", KVLCN_MODULE}};
void PrintTo(const Language& language, std::ostream* os) { *os << language.name; }

std::unique_ptr<plat::mfc::ResourceLibrary> LoadLanguage(const Language& language) {
    // The built file first, so that the bare name the control uses finds it.
    if (!dlopen(language.module, RTLD_NOW | RTLD_LOCAL)) return nullptr;
    return std::unique_ptr<plat::mfc::ResourceLibrary>(
        plat::mfc::ResourceLibrary::Load(fs::path(language.module).filename().string()));
}

std::string Resource(const plat::mfc::ResourceLibrary& library, int kind, int id) {
    size_t size = 0;
    const void* data = library.Find(kind, id, &size);
    return data ? std::string(static_cast<const char*>(data), size) : std::string();
}

std::set<int> SetOf(std::span<const int> ids) { return {ids.begin(), ids.end()}; }

// What one set of ids lacks of another, and holds besides: empty when they are the same.
std::string Difference(const std::set<int>& held, const std::set<int>& table) {
    std::string missing, extra;
    for (int id : table)
        if (!held.count(id)) missing += " " + std::to_string(id);
    for (int id : held)
        if (!table.count(id)) extra += " " + std::to_string(id);
    if (missing.empty() && extra.empty()) return {};
    return "lacks" + (missing.empty() ? " nothing" : missing) + "; holds besides" + (extra.empty() ? " nothing" : extra);
}

// The table itself: no two names of one kind (or of one template's controls) share an id, and
// every template has its list of controls.
TEST(ResourceTable, GivesEveryIdOfAKindOneName) {
    for (std::span<const int> ids : {std::span<const int>(kDialogs), std::span<const int>(kStrings),
                                     std::span<const int>(kBitmaps), std::span<const int>(kIcons)})
        EXPECT_EQ(SetOf(ids).size(), ids.size());
    std::set<int> listed;
    for (const TemplateControls& t : kTemplateControls) {
        EXPECT_TRUE(listed.insert(t.dialog).second) << "template " << t.dialog << " listed twice";
        EXPECT_EQ(SetOf(t.controls).size(), t.controls.size()) << "template " << t.dialog;
    }
    EXPECT_EQ(listed, SetOf(kDialogs));
}

class LanguageTables : public ::testing::TestWithParam<Language> {
protected:
    void SetUp() override {
        library_ = LoadLanguage(GetParam());
        ASSERT_TRUE(library_) << GetParam().module;
    }
    // Every id of one kind the library holds, asked one id at a time as the control asks.
    std::set<int> Held(int kind) const {
        std::set<int> ids;
        for (int id = 0; id <= kLastId; ++id)
            if (library_->Find(kind, id, nullptr)) ids.insert(id);
        return ids;
    }
    std::unique_ptr<plat::mfc::ResourceLibrary> library_;
};

TEST_P(LanguageTables, HoldExactlyTheTablesTemplatesStringsBitmapsAndIcons) {
    EXPECT_EQ(Difference(Held(KVL_RES_DIALOG), SetOf(kDialogs)), "") << "templates";
    EXPECT_EQ(Difference(Held(KVL_RES_STRING), SetOf(kStrings)), "") << "strings";
    EXPECT_EQ(Difference(Held(KVL_RES_BITMAP), SetOf(kBitmaps)), "") << "bitmaps";
    EXPECT_EQ(Difference(Held(KVL_RES_ICON), SetOf(kIcons)), "") << "icons";
}

TEST_P(LanguageTables, EveryTemplateHoldsExactlyItsNumberedControls) {
    static const std::regex control("name=\"IDC_([0-9]+)\"");
    for (const TemplateControls& t : kTemplateControls) {
        SCOPED_TRACE("template " + std::to_string(t.dialog));
        const std::string text = Resource(*library_, KVL_RES_DIALOG, t.dialog);
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.find("name=\"" + plat::mfc::TemplateName(t.dialog).utf8_string() + "\""), std::string::npos);
        std::set<int> found;
        for (auto m = std::sregex_iterator(text.begin(), text.end(), control); m != std::sregex_iterator(); ++m)
            EXPECT_TRUE(found.insert(std::stoi((*m)[1])).second) << "control " << (*m)[1] << " twice";
        EXPECT_EQ(Difference(found, SetOf(t.controls)), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageTables, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

// The conversions of a formatted string, in order ("%s", "%d"): a translation that takes other
// arguments than the English text would print garbage or crash where the control formats it.
std::vector<std::string> Conversions(const std::string& text) {
    static const std::regex conversion("%[-+ #0-9.]*[a-zA-Z%]");
    std::vector<std::string> found;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), conversion); m != std::sregex_iterator(); ++m)
        found.push_back(m->str());
    return found;
}

TEST(LanguageStrings, EveryTranslationTakesTheArgumentsOfTheEnglishText) {
    const auto english = LoadLanguage(kLanguages[0]);
    ASSERT_TRUE(english);
    for (const Language& language : std::span(kLanguages).subspan(1)) {
        const auto translated = LoadLanguage(language);
        ASSERT_TRUE(translated) << language.module;
        for (int id : kStrings) {
            EXPECT_EQ(Conversions(Resource(*translated, KVL_RES_STRING, id)),
                      Conversions(Resource(*english, KVL_RES_STRING, id)))
                << language.name << " string " << id;
        }
    }
}

}  // namespace
