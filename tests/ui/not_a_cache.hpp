// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What else than a cache may lie under the cache's name, for the tests of what a start makes of
// it: a pipe that nobody writes, a link to an endless device, a file of a gigabyte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace test {

enum class NotACache { pipe, link_to_zero, sparse_1gb };

// Puts it at path, where nothing may be yet; false when it could not be made.
inline bool plant(const std::string& path, NotACache what) {
    switch (what) {
    case NotACache::pipe:
        return mkfifo(path.c_str(), 0600) == 0;
    case NotACache::link_to_zero: {
        std::error_code ec;
        std::filesystem::create_symlink("/dev/zero", path, ec);
        return !ec;
    }
    case NotACache::sparse_1gb: {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const bool ok = fd >= 0 && ftruncate(fd, 1LL << 30) == 0;
        if (fd >= 0)
            close(fd);
        return ok;
    }
    }
    return false;
}

} // namespace test
