// SPDX-License-Identifier: GPL-3.0-or-later
// The number fields' reader against the rules written out once more, another way: the text as
// a whole must have the form blanks, sign, prefix, digits; its value must lie in 32 bits.
#include "core/field_number.hpp"
#include "fuzz_support.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace {

struct Base {
    const char* prefix;
    int base;
};

// Longest first, so that "0x" is not read as the digit 0 followed by an x.
constexpr Base bases[] = {{"0x", 16}, {"0X", 16}, {"$", 16}, {"x", 16},
                          {"X", 16},  {"&", 8},   {"%", 2},  {"", 10}};

std::optional<std::int32_t> expected_number(std::string_view text) {
    if (text.size() >= 256) {
        return std::nullopt;
    }
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    text.remove_prefix(start);
    const bool negative = text.front() == '-';
    if (text.front() == '-' || text.front() == '+') {
        text.remove_prefix(1);
    }
    for (const Base& b : bases) {
        if (!text.starts_with(b.prefix)) {
            continue;
        }
        const std::string_view digits = text.substr(std::string_view(b.prefix).size());
        const std::string_view allowed = std::string_view("0123456789abcdef").substr(0, b.base);
        const std::string_view allowed_upper =
            std::string_view("0123456789ABCDEF").substr(0, b.base);
        if (digits.empty()) {
            return std::nullopt;
        }
        // Far beyond 32 bits the exact value no longer matters: held at 2^40.
        long long magnitude = 0;
        for (const char c : digits) {
            std::size_t digit = allowed.find(c);
            if (digit == std::string_view::npos) {
                digit = allowed_upper.find(c);
            }
            if (digit == std::string_view::npos) {
                return std::nullopt;
            }
            magnitude = std::min(magnitude * b.base + static_cast<long long>(digit), 1LL << 40);
        }
        const long long value = negative ? -magnitude : magnitude;
        if (value < -2147483648LL || value > 2147483647LL) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(value);
    }
    return std::nullopt;
}

std::string text_of(const std::optional<std::int32_t>& value) {
    return value ? std::to_string(*value) : "no number";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> read = core::read_field_number(text);
    const std::optional<std::int32_t> expected = expected_number(text);
    FUZZ_REQUIRE(read == expected, "read_field_number differs from the rules",
                 "text \"" + fuzz::shown(text) + "\": read " + text_of(read) + ", expected " +
                     text_of(expected));
    if (read) {
        // A number reads back from its own decimal text.
        FUZZ_REQUIRE(core::read_field_number(std::to_string(*read)) == read,
                     "a number does not read back", std::to_string(*read));
    }
    return 0;
}
