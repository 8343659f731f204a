#pragma once

#include <filesystem>
#include <string>

#include <unistd.h>

// A private copy of the shipped settings folder, removed with the object: tests write into it.
class ConfigCopy {
public:
    explicit ConfigCopy(const std::string& shipped) {
        char tmpl[] = "/tmp/dvr-config-XXXXXX";
        m_dir = ::mkdtemp(tmpl);
        std::filesystem::copy(shipped, m_dir, std::filesystem::copy_options::recursive);
    }
    ~ConfigCopy() {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    ConfigCopy(const ConfigCopy&) = delete;
    ConfigCopy& operator=(const ConfigCopy&) = delete;

    const std::string& Dir() const { return m_dir; }
    std::string Path(const std::string& file) const { return m_dir + "/" + file; }

private:
    std::string m_dir;
};
