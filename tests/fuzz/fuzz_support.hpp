// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the fuzz targets share: a check that ends the run on a finding (libFuzzer then keeps the
// input), and a reader that takes values off the front of the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "finding: %s\n%s\n", what, detail.c_str());
    std::abort();
}

} // namespace fuzz

// Ends the run when ok is false; detail (a text) is only formed then.
#define FUZZ_REQUIRE(ok, what, detail)                                                             \
    do {                                                                                           \
        if (!(ok)) {                                                                               \
            ::fuzz::finding(what, detail);                                                         \
        }                                                                                          \
    } while (false)

namespace fuzz {

// The input, used up from the front; past its end every value reads as zero.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    template <typename T> T take() {
        T value{};
        std::memcpy(&value, rest_.data(),
                    rest_.size() < sizeof value ? rest_.size() : sizeof value);
        rest_.remove_prefix(rest_.size() < sizeof value ? rest_.size() : sizeof value);
        return value;
    }
    std::string take_text(std::size_t length) {
        const std::string_view text = rest_.substr(0, length);
        rest_.remove_prefix(text.size());
        return std::string(text);
    }
    std::string take_rest() { return take_text(rest_.size()); }

  private:
    std::string_view rest_;
};

// The text with its control bytes visible, for a finding's message.
inline std::string shown(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
