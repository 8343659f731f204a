/*
 * Both keepers first ask for a free sibling name and then rename or copy to it, so the new name
 * stays in the file's own folder. File system errors end as an empty result.
 */
#include "DamagedFile.h"

#include <string>
#include <system_error>

std::optional<std::filesystem::path> FreeDamagedName(const std::filesystem::path& file)
{
    std::error_code error;
    for (int n = 1; n < 1000; ++n) {
        std::filesystem::path aside = file;
        aside += n == 1 ? std::string(".damaged") : ".damaged-" + std::to_string(n);
        // The link itself is tested, not its target, so a dangling symbolic link still counts as a
        // taken name.
        if (!std::filesystem::exists(std::filesystem::symlink_status(aside, error)))
            return aside;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> SetDamagedFileAside(const std::filesystem::path& file)
{
    const auto aside = FreeDamagedName(file);
    std::error_code error;
    if (!aside)
        return std::nullopt;
    std::filesystem::rename(file, *aside, error);
    return error ? std::nullopt : aside;
}

std::optional<std::filesystem::path> KeepDamagedCopy(const std::filesystem::path& file)
{
    const auto copy = FreeDamagedName(file);
    std::error_code error;
    if (!copy)
        return std::nullopt;
    std::filesystem::copy_file(file, *copy, error);
    return error ? std::nullopt : copy;
}
