// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/guid.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>
#include <utility>

namespace core {

namespace {

void append_hex(std::string& out, std::uint8_t byte) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += hex[byte >> 4];
    out += hex[byte & 0x0F];
}

// Fills bytes from getrandom(2); false when the call is not available or fails.
bool fill_from_getrandom(Guid& bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        filled += static_cast<std::size_t>(n);
    }
    return true;
}

// The same from /dev/urandom, for kernels or sandboxes without getrandom.
bool fill_from_urandom(Guid& bytes) {
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    close(fd);
    return filled == bytes.size();
}

void put_le(Guid& g, std::size_t at, std::uint64_t value, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        g[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// A GUID that differs per call within the process (counter) and between processes and runs
// (pid, wall clock in nanoseconds). Used only when no random bytes can be had; it carries the
// version bits all the same, so that every UID has the one form.
Guid fallback_guid() {
    static std::atomic<std::uint32_t> counter{0};
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    Guid g{};
    // The counter goes to bytes 12-15, which the version and variant bits leave alone.
    put_le(g, 0, static_cast<std::uint64_t>(nanoseconds), 8);
    put_le(g, 8, static_cast<std::uint32_t>(getpid()), 4);
    put_le(g, 12, counter.fetch_add(1), 4);
    return with_v4_bits(g);
}

} // namespace

std::string guid_text(const Guid& g) {
    std::string text;
    text.reserve(38);
    text += '{';
    // Groups 1 to 3 are little-endian numbers, so their bytes are written last to first.
    for (const std::size_t i : {3, 2, 1, 0}) {
        append_hex(text, g[i]);
    }
    text += '-';
    for (const std::size_t i : {5, 4}) {
        append_hex(text, g[i]);
    }
    text += '-';
    for (const std::size_t i : {7, 6}) {
        append_hex(text, g[i]);
    }
    text += '-';
    for (const std::size_t i : {8, 9}) {
        append_hex(text, g[i]);
    }
    text += '-';
    for (std::size_t i = 10; i < 16; ++i) {
        append_hex(text, g[i]);
    }
    text += '}';
    return text;
}

Guid with_v4_bits(Guid g) {
    // The version is the first digit of group 3: the high nibble of byte 7, which that
    // little-endian group writes first. The variant is the first digit of group 4: byte 8.
    g[7] = static_cast<std::uint8_t>((g[7] & 0x0F) | 0x40);
    g[8] = static_cast<std::uint8_t>((g[8] & 0x3F) | 0x80);
    return g;
}

std::optional<Guid> random_guid() {
    Guid g{};
    if (!fill_from_getrandom(g) && !fill_from_urandom(g)) {
        return std::nullopt;
    }
    return with_v4_bits(g);
}

UidSource::UidSource(std::function<std::optional<Guid>()> random) : random_(std::move(random)) {}

std::string UidSource::next() {
    std::optional<Guid> g = random_ ? random_() : std::nullopt;
    return guid_text(g ? *g : fallback_guid());
}

} // namespace core
