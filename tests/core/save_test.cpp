#include "core/save.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using test::entries;
using test::mode_of;
using test::read_file;
using test::write_file;

// count numbered lines of a recognisable kind.
std::vector<std::string> some_lines(int count, const std::string& tag) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        lines.push_back(tag + " line " + std::to_string(i) + " with some text to fill it up");
    }
    return lines;
}

std::string bytes_of(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + '\n';
    }
    return bytes;
}

// "saved", or the message of the error that saving raised.
std::string save_outcome(const std::string& name, const std::vector<std::string>& lines) {
    try {
        core::save_lines(name, lines);
        return "saved";
    } catch (const core::SaveError& e) {
        return e.what();
    }
}

class UmaskGuard {
  public:
    explicit UmaskGuard(mode_t mask) : old_(umask(mask)) {}
    ~UmaskGuard() { umask(old_); }
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

  private:
    mode_t old_;
};

TEST(Save, WritesEachLineAndALineFeedAndNothingElse) {
    const test::TempDir dir;
    core::save_lines(dir / "export.ics", {"BEGIN:VCALENDAR",
                                          "SUMMARY:\xc3\x9c"
                                          "bung",
                                          "", "END:VCALENDAR"});
    EXPECT_EQ(read_file(dir / "export.ics"), "BEGIN:VCALENDAR\nSUMMARY:\xc3\x9c"
                                             "bung\n\nEND:VCALENDAR\n");
    EXPECT_EQ(entries(dir.path()), "export.ics"); // no temporary file left
}

TEST(Save, SecondShorterSaveLeavesNothingOfTheFirst) {
    const test::TempDir dir;
    core::save_lines(dir / "export.ics", some_lines(50, "first"));
    core::save_lines(dir / "export.ics", some_lines(3, "second"));
    EXPECT_EQ(read_file(dir / "export.ics"), bytes_of(some_lines(3, "second")));
    EXPECT_EQ(entries(dir.path()), "export.ics");
}

TEST(Save, NewFileGetsTheModeLessTheUmask) {
    struct ModeCase {
        mode_t umask;
        unsigned mode;
    };
    static constexpr ModeCase cases[] = {{022, 0644}, {077, 0600}, {027, 0640}, {0, 0666}};
    for (const ModeCase& c : cases) {
        const test::TempDir dir;
        {
            const UmaskGuard guard(c.umask);
            core::save_lines(dir / "export.ics", some_lines(2, "new"));
        }
        EXPECT_EQ(mode_of(dir / "export.ics"), c.mode) << "umask 0" << std::oct << c.umask;
    }
}

TEST(Save, ReplacedFileKeepsItsMode) {
    static constexpr unsigned modes[] = {0600, 0640, 0604, 0666, 0755};
    for (const unsigned mode : modes) {
        const test::TempDir dir;
        write_file(dir / "export.ics", "old\n");
        ASSERT_EQ(chmod((dir / "export.ics").c_str(), mode), 0);
        {
            const UmaskGuard guard(022);
            core::save_lines(dir / "export.ics", some_lines(2, "new"));
        }
        EXPECT_EQ(mode_of(dir / "export.ics"), mode) << "mode 0" << std::oct << mode;
        EXPECT_EQ(read_file(dir / "export.ics"), bytes_of(some_lines(2, "new")));
    }
}

TEST(Save, SymlinkStaysAndTheFileItNamesIsReplaced) {
    const test::TempDir dir;
    fs::create_directory(dir.path() / "real");
    write_file(dir / "real/kalender.ics", "old\n");
    fs::create_symlink("real/kalender.ics", dir.path() / "export.ics");
    fs::create_symlink("real/neu.ics", dir.path() / "dangling.ics");

    core::save_lines(dir / "export.ics", some_lines(2, "via link"));
    core::save_lines(dir / "dangling.ics", some_lines(2, "new via link"));

    EXPECT_TRUE(fs::is_symlink(dir.path() / "export.ics"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling.ics"));
    EXPECT_EQ(read_file(dir / "real/kalender.ics"), bytes_of(some_lines(2, "via link")));
    EXPECT_EQ(read_file(dir / "real/neu.ics"), bytes_of(some_lines(2, "new via link")));
    EXPECT_EQ(entries(dir.path() / "real"), "kalender.ics neu.ics");
    EXPECT_EQ(entries(dir.path()), "dangling.ics export.ics real");
}

TEST(Save, PipeIsWrittenIntoNotReplaced) {
    // A device or a pipe under the file's name cannot be swapped for a file, least of all by
    // root: it gets the bytes written into it.
    const test::TempDir dir;
    ASSERT_EQ(mkfifo((dir / "export.ics").c_str(), 0644), 0);
    const int reader = open((dir / "export.ics").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(save_outcome(dir / "export.ics", some_lines(3, "piped")), "saved");
    std::string received(4096, '\0');
    const ssize_t n = read(reader, received.data(), received.size());
    close(reader);
    received.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_EQ(received, bytes_of(some_lines(3, "piped")));
    EXPECT_TRUE(fs::is_fifo(dir.path() / "export.ics"));
    EXPECT_EQ(entries(dir.path()), "export.ics");
}

// --- Errors. The file name in a message is the one given: these run with a bare name in a
// child that has changed into the directory.

std::string in_directory(const fs::path& dir) {
    return chdir(dir.c_str()) == 0 ? "" : "setup: chdir: " + std::string(std::strerror(errno));
}

TEST(SaveErrors, DirectoryWithoutWritePermission) {
    const test::TempDir dir;
    fs::create_directory(dir.path() / "locked");
    fs::permissions(dir.path() / "locked", fs::perms(0555));
    const std::string result = test::run_in_child([&]() -> std::string {
        if (std::string failed = test::become_unprivileged(); !failed.empty()) {
            return failed;
        }
        if (std::string failed = in_directory(dir.path() / "locked"); !failed.empty()) {
            return failed;
        }
        return save_outcome("export.ics", some_lines(5, "new"));
    });
    EXPECT_EQ(result, "Unable to create file \"export.ics\": Permission denied");
    EXPECT_EQ(entries(dir.path() / "locked"), "");
}

TEST(Save, WritableFileInALockedDirectoryIsWrittenInPlace) {
    // No temporary file can go beside it; refusing would lose a save that can be made.
    const test::TempDir dir;
    const fs::path locked = dir.path() / "locked";
    fs::create_directory(locked);
    write_file((locked / "export.ics").string(), bytes_of(some_lines(6, "old")));
    fs::permissions(locked / "export.ics", fs::perms(0666));
    fs::permissions(locked, fs::perms(0555));
    const std::string result = test::run_in_child([&]() -> std::string {
        if (std::string failed = test::become_unprivileged(); !failed.empty()) {
            return failed;
        }
        if (std::string failed = in_directory(locked); !failed.empty()) {
            return failed;
        }
        return save_outcome("export.ics", some_lines(2, "new"));
    });
    EXPECT_EQ(result, "saved");
    EXPECT_EQ(read_file((locked / "export.ics").string()), bytes_of(some_lines(2, "new")));
    EXPECT_EQ(entries(locked), "export.ics");
}

TEST(SaveErrors, ReadOnlyFileStaysUnchanged) {
    // The directory is open to all, so only the file's own mode can stop the save.
    const test::TempDir dir;
    const fs::path shared = dir.path() / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(0777));
    const std::string old = bytes_of(some_lines(4, "old"));
    write_file((shared / "export.ics").string(), old);
    fs::permissions(shared / "export.ics", fs::perms(0444));
    const std::string result = test::run_in_child([&]() -> std::string {
        if (std::string failed = test::become_unprivileged(); !failed.empty()) {
            return failed;
        }
        if (std::string failed = in_directory(shared); !failed.empty()) {
            return failed;
        }
        const int probe = open("probe", O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (probe < 0 || close(probe) != 0 || unlink("probe") != 0) {
            return "setup: the directory is not writable";
        }
        return save_outcome("export.ics", some_lines(2, "new"));
    });
    EXPECT_EQ(result, "Unable to create file \"export.ics\": Permission denied");
    EXPECT_EQ(read_file((shared / "export.ics").string()), old);
    EXPECT_EQ(mode_of((shared / "export.ics").string()), 0444u);
    EXPECT_EQ(entries(shared), "export.ics");
}

TEST(SaveErrors, DirectoryOfTheSameName) {
    const test::TempDir dir;
    fs::create_directory(dir.path() / "export.ics");
    const std::string result = test::run_in_child([&]() -> std::string {
        if (std::string failed = in_directory(dir.path()); !failed.empty()) {
            return failed;
        }
        return save_outcome("export.ics", some_lines(2, "new"));
    });
    EXPECT_EQ(result, "Unable to create file \"export.ics\": Is a directory");
    EXPECT_TRUE(fs::is_directory(dir.path() / "export.ics"));
    EXPECT_EQ(entries(dir.path()), "export.ics");
}

TEST(SaveErrors, MissingDirectory) {
    const test::TempDir dir;
    const std::string name = dir / "fehlt/export.ics";
    EXPECT_EQ(save_outcome(name, some_lines(2, "new")),
              "Unable to create file \"" + name + "\": No such file or directory");
}

// A write falls short: the earlier file stays byte for byte and no temporary file is left.
void expect_short_write_keeps_earlier_file(const std::string& result, const fs::path& dir,
                                           const std::string& old) {
    EXPECT_EQ(result, "Stream write error\nStream write error\nexport.ics\n");
    EXPECT_EQ(read_file((dir / "old/export.ics").string()), old);
    EXPECT_EQ(entries(dir / "old"), "export.ics");
    EXPECT_EQ(entries(dir / "new"), "");
}

TEST(SaveErrors, WriteFallsShortUnderAFileSizeLimit) {
    const test::TempDir dir;
    fs::create_directory(dir.path() / "old");
    fs::create_directory(dir.path() / "new");
    const std::string old = bytes_of(some_lines(4, "old"));
    write_file(dir / "old/export.ics", old);
    const std::string result = test::run_in_child([&]() -> std::string {
        // as the program does: the limit must show as a failed write, not end the process
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return "setup: setrlimit failed";
        }
        const std::vector<std::string> lines = some_lines(1000, "new");
        return save_outcome(dir / "old/export.ics", lines) + '\n' +
               save_outcome(dir / "new/export.ics", lines) + '\n' + entries(dir.path() / "old") +
               '\n';
    });
    expect_short_write_keeps_earlier_file(result, dir.path(), old);
}

// Mounts a fresh tmpfs on dir in a mount namespace of this child's own: as root directly,
// otherwise inside a user namespace. "unsupported: ..." where the machine allows neither.
std::string mount_tmpfs(const fs::path& dir, const std::string& options) {
    const auto unsupported = [](const std::string& what) {
        return "unsupported: " + what + ": " + std::strerror(errno);
    };
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNS) != 0) {
            return unsupported("unshare(CLONE_NEWNS)");
        }
    } else {
        const std::string uid_map = "0 " + std::to_string(geteuid()) + " 1";
        const std::string gid_map = "0 " + std::to_string(getegid()) + " 1";
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return unsupported("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
        }
        try {
            write_file("/proc/self/setgroups", "deny");
            write_file("/proc/self/uid_map", uid_map);
            write_file("/proc/self/gid_map", gid_map);
        } catch (const std::exception& e) {
            return std::string("unsupported: ") + e.what();
        }
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return unsupported("making the mounts private");
    }
    if (mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        return unsupported("mount tmpfs");
    }
    return {};
}

TEST(SaveErrors, ReadOnlyFileSystem) {
    const test::TempDir dir;
    const std::string old = bytes_of(some_lines(4, "old"));
    const std::string result = test::run_in_child([&]() -> std::string {
        if (std::string failed = mount_tmpfs(dir.path(), "size=64k"); !failed.empty()) {
            return failed;
        }
        write_file(dir / "export.ics", old);
        if (mount(nullptr, dir.path().c_str(), nullptr,
                  MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0) {
            return "setup: remount read-only: " + std::string(std::strerror(errno));
        }
        if (std::string failed = in_directory(dir.path()); !failed.empty()) {
            return failed;
        }
        const std::vector<std::string> lines = some_lines(2, "new");
        return save_outcome("export.ics", lines) + '\n' + save_outcome("neu.ics", lines) + '\n' +
               (read_file("export.ics") == old ? "unchanged" : "changed") + '\n' + entries(".") +
               '\n';
    });
    if (result.starts_with("unsupported:")) {
        GTEST_SKIP() << "no read-only file system can be mounted here: " << result;
    }
    EXPECT_EQ(result, "Unable to create file \"export.ics\": Read-only file system\n"
                      "Unable to create file \"neu.ics\": Read-only file system\n"
                      "unchanged\n"
                      "export.ics\n");
}

TEST(SaveErrors, WriteFallsShortOnAFullFileSystem) {
    const test::TempDir dir;
    fs::create_directory(dir.path() / "old");
    fs::create_directory(dir.path() / "new");
    const std::string old = bytes_of(some_lines(4, "old"));
    write_file(dir / "old/export.ics", old);
    const std::string result = test::run_in_child([&]() -> std::string {
        // A small file system for the new file, with room for the earlier file beside it.
        if (std::string failed = mount_tmpfs(dir.path() / "new", "size=16k"); !failed.empty()) {
            return failed;
        }
        std::string earlier = read_file(dir / "old/export.ics");
        if (std::string failed = mount_tmpfs(dir.path() / "old", "size=16k"); !failed.empty()) {
            return failed;
        }
        write_file(dir / "old/export.ics", earlier);
        const std::vector<std::string> lines = some_lines(1000, "new");
        const std::string first = save_outcome(dir / "old/export.ics", lines);
        const std::string second = save_outcome(dir / "new/export.ics", lines);
        const std::string kept = read_file(dir / "old/export.ics") == earlier ? "" : " changed";
        return first + '\n' + second + '\n' + entries(dir.path() / "old") + kept + '\n' +
               (entries(dir.path() / "new").empty() ? "" : "left in new: ") +
               entries(dir.path() / "new");
    });
    if (result.starts_with("unsupported:")) {
        GTEST_SKIP() << "no small file system can be mounted here: " << result;
    }
    EXPECT_EQ(result, "Stream write error\nStream write error\nexport.ics\n");
}

} // namespace
