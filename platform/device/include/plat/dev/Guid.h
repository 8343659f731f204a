#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat::dev {

// An interface-class identifier, kept as its 16 bytes in textual order.
struct Guid {
    std::array<uint8_t, 16> bytes{};

    // Parses "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (braces optional, either case).
    static std::optional<Guid> Parse(std::string_view text);
    // Upper-case, with braces.
    std::string ToString() const;

    friend bool operator==(const Guid&, const Guid&) = default;
    friend auto operator<=>(const Guid&, const Guid&) = default;
};

}  // namespace plat::dev
