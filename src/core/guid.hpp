// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace core {

using Guid = std::array<std::uint8_t, 16>;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", 38 characters, upper case. Groups 1 to 3 read
// bytes 0-3, 4-5 and 6-7 as little-endian numbers; groups 4 and 5 give bytes 8-9 and 10-15
// in their order.
std::string guid_text(const Guid& g);

// g with the bits of a random (version 4, RFC 4122 variant) UUID set, placed so that the text
// shows the version digit 4 and the variant digit 8, 9, A or B where a UUID's text has them.
Guid with_v4_bits(Guid g);

// A random version 4 GUID from the kernel's random source; nullopt when none can be had.
std::optional<Guid> random_guid();

// Hands out the UID of each exported event.
class UidSource {
  public:
    explicit UidSource(std::function<std::optional<Guid>()> random = random_guid);

    // The text of a fresh random GUID. When the random source fails, a text of the same form
    // built from the clock, the process id and a counter, so that it still differs from every
    // other UID of this and of any other export.
    std::string next();

  private:
    std::function<std::optional<Guid>()> random_;
};

} // namespace core
