// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/field_number.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// A text and the number it must read as, or none where it must be rejected.
struct NumberCase {
    std::string_view text;
    std::optional<std::int32_t> value;
};

constexpr std::optional<std::int32_t> none = std::nullopt;
constexpr std::int32_t int_max = 2147483647;
// Written as a sum because the literal 2147483648 does not fit a 32-bit int, so -2147483648 would
// negate a wider type.
constexpr std::int32_t int_min = -2147483647 - 1;

// The text is quoted in the message so that blanks at its ends are visible.
void check(const NumberCase& c) {
    EXPECT_EQ(core::read_field_number(c.text), c.value) << "text \"" << c.text << '"';
}

// Blanks and tabs, then one sign, may come before the number; $, 0x, 0X, x or X mark hexadecimal
// in either letter case, % binary and & octal, and any number of leading zeros is read: -$fF is
// sign, mark, F and f, so -255.
TEST(FieldNumber, ReadsEveryFormTheFieldsAccept) {
    static constexpr NumberCase cases[] = {
        {"7", 7},
        {" 7", 7},
        {"\t7", 7},
        {" \t 7", 7},
        {"+7", 7},
        {" +7", 7},
        {"007", 7},
        {"0", 0},
        {"-0", 0},
        {"-3", -3},
        {"$7", 7},
        {"0x7", 7},
        {"0X7", 7},
        {"x7", 7},
        {"X7", 7},
        {"$A", 10},
        {"$a", 10},
        {"0x0a", 10},
        {"-$fF", -255},
        {"%101", 5},
        {"&17", 15},
        {"-&17", -15},
        {"$0000000000000000000000000001", 1},
        {"0000000000000000000000000000000000000000000042", 42},
    };
    for (const NumberCase& c : cases) {
        check(c);
    }
}

// Nothing may follow the digits, not even a blank or newline, and a newline is no leading blank
// either; a sign comes once and only before the base mark, and a digit outside the base rejects
// the whole text. A null byte anywhere does too: the sv literals keep it in the text, and the last
// is split so that 7 is not read into an octal escape.
TEST(FieldNumber, RejectsEverythingElse) {
    static constexpr NumberCase cases[] = {
        {"", none},
        {" ", none},
        {"\t", none},
        {"7 ", none},
        {"7\t", none},
        {"abc", none},
        {"+", none},
        {"-", none},
        {"$", none},
        {"0x", none},
        {"0X", none},
        {"x", none},
        {"&", none},
        {"%", none},
        {"-$", none},
        {"+-3", none},
        {"--3", none},
        {"- 3", none},
        {"+ 7", none},
        {"3-", none},
        {"$-3", none},
        {"$$7", none},
        {"0x0x7", none},
        {"00x7", none},
        {"0b101", none},
        {"0x7g", none},
        {"&8", none},
        {"%2", none},
        {"1e3", none},
        {"1.0", none},
        {"\n7", none},
        {"7\n", none},
        {"\xd9\xa1", none}, // an Arabic-Indic digit one
        {"1 000", none},
        {"7\0"sv, none},
        {"\0"
         "7"sv,
         none},
    };
    for (const NumberCase& c : cases) {
        check(c);
    }
}

// Every base is held to a signed 32-bit integer, whose negative side reaches one further:
// -$80000000 reads while $80000000 does not; 4294967297 is 2 to the 32nd plus 1.
TEST(FieldNumber, ValuesOutsideTheSigned32BitRangeAreNoNumber) {
    static constexpr NumberCase cases[] = {
        {"2147483647", int_max},
        {"2147483648", none},
        {"-2147483648", int_min},
        {"-2147483649", none},
        {"4294967297", none}, // must not read as its lowest 32 bits, 1
        {"-4294967295", none},
        {"$7FFFFFFF", int_max},
        {"$80000000", none},
        {"-$80000000", int_min},
        {"-$80000001", none},
        {"$FFFFFFFF", none},
        {"0x100000001", none},
        {"&17777777777", int_max},
        {"&20000000000", none},
        {"-&20000000000", int_min},
        {"%1111111111111111111111111111111", int_max},
        {"%10000000000000000000000000000000", none},
        {"-%10000000000000000000000000000000", int_min},
        // far beyond 64 bits: the reading must stop, not overflow
        {"99999999999999999999999999999999999999999999999999", none},
        {"-$FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", none},
    };
    for (const NumberCase& c : cases) {
        check(c);
    }
}

// Every byte counts toward the limit, blanks and leading zeros included: 254 blanks and the digit
// make 255 bytes and read as 7, one more blank makes 256 and is no number.
TEST(FieldNumber, TextsOf256BytesOrMoreAreNoNumber) {
    struct LengthCase {
        std::string text;
        std::optional<std::int32_t> value;
    };
    const LengthCase cases[] = {
        {std::string(254, ' ') + "7", 7},     {std::string(255, ' ') + "7", none},
        {std::string(254, '0') + "7", 7},     {std::string(255, '0') + "7", none},
        {std::string(1000, '0') + "7", none},
    };
    for (const LengthCase& c : cases) {
        EXPECT_EQ(core::read_field_number(c.text), c.value) << c.text.size() << " bytes";
    }
}

} // namespace
