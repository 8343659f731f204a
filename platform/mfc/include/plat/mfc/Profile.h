#pragma once
#include <filesystem>
#include <string>

namespace plat::mfc {

// A private profile file with the system's profile semantics: "[Section]" lines and "Key=Value"
// lines, no escaping; section and key names compared without regard to case. Reads of a missing
// file or key give the default; a present empty string value is "", not the default. Writes
// create the file, section or key as needed and keep every other line as it was.
class ProfileFile {
public:
    explicit ProfileFile(std::filesystem::path file) : file_(std::move(file)) {}

    const std::filesystem::path& File() const { return file_; }

    // The leading decimal integer of the value ("12abc" is 12, "abc" is 0), or the default.
    int GetInt(const std::string& section, const std::string& key, int defaultValue) const;
    std::string GetString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    bool WriteInt(const std::string& section, const std::string& key, int value);
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);

private:
    std::filesystem::path file_;
};

// Where a module's profile lives: the override variable when set, else
// plat::ConfigHome()/<folder>/<file name>.
std::filesystem::path ProfilePath(const char* overrideVariable, const std::string& folder, const std::string& fileName);

}  // namespace plat::mfc
