#include <functional>

#include "CamVideoModel.h"
#include "MotionModel.h"
#include "NetworkModel.h"
#include "StorageModel.h"
#include "SystemModel.h"

#include "ConfigFixture.h"

// Every page reads and writes its values from one list: saving a shipped file whose values were
// all marked changed, but none altered, gives back the file as shipped (each value back at its
// own key, in the form it was read in).
class PageFieldsTest : public ConfigFolder {
protected:
    FakeEngine engine;
    FakeStation station;
    ConfigContext ctx{16, 1, 352, 288};

    // Runs loadAndSave (load, mark every value changed, save) on a copy of the shipped file and
    // compares it with the shipped file as the settings file writes it back untouched.
    void ExpectRewrittenUnchanged(const std::string& file, const std::function<void(const wxString&)>& loadAndSave)
    {
        const wxString path = Copy(file);
        XmlSettingsFile untouched;
        ASSERT_TRUE(untouched.Load(path));
        ASSERT_TRUE(untouched.Save());
        const std::string shipped = ReadText(path);
        loadAndSave(path);
        EXPECT_EQ(ReadText(path), shipped) << file;
    }
};

TEST_F(PageFieldsTest, EveryPageRewritesItsShippedFileUnchanged)
{
    ExpectRewrittenUnchanged("SysBase.xml", [&](const wxString& path) {
        SystemModel model(ctx, engine, station, plat::SystemPower(dir_ / "power.log"), "/opt/dvr/station");
        ASSERT_TRUE(model.Load(path));
        model.LoadConfig();
        model.Edit();
        model.SaveConfig();
    });
    ExpectRewrittenUnchanged("NetBase.xml", [&](const wxString& path) {
        NetworkModel model(ctx, engine, plat::Protector(dir_ / "machine.key"));
        ASSERT_TRUE(model.Load(path));
        model.LoadConfig();
        model.Edit();
        model.SaveConfig();
    });
    ExpectRewrittenUnchanged("StorageBase.xml", [&](const wxString& path) {
        StorageModel model(ctx, engine, [](char) { return true; });
        ASSERT_TRUE(model.Load(path));
        model.LoadConfig();
        model.SetRecycling(model.DeleteFiles(), model.DeleteByHour());
        model.SaveConfig();
    });
    ExpectRewrittenUnchanged("CamBase.xml", [&](const wxString& path) {
        CamVideoModel model(ctx, engine, station, [] { return std::pair{22, 6}; });
        ASSERT_TRUE(model.Load(path));
        model.LoadConfig();
        for (int c = 0; c < ctx.channelCount; ++c) model.Edit(c);
        model.SetDisplayColours(model.NormalColour(), model.SelectedColour(), model.MaskColour());
        model.SaveConfig();
    });
    ExpectRewrittenUnchanged("CamMove.xml", [&](const wxString& path) {
        MotionModel model(ctx, engine);
        ASSERT_TRUE(model.Load(path));
        model.LoadConfig();
        for (int c = 0; c < ctx.channelCount; ++c) model.Edit(c);
        model.SetMaskColour(model.MaskColour());
        model.SaveConfig();
    });
}
