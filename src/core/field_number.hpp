// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace core {

// Reads a whole number as the number fields accept it: leading blanks and tabs, one optional
// sign, one optional base prefix ("$", "x", "X", "0x", "0X" hexadecimal, "&" octal, "%" binary),
// then at least one digit of that base up to the end of the text.
// nullopt when the text is anything else, is 256 bytes or longer, or its value lies outside
// -2147483648..2147483647.
std::optional<std::int32_t> read_field_number(std::string_view text);

} // namespace core
