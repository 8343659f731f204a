/*
 * Checks XmlSettingsFile against real files, with tables of cases that share one runner. A case
 * gives the starting text of the main file and of its ".bak" copy, the expected result of Load,
 * and a function that checks the loaded object. RunCases builds the files in a new folder, loads
 * the main file and hands object and path to that function. The checks then read, set and save
 * values and compare what is on disk, including the ".last-good" copy. Write failures are provoked
 * by putting a folder where a file should go.
 */
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "XmlSettingsFile.h"

namespace fs = std::filesystem;

namespace {

// Two sections differ only in the case of their names and hold different ports, so the value read
// tells which section was matched.
const std::string kNetBase =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<NetBase ValueNums=\"3\">\n"
    "  <Net_Port Control_Port=\"9881\" Translate_Port=\"9880\"/>\n"
    "  <net_port Control_Port=\"1111\"/>\n"
    "  <Server Port=\"7000\"/>\n"
    "</NetBase>\n";

wxString Path(const fs::path& file) { return wxString::FromUTF8(file.string()); }

wxString Value(const XmlSettingsFile& file, const char* section, const char* key)
{
    wxString value = "<none>";
    file.GetValue(section, key, value);
    return value;
}

struct EdgeCase {
    const char* name;
    // nullopt means the file is not created at all; an empty string would create an empty file,
    // which is a different starting point for Load.
    std::optional<std::string> main;
    std::optional<std::string> backup;
    bool loads;
    std::function<void(XmlSettingsFile&, const fs::path&)> check;
};

// Each case in a folder of its own: the files it starts with, the load, then its checks.
void RunCases(std::span<const EdgeCase> cases)
{
    for (const EdgeCase& edge : cases) {
        // The expectations below sit on the same lines for all cases, so the trace is what tells
        // which case failed.
        SCOPED_TRACE(edge.name);
        // Destroyed at the end of each pass, so no main file, copy or last good copy reaches the
        // next case.
        TempFolder folder;
        const fs::path path = folder / "NetBase.xml";
        if (edge.main)
            WriteTextFile(path, *edge.main);
        if (edge.backup)
            WriteTextFile(path.string() + ".bak", *edge.backup);
        XmlSettingsFile file;
        // EXPECT rather than ASSERT: the checks must also run for cases whose load is meant to
        // fail, and after an unexpected result.
        EXPECT_EQ(file.Load(Path(path)), edge.loads);
        // A failed ASSERT inside a check returns from that function only, so the remaining cases
        // still run.
        edge.check(file, path);
    }
}

}  // namespace

TEST(XmlSettingsFile, EdgeCases)
{
    // Lambdas below capture this by reference, so it must stay alive until RunCases returns.
    const std::string kBackupOnly =
        "<?xml version=\"1.0\"?><NetBase ValueNums=\"1\"><Net_Port Control_Port=\"5555\"/></NetBase>";
    const EdgeCase cases[] = {
        {"missing main file loads from the copy and restores it", std::nullopt, kBackupOnly, true,
         [&](XmlSettingsFile& file, const fs::path& path) {
             EXPECT_EQ(Value(file, "Net_Port", "Control_Port"), "5555");
             // The text has no final newline, while a save writes one, so equality shows that the
             // copy's bytes were put back rather than the document written anew.
             EXPECT_EQ(ReadTextFile(path), kBackupOnly);
         }},
        {"main file that is not well-formed is replaced from the copy", std::string("<NetBase ValueNums=\"1\"><Net_Po"),
         kBackupOnly, true,
         [&](XmlSettingsFile& file, const fs::path& path) {
             EXPECT_EQ(Value(file, "Net_Port", "Control_Port"), "5555");
             // The truncated main text is gone: recovery repairs the file on disk as well as the
             // values in memory.
             EXPECT_EQ(ReadTextFile(path), kBackupOnly);
         }},
        {"root without ValueNums fails yet its values are readable",
         std::string("<Root><Net_Port Control_Port=\"42\"/></Root>"), std::nullopt, false,
         [](XmlSettingsFile& file, const fs::path&) {
             // A false result from Load does not always mean an empty object: here the root is
             // well-formed and lacks just ValueNums, so the document is kept and can still be
             // changed and saved.
             EXPECT_EQ(Value(file, "Net_Port", "Control_Port"), "42");
             EXPECT_TRUE(file.SetValue("Net_Port", "Control_Port", "43"));
             EXPECT_TRUE(file.Save());
         }},
        {"setting a key the section lacks creates nothing", kNetBase, std::nullopt, true,
         [](XmlSettingsFile& file, const fs::path& path) {
             // The first call names an existing section without that key, the second a section
             // that does not exist. Both must fail without adding anything to the document.
             EXPECT_FALSE(file.SetValue("Net_Port", "Http_Port", "80"));
             EXPECT_FALSE(file.SetValue("Http", "Port", "80"));
             ASSERT_TRUE(file.Save());
             const std::string saved = ReadTextFile(path);
             // "Http" is part of both refused names, so one search covers the key Http_Port and
             // the section Http.
             EXPECT_EQ(saved.find("Http"), std::string::npos);
         }},
        {"only the first of two same-named sections is read and written",
         std::string("<R ValueNums=\"2\"><Cam A=\"1\"/><Cam A=\"2\"/></R>"), std::nullopt, true,
         [](XmlSettingsFile& file, const fs::path& path) {
             EXPECT_EQ(Value(file, "Cam", "A"), "1");
             EXPECT_TRUE(file.SetValue("Cam", "A", "9"));
             ASSERT_TRUE(file.Save());
             // Searching for both elements side by side proves two things at once: the first Cam
             // took the 9 and the second kept its 2.
             EXPECT_NE(ReadTextFile(path).find("<Cam A=\"9\"/><Cam A=\"2\"/>"), std::string::npos);
         }},
        {"section names are case-sensitive", kNetBase, std::nullopt, true,
         [](XmlSettingsFile& file, const fs::path&) {
             EXPECT_EQ(Value(file, "Net_Port", "Control_Port"), "9881");
             EXPECT_EQ(Value(file, "net_port", "Control_Port"), "1111");
             // This spelling matches neither section, so a lookup that ignored case would return
             // one of the two ports. The next line does the same for the key.
             EXPECT_EQ(Value(file, "NET_PORT", "Control_Port"), "<none>");
             EXPECT_EQ(Value(file, "Net_Port", "control_port"), "<none>");
         }},
        {"nested elements are not sections",
         std::string("<R ValueNums=\"1\"><Outer><Inner K=\"v\"/></Outer></R>"), std::nullopt, true,
         [](XmlSettingsFile& file, const fs::path&) { EXPECT_EQ(Value(file, "Inner", "K"), "<none>"); }},
        {"a ValueNums that is not a number still loads", std::string("<R ValueNums=\"many\"><S K=\"v\"/></R>"),
         std::nullopt, true,
         [](XmlSettingsFile& file, const fs::path&) {
             // Load asks for the attribute to be present, not to be numeric; the count for "many"
             // reads as 0.
             EXPECT_EQ(file.GetValueNums(), 0);
             EXPECT_EQ(Value(file, "S", "K"), "v");
         }},
        {"neither file nor copy: nothing loaded, nothing saved", std::nullopt, std::nullopt, false,
         [](XmlSettingsFile& file, const fs::path& path) {
             EXPECT_EQ(Value(file, "Net_Port", "Control_Port"), "<none>");
             // With no document there is nothing to set, and Save must refuse too, or it would
             // create a settings file without settings.
             EXPECT_FALSE(file.SetValue("Net_Port", "Control_Port", "1"));
             EXPECT_FALSE(file.Save());
             EXPECT_FALSE(fs::exists(path));
             EXPECT_FALSE(fs::exists(path.string() + ".bak"));
         }},
        {"a successful save leaves no copy behind but its last good copy, for its owner only", kNetBase, std::nullopt,
         true,
         [](XmlSettingsFile& file, const fs::path& path) {
             EXPECT_EQ(file.GetValueNums(), 3);
             EXPECT_TRUE(file.SetValue("Net_Port", "Control_Port", "9000"));
             ASSERT_TRUE(file.Save());
             // The ".bak" copy exists for the time of the save; one found later is the mark of a
             // save that did not finish.
             EXPECT_FALSE(fs::exists(path.string() + ".bak"));
             const fs::path lastGood = path.string() + ".last-good";
             EXPECT_EQ(ReadTextFile(lastGood), ReadTextFile(path));
             struct stat info {};
             // ASSERT, because the mode checked next means nothing if stat did not fill info.
             ASSERT_EQ(stat(lastGood.c_str(), &info), 0);
             // The mask drops the file type bits and keeps the permissions; 0600 is read and write
             // for the owner and nothing for others.
             EXPECT_EQ(info.st_mode & 0777, 0600u);
             // A second object reads from disk, so the new port cannot come from the first
             // object's memory. Translate_Port shows that untouched keys survive the save.
             XmlSettingsFile reread;
             ASSERT_TRUE(reread.Load(Path(path)));
             EXPECT_EQ(Value(reread, "Net_Port", "Control_Port"), "9000");
             EXPECT_EQ(Value(reread, "Net_Port", "Translate_Port"), "9880");
         }},
    };

    RunCases(cases);
}

TEST(XmlSettingsFile, ReadingWritingAndFailedSaves)
{
    const std::string kOriginalUser = "<R ValueNums=\"1\"><Basic AutoLogon=\"0\"/></R>";
    const EdgeCase cases[] = {
        {"GetValue leaves the out value alone on failure", kNetBase, std::nullopt, true,
         [](XmlSettingsFile& file, const fs::path&) {
             // A preset other than empty is needed here: an implementation that cleared the value
             // on failure would otherwise pass unnoticed.
             wxString value = "unchanged";
             EXPECT_FALSE(file.GetValue("Net_Port", "Missing", value));
             EXPECT_FALSE(file.GetValue("Missing", "Control_Port", value));
             EXPECT_EQ(value, "unchanged");
         }},
        {"saves the declaration, then the elements unindented",
         std::string("<PlaybackDlg ValueNums=\"3\">\n  <Channels Num=\"0\"/>\n  <Norm Type=\"0\"/>\n</PlaybackDlg>\n"),
         std::nullopt, true,
         [](XmlSettingsFile& file, const fs::path& path) {
             ASSERT_TRUE(file.SetValue("Channels", "Num", "16"));
             ASSERT_TRUE(file.Save());
             // The whole file is compared: a declaration is added though the input had none, the
             // whitespace between elements is dropped, and a newline follows the declaration and
             // the root.
             EXPECT_EQ(ReadTextFile(path),
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<PlaybackDlg ValueNums=\"3\"><Channels Num=\"16\"/><Norm Type=\"0\"/></PlaybackDlg>\n");
         }},
        // "Caméra" in ISO-8859-1: é is the single byte 0xE9.
        {"keeps the declared encoding and escapes values",
         std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<R ValueNums=\"1\"><Camera1 Name=\"Cam\xE9ra\"/></R>"),
         std::nullopt, true,
         [](XmlSettingsFile& file, const fs::path& path) {
             // The file's single byte E9 must arrive as the same character that UTF-8 writes as C3
             // A9. In these literals a hex escape runs on through following hex digits, so the
             // letter after it must not be one of 0-9 or a-f.
             EXPECT_EQ(Value(file, "Camera1", "Name"), wxString::FromUTF8("Cam\xC3\xA9ra"));
             ASSERT_TRUE(file.SetValue("Camera1", "Name", wxString::FromUTF8("\"Gate\" & <Caf\xC3\xA9>")));
             ASSERT_TRUE(file.Save());
             const std::string saved = ReadTextFile(path);
             EXPECT_NE(saved.find("encoding=\"ISO-8859-1\""), std::string::npos);
             // Quotes, ampersand and angle brackets become entities, while the accented letter
             // goes back to the one byte E9 of the declared encoding.
             EXPECT_NE(saved.find("&quot;Gate&quot; &amp; &lt;Caf\xE9&gt;"), std::string::npos);
             XmlSettingsFile reread;
             ASSERT_TRUE(reread.Load(Path(path)));
             EXPECT_EQ(Value(reread, "Camera1", "Name"), wxString::FromUTF8("\"Gate\" & <Caf\xC3\xA9>"));
         }},
        {"a file damaged mid-save is recovered from the copy",
         std::string("<R ValueNums=\"1\"><Init_Settings ShowInitSet=\"0\"/></R>"), std::nullopt, true,
         [](XmlSettingsFile& file, const fs::path& path) {
             ASSERT_TRUE(file.SetValue("Init_Settings", "ShowInitSet", "1"));
             // The main write fails (its name is taken by a folder): the copy with the new value stays.
             fs::remove(path);
             // Opening a folder for writing fails, whatever the permissions of the user who runs
             // the tests.
             fs::create_directory(path);
             EXPECT_FALSE(file.Save());
             ASSERT_TRUE(fs::exists(path.string() + ".bak"));
             // As after a crash in the middle of writing the main file.
             fs::remove(path);
             // Cut off inside a tag, so the text cannot be parsed and Load has to turn to the copy
             // left by the failed save.
             WriteTextFile(path, "<R ValueNums=\"1\"><Init_Sett");
             XmlSettingsFile recovered;
             ASSERT_TRUE(recovered.Load(Path(path)));
             // The file began with 0, so a 1 can only have come from the copy.
             EXPECT_EQ(Value(recovered, "Init_Settings", "ShowInitSet"), "1");
             XmlSettingsFile again;
             ASSERT_TRUE(again.Load(Path(path)));  // the main file itself was restored
             EXPECT_EQ(Value(again, "Init_Settings", "ShowInitSet"), "1");
         }},
        {"a failed save keeps the last good copy of the save before", kOriginalUser, std::nullopt, true,
         [](XmlSettingsFile& file, const fs::path& path) {
             ASSERT_TRUE(file.SetValue("Basic", "AutoLogon", "1"));
             ASSERT_TRUE(file.Save());
             // The first save succeeds with AutoLogon 1 and sets the last good copy; the second,
             // with 2, is made to fail. The two values tell the copies apart afterwards.
             const std::string saved = ReadTextFile(path);
             ASSERT_TRUE(file.SetValue("Basic", "AutoLogon", "2"));
             fs::remove(path);
             fs::create_directory(path);  // the main write fails
             std::vector<wxString> told;
             // The reporter is static and so shared by all XmlSettingsFile objects, and this one
             // refers to the local vector. It must be taken out again before the vector goes out
             // of scope.
             XmlSettingsFile::SetSaveFailureReporter(
                 [&told](const wxString& file, const wxString& failure) { told.push_back(file + " | " + failure); });
             EXPECT_FALSE(file.Save());
             XmlSettingsFile::SetSaveFailureReporter(nullptr);
             const wxString p = Path(path);
             // Comparing the whole vector also checks that the failure is reported exactly once.
             // The message says where the new settings can be found.
             EXPECT_EQ(told, std::vector<wxString>{p + " | cannot write " + p + ": Is a directory; its copy " + p +
                                                   ".bak holds the new settings"});
             // The last good copy moves on only with a successful save: it still holds 1, while
             // ".bak" holds 2.
             EXPECT_EQ(ReadTextFile(path.string() + ".last-good"), saved);
             EXPECT_NE(ReadTextFile(path.string() + ".bak").find("AutoLogon=\"2\""), std::string::npos);
         }},
        {"a failed copy write leaves the main file untouched", kOriginalUser, std::nullopt, true,
         [&](XmlSettingsFile& file, const fs::path& path) {
             ASSERT_TRUE(file.SetValue("Basic", "AutoLogon", "1"));
             // A folder under the copy's name makes the first of the two writes fail. The copy is
             // written before the main file, so the main file has not been opened by then.
             fs::create_directory(path.string() + ".bak");
             std::vector<wxString> told;
             XmlSettingsFile::SetSaveFailureReporter(
                 [&told](const wxString& file, const wxString& failure) { told.push_back(file + " | " + failure); });
             EXPECT_FALSE(file.Save());
             XmlSettingsFile::SetSaveFailureReporter(nullptr);
             const wxString p = Path(path);
             // The ending differs from that of a failed main write: no copy holds the new settings
             // here, and the old file is intact.
             EXPECT_EQ(told, std::vector<wxString>{p + " | cannot write " + p + ".bak: Is a directory; the file is as before"});
             // Equal to the starting text, without the declaration a save would have added.
             EXPECT_EQ(ReadTextFile(path), kOriginalUser);
         }},
        {"a failed load forgets the earlier document", kNetBase, std::nullopt, true,
         [](XmlSettingsFile& file, const fs::path& path) {
             const fs::path second = path.parent_path() / "second.xml";
             EXPECT_FALSE(file.Load(Path(second)));
             // The path changes even though the load failed, so the object no longer points at the
             // first file.
             EXPECT_EQ(file.GetPath(), Path(second));
             EXPECT_EQ(Value(file, "Net_Port", "Control_Port"), "<none>");
             // If the earlier document were kept, this save would write the first file's settings
             // under the second name.
             EXPECT_FALSE(file.Save());
             EXPECT_FALSE(fs::exists(second));
         }},
    };
    RunCases(cases);
}
