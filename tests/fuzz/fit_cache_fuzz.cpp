// SPDX-License-Identifier: GPL-3.0-or-later
// The cache of fitted heights, read from any bytes. Three ways on each input:
// - the input as a whole file: whatever is accepted holds only plausible heights, no more
//   entries than the cache keeps, and reads back the same once written;
// - the input as the entry lines of a file that is otherwise right (first line, environment,
//   checksum made here): the reader against the file's rules written out once more;
// - entries made from the input's lines, keys of any bytes: written and read back, the same.
// The reader is the window layer's, but needs nothing of it beyond GLib.
#include "fuzz_support.hpp"
#include "ui/fit_cache.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace {

using Entries = std::map<std::string, int>;

constexpr std::size_t max_entries = 256;
constexpr int max_height = 1000;
const std::string environment = "gtk 2.24.33 dpi 96";

// The file's checksum: 64-bit FNV-1a in 16 lower-case hex digits.
std::string checksum(std::string_view s) {
    std::uint64_t h = 14695981039346656037u;
    for (const unsigned char c : s) {
        h ^= c;
        h *= 1099511628211u;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

std::string seal(std::string_view lines) {
    std::string text = "turnolia fit heights 1\nenvironment " + checksum(environment) + "\n";
    text += lines;
    return text + "sum " + checksum(text) + "\n";
}

std::string shown(const std::optional<Entries>& entries) {
    if (!entries) {
        return "no cache";
    }
    std::string out;
    for (const auto& [key, px] : *entries) {
        out += fuzz::shown(key) + " = " + std::to_string(px) + "\n";
    }
    return out.empty() ? "empty" : out;
}

// A key as the file writes it, read back: a backslash takes the next byte (n and t for line
// feed and tab), one at the very end stays.
std::string unescaped(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

// What entry lines give: every line ends in a line feed and has a tab, after the last tab only
// decimal digits of a height from 1 to max_height; at no point more than max_entries keys.
std::optional<Entries> expected_entries(std::string_view lines) {
    Entries entries;
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view line = lines.substr(0, end);
        lines.remove_prefix(end + 1);
        const std::size_t tab = line.rfind('\t');
        if (tab == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view digits = line.substr(tab + 1);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        long long px = 0;
        for (const char d : digits) {
            px = std::min(px * 10 + (d - '0'), 1LL << 40);
        }
        if (px < 1 || px > max_height) {
            return std::nullopt;
        }
        entries[unescaped(line.substr(0, tab))] = static_cast<int>(px);
        if (entries.size() > max_entries) {
            return std::nullopt;
        }
    }
    return entries;
}

void check_read_back(const Entries& entries, const char* what) {
    const std::string text = ui::FitCache::Serialize(environment, entries);
    const auto again = ui::FitCache::Parse(text, environment);
    FUZZ_REQUIRE(again == entries, what, shown(entries) + "read back as\n" + shown(again));
    FUZZ_REQUIRE(!ui::FitCache::Parse(text, environment + " "), "another environment's entries",
                 shown(entries));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (const auto entries = ui::FitCache::Parse(input, environment)) {
        FUZZ_REQUIRE(entries->size() <= max_entries, "more entries than the cache keeps",
                     std::to_string(entries->size()));
        for (const auto& [key, px] : *entries) {
            FUZZ_REQUIRE(px >= 1 && px <= max_height, "an implausible height",
                         fuzz::shown(key) + " = " + std::to_string(px));
        }
        check_read_back(*entries, "an accepted file does not read back the same");
    }

    const auto got = ui::FitCache::Parse(seal(input), environment);
    const auto expected = expected_entries(input);
    FUZZ_REQUIRE(got == expected, "entry lines read otherwise than the rules say",
                 fuzz::shown(input) + "\ngot\n" + shown(got) + "expected\n" + shown(expected));

    // Each line a key, all but its last byte (a byte 1 is a line feed there), and that byte a
    // height.
    Entries made;
    std::string_view rest = input;
    while (!rest.empty() && made.size() < max_entries) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (!line.empty()) {
            const auto last = static_cast<unsigned char>(line.back());
            std::string key(line.substr(0, line.size() - 1));
            std::replace(key.begin(), key.end(), '\x01', '\n');
            made[key] = 1 + last * 4 % max_height;
        }
    }
    check_read_back(made, "entries do not read back the same");
    return 0;
}
