#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plat {

// A key store kept in one text file: keys are backslash-separated paths such as
// "HKEY_CLASSES_ROOT\CLSID\{...}", compared without regard to case, each holding named string values; the unnamed value
// has the name "". Every operation reads the file, changes it and writes it back through a
// temporary file and a rename under an exclusive lock, so several processes can share it.
class Registry {
public:
    explicit Registry(std::filesystem::path file);

    // DVR_REGISTRY when set, else $XDG_CONFIG_HOME/dvr/registry.ini, else ~/.config/dvr/registry.ini.
    static std::filesystem::path DefaultPath();

    const std::filesystem::path& File() const { return file_; }

    // Creates the key and its parents when missing. False when the file cannot be written.
    bool CreateKey(const std::string& key);
    bool SetValue(const std::string& key, const std::string& name, const std::string& value);
    std::optional<std::string> GetValue(const std::string& key, const std::string& name) const;
    bool KeyExists(const std::string& key) const;
    // Names of the direct sub-keys, as stored.
    std::vector<std::string> SubKeys(const std::string& key) const;
    // True when the value is gone afterwards (also when it never existed).
    bool DeleteValue(const std::string& key, const std::string& name);
    // Removes the key with all its sub-keys and values. True when it is gone afterwards.
    bool DeleteTree(const std::string& key);

private:
    std::filesystem::path file_;
};

}  // namespace plat
