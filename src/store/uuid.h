#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillbin {

// A 128-bit identifier, written in the canonical 8-4-4-4-12 upper-case form.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    static Uuid random();
    // Accepts the canonical 36-character form in either letter case; nothing otherwise.
    static std::optional<Uuid> parse(std::string_view text);
    // The form the history file stores: the canonical form with upper-case digits only.
    static std::optional<Uuid> parseUpperCase(std::string_view text);
    std::string toString() const;  // upper case

    auto operator<=>(const Uuid&) const = default;
};

}  // namespace quillbin
