#pragma once

#include <filesystem>
#include <string>

// A fresh folder per test, removed afterwards.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

void WriteTextFile(const std::filesystem::path& file, const std::string& content);
std::string ReadTextFile(const std::filesystem::path& file);

// Runs the sqlite3 command-line tool on a database and returns what it prints.
std::string RunSqlite(const std::filesystem::path& database, const std::string& sql);
