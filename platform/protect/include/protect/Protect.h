#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Seals short secrets (stored passwords) for this machine. The sealed text is ASCII, safe in an
// XML attribute, and starts with a fixed prefix so that a sealed value is told from an old clear
// one. The key is 32 random bytes in a key file (mode 0600) created on first use; keep the file
// outside the settings folder so that copying the settings does not carry the key along.
// The purpose string is bound into the seal, so a value cannot be moved between uses.
class Protector {
public:
    explicit Protector(std::filesystem::path keyFile);

    // DVR_PROTECT_KEY when set, else $XDG_CONFIG_HOME/dvr/machine.key, else ~/.config/dvr/machine.key.
    static std::filesystem::path DefaultKeyPath();

    static bool IsProtectedForm(std::string_view text);

    // Empty when the key file cannot be read or created: the caller must then not store the
    // secret in clear. Every call gives a different text (random nonce).
    std::optional<std::string> Protect(std::string_view plain, std::string_view purpose) const;

    // Empty when the text is not in the sealed form, was sealed under another key or purpose,
    // or was altered.
    std::optional<std::string> Unprotect(std::string_view sealed, std::string_view purpose) const;

    const std::filesystem::path& KeyFile() const { return keyFile_; }

private:
    bool LoadKey(unsigned char* key, bool create) const;

    std::filesystem::path keyFile_;
};

}  // namespace plat
