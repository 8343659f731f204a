/*
 * Gives tests temporary folders, whole-file reading and writing, and the output of sqlite3 as
 * text.
 */
#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <wx/init.h>

namespace {

// wxWidgets' base library is initialised once for the whole test program.
class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override { wxInitialize(); }
    void TearDown() override { wxUninitialize(); }
};

// Registered during static initialisation, before the tests run; Google Test owns and deletes the
// object.
[[maybe_unused]] ::testing::Environment* const g_wxEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

// A quote cannot be escaped inside single quotes, so it closes them, adds an escaped quote and
// reopens them: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char ch : text) {
        if (ch == '\'')
            quoted += "'\\''";
        else
            quoted += ch;
    }
    return quoted + "'";
}

}  // namespace

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "dvr-shell-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so pattern then holds the created folder's name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

void WriteTextFile(const std::filesystem::path& file, const std::string& content)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string ReadTextFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string RunSqlite(const std::filesystem::path& database, const std::string& sql)
{
    // Standard error is merged in, so sqlite3's error messages appear in the returned text.
    const std::string command = "sqlite3 " + ShellQuote(database.string()) + " " + ShellQuote(sql) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "<popen failed>";
    std::string output;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    pclose(pipe);
    return output;
}
