#pragma once

#include <filesystem>
#include <optional>

// A month file that cannot serve as the event log (not a database, a corrupt page, a folder in
// its place) is set aside, so that the month starts a new file rather than losing every row
// silently. A file that is only out of reach for now (permissions, a lock) is left alone.
namespace event_log_repair {

enum class Health { Missing, Usable, Damaged, Unavailable };

Health Examine(const std::filesystem::path& file);

// When the file is damaged, moves it aside and returns where it went.
std::optional<std::filesystem::path> SetAsideIfDamaged(const std::filesystem::path& file);

}  // namespace event_log_repair
