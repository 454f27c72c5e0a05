// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/field_number.hpp"

#include <cstddef>

namespace core {

namespace {

constexpr std::size_t max_text_bytes = 255;

// The value of one digit character, or -1 for a character that is no digit at all.
int digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Removes a base prefix from the front of text and returns the base it names (10 without one).
unsigned take_base(std::string_view& text) {
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        return 16;
    }
    if (text.empty()) {
        return 10;
    }
    switch (text.front()) {
    case '$':
    case 'x':
    case 'X':
        text.remove_prefix(1);
        return 16;
    case '&':
        text.remove_prefix(1);
        return 8;
    case '%':
        text.remove_prefix(1);
        return 2;
    default:
        return 10;
    }
}

// The magnitude written by digits in base, or nullopt when a character is no digit of the base
// or the magnitude exceeds limit. Stops at the limit, so no digit string can overflow.
std::optional<std::uint64_t> read_magnitude(std::string_view digits, unsigned base,
                                            std::uint64_t limit) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    for (const char c : digits) {
        const int digit = digit_value(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) {
            return std::nullopt;
        }
        magnitude = magnitude * base + static_cast<unsigned>(digit);
        if (magnitude > limit) {
            return std::nullopt;
        }
    }
    return magnitude;
}

} // namespace

std::optional<std::int32_t> read_field_number(std::string_view text) {
    if (text.size() > max_text_bytes) {
        return std::nullopt;
    }
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const unsigned base = take_base(text);
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    const auto magnitude = read_magnitude(text, base, limit);
    if (!magnitude) {
        return std::nullopt;
    }
    const auto value = static_cast<std::int64_t>(*magnitude);
    return static_cast<std::int32_t>(negative ? -value : value);
}

} // namespace core
