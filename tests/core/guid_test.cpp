// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/guid.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <set>
#include <string>

namespace {

using core::Guid;

// Upper-case GUID text of a version 4 UUID between braces.
bool is_v4_text(const std::string& text) {
    // The pattern is compiled once and reused. It demands upper-case hex digits, the braces, a 4
    // as the first digit of the third group and 8, 9, A or B as the first digit of the fourth
    // group.
    static const std::regex pattern(
        R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})");
    // regex_match must cover the whole string, so lower-case text, missing braces or extra
    // characters all fail.
    return std::regex_match(text, pattern);
}

// The first three groups show their bytes in reverse order and the last eight bytes show in order.
// For example, bytes 00 01 02 03 give "03020100", bytes 04 05 give "0504" and bytes 06 07 give
// "0706".
TEST(Guid, TextReadsTheFirstThreeGroupsLittleEndian) {
    struct TextCase {
        Guid guid;
        const char* text;
    };
    static constexpr TextCase cases[] = {
        {{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
          0x0F},
         "{03020100-0504-0706-0809-0A0B0C0D0E0F}"},
        {{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32,
          0x10},
         "{89ABCDEF-4567-0123-FEDC-BA9876543210}"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(core::guid_text(c.guid), c.text);
    }
}

// with_v4_bits forces the version and variant bits into a copy. With all bytes FF, byte 7 becomes
// 4F and shows as "4FFF", and byte 8 becomes BF and shows as "BFFF". In the third case, byte 7
// (07) becomes 47 and byte 8 (08) becomes 88.
TEST(Guid, VersionAndVariantBitsShowWhereAUuidTextHasThem) {
    struct BitsCase {
        Guid guid;
        const char* text;
    };
    static constexpr BitsCase cases[] = {
        {Guid{}, "{00000000-0000-4000-8000-000000000000}"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF},
         "{FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF}"},
        {{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
          0x0F},
         "{03020100-0504-4706-8809-0A0B0C0D0E0F}"},
    };
    for (const BitsCase& c : cases) {
        // guid_text does not set these bits itself: the first test prints "0706" where this one
        // prints "4706".
        EXPECT_EQ(core::guid_text(core::with_v4_bits(c.guid)), c.text);
    }
}

TEST(Guid, RandomGuidsAreDistinctVersion4Uuids) {
    std::set<std::string> seen;
    // Each text goes into a set; insert(...).second is false for a text already seen, which flags
    // a repeat.
    for (int i = 0; i < 1000; ++i) {
        const std::optional<Guid> g = core::random_guid();
        // An empty optional would mean no random bytes were had, and dereferencing it below would
        // be undefined, so the test stops here.
        ASSERT_TRUE(g.has_value());
        const std::string text = core::guid_text(*g);
        EXPECT_TRUE(is_v4_text(text)) << text;
        EXPECT_TRUE(seen.insert(text).second) << "repeated " << text;
    }
}

TEST(UidSource, UsesTheRandomSource) {
    const Guid fixed{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                     0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    // The text shows "FEDC" where a version 4 UUID has a 4, so next() formats the source's own
    // bytes unchanged whenever the source gives a value.
    core::UidSource uids([&] { return std::optional<Guid>(fixed); });
    EXPECT_EQ(uids.next(), "{76543210-BA98-FEDC-0123-456789ABCDEF}");
}

TEST(UidSource, DefaultSourceGivesDistinctUidsAcrossSources) {
    core::UidSource first;
    core::UidSource second;
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        // The two default sources are drawn in turns: 400 UIDs, all in version 4 form and none
        // repeated.
        for (core::UidSource* source : {&first, &second}) {
            const std::string uid = source->next();
            EXPECT_TRUE(is_v4_text(uid)) << uid;
            EXPECT_TRUE(seen.insert(uid).second) << "repeated " << uid;
        }
    }
}

// Without random bytes every UID must still be well-formed and its own, in one export and the
// next: calendars merge events that share a UID.
TEST(UidSource, FallbackWithoutRandomBytesStillDiffers) {
    const auto broken = [] { return std::optional<Guid>(); };
    int calls = 0;
    // Every second call (2, 4, 6, …) gives no bytes, so this source mixes real draws with fallback
    // ones.
    const auto flaky = [&calls]() -> std::optional<Guid> {
        if (++calls % 2 == 0) {
            return std::nullopt;
        }
        return core::random_guid();
    };
    // Two sources built from the same failing function must still not repeat each other's UIDs.
    core::UidSource first(broken);
    core::UidSource second(broken);
    core::UidSource third(flaky);
    std::set<std::string> seen;
    for (int i = 0; i < 300; ++i) {
        for (core::UidSource* source : {&first, &second, &third}) {
            const std::string uid = source->next();
            // Fallback UIDs must have the same version 4 form as random ones.
            EXPECT_TRUE(is_v4_text(uid)) << uid;
            EXPECT_TRUE(seen.insert(uid).second) << "repeated " << uid;
        }
    }
}

// Another run of the program starts with the same clock readings and counter, give or take:
// its UIDs must differ all the same. A forked child is such a run.
TEST(UidSource, FallbackDiffersBetweenProcesses) {
    const auto broken = [] { return std::optional<Guid>(); };
    // The child ends each UID with a line feed so the parent can split the returned string back
    // into UIDs.
    const std::string child_uids = test::run_in_child([&] {
        core::UidSource uids(broken);
        std::string texts;
        for (int i = 0; i < 50; ++i) {
            texts += uids.next() + '\n';
        }
        return texts;
    });
    // The parent draws its own 50 after the child, from the same kind of source.
    core::UidSource uids(broken);
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        seen.insert(uids.next());
    }
    std::istringstream lines(child_uids);
    int count = 0;
    for (std::string uid; std::getline(lines, uid); ++count) {
        EXPECT_TRUE(is_v4_text(uid)) << uid;
        EXPECT_TRUE(seen.insert(uid).second) << "repeated " << uid;
    }
    // Checks that all 50 child UIDs came back; a child that returned fewer lines would otherwise
    // pass with fewer checks.
    EXPECT_EQ(count, 50);
}

} // namespace
