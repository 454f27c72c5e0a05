// SPDX-License-Identifier: GPL-3.0-or-later
// The start with something else than a cache under the cache's name: the main window comes up
// at once, looks as without a cache, and a real cache takes the name's place.
#include "harness.hpp"

#include "ui/fit_cache.hpp"

#include "not_a_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>

using namespace harness;

namespace {

class FitCacheStart : public ProgramTest {};

std::map<std::string, int> heights(ui::TForm& form) {
    std::map<std::string, int> h;
    for (auto& c : form.Controls())
        h[c->Name()] = c->FontHeightInUse();
    return h;
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TEST_F(FitCacheStart, MainWindowComesUpAtOnceWhateverIsUnderTheCachesName) {
    alarm(60); // a start that waits for good ends the test instead of holding it up
    show_and_activate(*Form1);
    const std::map<std::string, int> measured = heights(*Form1);
    const std::string path = app->FitHeights().Path();
    const std::string environment = app->FitHeights().Environment();

    enum class Plant { pipe, link_to_zero, sparse_1gb, many };
    struct PlantCase {
        const char* name;
        Plant plant;
    };
    static constexpr PlantCase cases[] = {
        {"a pipe", Plant::pipe},
        {"a link to /dev/zero", Plant::link_to_zero},
        {"a sparse file of 1 GB", Plant::sparse_1gb},
        {"200,000 entries with the right checksum", Plant::many},
    };
    for (const PlantCase& c : cases) {
        SCOPED_TRACE(c.name);
        app->DestroyForms(); // writes the cache of this run
        app.reset();
        std::filesystem::remove(path);
        switch (c.plant) {
        case Plant::pipe:
            ASSERT_TRUE(test::plant(path, test::NotACache::pipe));
            break;
        case Plant::link_to_zero:
            ASSERT_TRUE(test::plant(path, test::NotACache::link_to_zero));
            break;
        case Plant::sparse_1gb:
            ASSERT_TRUE(test::plant(path, test::NotACache::sparse_1gb));
            break;
        case Plant::many: {
            std::map<std::string, int> entries;
            for (int i = 0; i < 200000; ++i)
                entries["Form1.Label" + std::to_string(i) + " 16 120x20 Text"] = 3;
            std::ofstream(path, std::ios::trunc) << ui::FitCache::Serialize(environment, entries);
            break;
        }
        }

        const auto start = std::chrono::steady_clock::now();
        StartProgram();
        show_and_activate(*Form1);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%s: %.3f s to the main window\n", c.name, took.count());
        EXPECT_LT(took.count(), 2.0) << "seconds to the main window";
        EXPECT_EQ(heights(*Form1), measured);
        // What was measured is written once the loop is idle, in place of what was there.
        EXPECT_TRUE(pump_until([&] { return is_regular_file(path); }));
    }
    alarm(0);
}

} // namespace
