// SPDX-License-Identifier: GPL-3.0-or-later
// The cache of fitted heights as a file: whatever is found under its name, the start neither
// waits for it nor reads more than a cache's size, and the next save puts a real cache there.
#include "ui/fit_cache.hpp"

#include "not_a_cache.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// The bytes this process has read so far, by any read call (/proc/self/io).
long long bytes_read() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

const std::string environment = "gtk 2.24 dpi 96";
const std::map<std::string, int> good{{"Form1.Button_ZW 15 120x25 Zwischenablage", 13}};

std::map<std::string, int> many_entries(int count) {
    std::map<std::string, int> entries;
    for (int i = 0; i < count; ++i)
        entries["Form1.Label" + std::to_string(i) + " 16 120x20 Text"] = 12;
    return entries;
}

TEST(FitCacheFile, WhatIsNoCacheIsNeitherWaitedForNorReadAndTheNextSaveReplacesIt) {
    enum class Plant { cache, pipe, link_to_zero, sparse_1gb, many, link_to_big };
    struct PlantCase {
        const char* name;
        Plant plant;
        std::size_t entries; // what Load keeps
    };
    static constexpr PlantCase cases[] = {
        {"a cache", Plant::cache, 1},
        {"a pipe", Plant::pipe, 0},
        {"a link to /dev/zero", Plant::link_to_zero, 0},
        {"a sparse file of 1 GB", Plant::sparse_1gb, 0},
        {"200,000 entries with the right checksum", Plant::many, 0},
        {"a link to a large file elsewhere", Plant::link_to_big, 0},
    };
    for (const PlantCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir dir;
        const std::string path = dir / "fit-heights";
        const std::string elsewhere = dir / "elsewhere";
        std::string elsewhere_bytes;
        switch (c.plant) {
        case Plant::cache:
            test::write_file(path, ui::FitCache::Serialize(environment, good));
            break;
        case Plant::pipe:
            ASSERT_TRUE(test::plant(path, test::NotACache::pipe));
            break;
        case Plant::link_to_zero:
            ASSERT_TRUE(test::plant(path, test::NotACache::link_to_zero));
            break;
        case Plant::sparse_1gb:
            ASSERT_TRUE(test::plant(path, test::NotACache::sparse_1gb));
            break;
        case Plant::many:
            test::write_file(path, ui::FitCache::Serialize(environment, many_entries(200000)));
            break;
        case Plant::link_to_big:
            elsewhere_bytes = ui::FitCache::Serialize(environment, many_entries(5000));
            test::write_file(elsewhere, elsewhere_bytes);
            fs::create_symlink(elsewhere, path);
            break;
        }

        // In a child, so that a Load that waits ends with it rather than with the test.
        const std::string result = test::run_in_child([&]() -> std::string {
            alarm(10);
            ui::FitCache cache;
            const long long before = bytes_read();
            cache.Load(path, environment);
            const long long read = bytes_read() - before;
            const std::size_t kept = cache.Entries().size();
            cache.Store("Form1.Label1 16 120x20 Text", 11);
            cache.Save();
            return std::to_string(kept) + " entries, " +
                   (read <= 64 * 1024 ? "at most 64 KiB read"
                                      : std::to_string(read) + " bytes read");
        });
        EXPECT_EQ(result, std::to_string(c.entries) + " entries, at most 64 KiB read");

        // Saved over whatever was there: a regular file of its own with what was stored.
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        if (!S_ISREG(st.st_mode)) {
            ADD_FAILURE() << "the save left what was there";
            continue;
        }
        std::map<std::string, int> expected = c.plant == Plant::cache ? good : decltype(good){};
        expected["Form1.Label1 16 120x20 Text"] = 11;
        EXPECT_EQ(ui::FitCache::Parse(test::read_file(path), environment), expected);
        if (c.plant == Plant::link_to_big) {
            EXPECT_EQ(test::read_file(elsewhere), elsewhere_bytes) << "written through the link";
        }
    }
}

} // namespace
