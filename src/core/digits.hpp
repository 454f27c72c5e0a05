// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace core {

// Appends value in decimal, zero-filled on the left to at least width digits.
// Written by hand so that no locale can add separators or change the digits.
inline void append_digits(std::string& out, unsigned value, int width) {
    char buffer[16];
    int length = 0;
    do {
        buffer[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && length < 16);
    while (length < width && length < 16) {
        buffer[length++] = '0';
    }
    while (length > 0) {
        out += buffer[--length];
    }
}

} // namespace core
