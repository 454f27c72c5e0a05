// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/export_texts.hpp"

#include "core/digits.hpp"

namespace core {

std::string number_caption(std::int32_t anzahl) {
    return "lfd. Nr. (1-" + std::to_string(anzahl) + ") anh\u00e4ngen";
}

std::string dated_file_name(std::chrono::year_month_day today) {
    // The added 100 keeps negative years in 0..99: 2026 gives 26 and -5 gives 95. So 24.12.2026
    // names the file "export261224.ics".
    const int year_in_century = (int{today.year()} % 100 + 100) % 100;
    std::string name = "export";
    append_digits(name, static_cast<unsigned>(year_in_century), 2);
    append_digits(name, unsigned{today.month()}, 2);
    append_digits(name, unsigned{today.day()}, 2);
    name += ".ics";
    return name;
}

std::string path_in(std::string_view dir, std::string_view name) {
    std::string path{dir};
    // "/" gives "/name", "/home/u" gives "/home/u/name", and an empty dir gives just "name".
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    return path;
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of s (RFC 3629: no overlong forms,
// no surrogates, nothing above U+10FFFF), or 0.
std::size_t utf8_sequence(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80)
        return 1;
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xbf; // the range of the second byte
    if (b0 >= 0xc2 && b0 <= 0xdf) {
        n = 2;
    } else if (b0 >= 0xe0 && b0 <= 0xef) {
        n = 3;
        // E0 needs a second byte of at least A0, which rules out overlong forms. ED allows at most
        // 9F, which rules out the surrogates; F0 and F4 below do the same for four bytes.
        lo = b0 == 0xe0 ? 0xa0 : 0x80;
        hi = b0 == 0xed ? 0x9f : 0xbf;
    } else if (b0 >= 0xf0 && b0 <= 0xf4) {
        n = 4;
        lo = b0 == 0xf0 ? 0x90 : 0x80;
        hi = b0 == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    // The size is checked first, so a sequence cut off at the end fails without reading past it.
    if (s.size() < n || byte(1) < lo || byte(1) > hi)
        return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xbf)
            return 0;
    return n;
}

} // namespace

std::string saved_text(std::string_view dir, std::string_view name) {
    const std::string path = path_in(dir, name);
    std::string text = "Gespeichert: ";
    for (std::string_view rest = path; !rest.empty();) {
        const std::size_t n = utf8_sequence(rest);
        // Only the bad byte is skipped, so the bytes after it are checked anew: a lone FC becomes
        // one U+FFFD and an ASCII letter after it is kept.
        if (n == 0) {
            text += "\ufffd";
            rest.remove_prefix(1);
        } else {
            text += rest.substr(0, n);
            rest.remove_prefix(n);
        }
    }
    return text;
}

} // namespace core
