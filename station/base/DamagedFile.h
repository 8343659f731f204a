#pragma once

#include <filesystem>
#include <optional>

// A damaged file is kept beside its place as "<name>.damaged", or "<name>.damaged-2", "-3"...
// when that name is taken, so that no earlier damaged copy is ever overwritten.

// The first of those names not in use; empty when all are.
std::optional<std::filesystem::path> FreeDamagedName(const std::filesystem::path& file);

// Moves the file (or whatever stands in its place, a folder too) to that name; the new path, or
// empty when nothing could be moved.
std::optional<std::filesystem::path> SetDamagedFileAside(const std::filesystem::path& file);

// Copies the file to that name, leaving it in place; the copy's path, or empty on failure.
std::optional<std::filesystem::path> KeepDamagedCopy(const std::filesystem::path& file);
