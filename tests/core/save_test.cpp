// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/save.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <linux/ptrace.h> // the syscall information, which the C library's header lacks
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <thread>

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

bool same_file_as(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

TEST(Save, TwoProgramsSavingOneNameBothSucceedAndReadersSeeOnlyWholeFiles) {
    // Each replaces the file the other has just put there, often between its own open and its
    // rename; a reader meanwhile reads the file again and again.
    constexpr int saves = 150;
    const test::TempDir dir;
    const std::string name = dir / "export.ics";
    // The lines of one save; the first names the saver and the save.
    const auto content = [](char saver, int k) {
        const std::string tag = std::string(1, saver) + std::to_string(k);
        std::vector<std::string> lines{"saver " + tag};
        for (std::string& line : some_lines(80, tag)) {
            lines.push_back(std::move(line));
        }
        return lines;
    };
    write_file(name, bytes_of(content('A', -1)));
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<std::pair<pid_t, int>> savers; // pid, the pipe its outcome comes through
    for (const char saver : {'A', 'B'}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(go[1]);
            close(fds[0]);
            char c;
            (void)!read(go[0], &c, 1); // both start when the test closes the other end
            int failed = 0;
            std::string first;
            for (int k = 0; k < saves; ++k) {
                const std::string outcome = save_outcome(name, content(saver, k));
                if (outcome != "saved" && failed++ == 0) {
                    first = ": " + outcome;
                }
            }
            const std::string out = std::to_string(failed) + " failed" + first;
            _exit(write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0
                                                                                            : 1);
        }
        close(fds[1]);
        savers.emplace_back(pid, fds[0]);
    }
    close(go[0]);
    close(go[1]);

    int reads = 0, torn = 0;
    std::string example;
    for (int running = 2; running > 0;) {
        const std::string now = read_file(name);
        ++reads;
        const std::size_t end = now.find('\n');
        const std::string tag = end > 6 && end != std::string::npos ? now.substr(6, end - 6) : "";
        const bool whole = now.starts_with("saver ") && tag.size() > 1 &&
                           now == bytes_of(content(tag[0], std::stoi(tag.substr(1))));
        if (!whole && torn++ == 0) {
            example = now.substr(0, 200);
        }
        running = 0;
        for (auto& [pid, out] : savers) {
            int status = 0;
            if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
            }
            running += pid > 0 ? 1 : 0;
        }
    }
    std::string outcomes;
    for (const auto& [pid, out] : savers) {
        char buffer[512];
        const ssize_t n = read(out, buffer, sizeof buffer);
        close(out);
        outcomes += std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0) + '\n';
    }
    std::printf("%d reads while the two saved\n", reads);
    EXPECT_EQ(outcomes, "0 failed\n0 failed\n");
    EXPECT_EQ(torn, 0) << "of " << reads << " reads, e.g.\n" << example;
    const std::string last = read_file(name);
    EXPECT_TRUE(last == bytes_of(content('A', saves - 1)) ||
                last == bytes_of(content('B', saves - 1)))
        << last.substr(0, 40);
    EXPECT_EQ(entries(dir.path()), "export.ics");
}

// --- Errors. The file name in a message is the one given: these run with a bare name in a
// child that has changed into the directory.

std::string in_directory(const fs::path& dir) {
    return chdir(dir.c_str()) == 0 ? "" : "setup: chdir: " + std::string(std::strerror(errno));
}

// A directory the user may not write, holding an export.ics they may: the in-place case.
fs::path locked_directory_with_export(const fs::path& parent, const std::string& old) {
    const fs::path locked = parent / "locked";
    fs::create_directory(locked);
    write_file((locked / "export.ics").string(), old);
    fs::permissions(locked / "export.ics", fs::perms(0666));
    fs::permissions(locked, fs::perms(0555));
    return locked;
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
    const fs::path locked =
        locked_directory_with_export(dir.path(), bytes_of(some_lines(6, "old")));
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

TEST(SaveErrors, DeletedWorkingDirectoryIsNamedAsACreateNamesIt) {
    // An unnamed temporary file answers EPERM there; the cause is that the directory is gone.
    const test::TempDir dir;
    const std::string result = test::run_in_child([&]() -> std::string {
        if (std::string failed = in_directory(dir.path()); !failed.empty()) {
            return failed;
        }
        fs::create_directory("gone");
        if (std::string failed = in_directory("gone"); !failed.empty()) {
            return failed;
        }
        fs::remove(dir.path() / "gone");
        return save_outcome("export.ics", some_lines(2, "new"));
    });
    EXPECT_EQ(result, "Unable to create file \"export.ics\": No such file or directory");
    EXPECT_EQ(entries(dir.path()), "");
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

// --- Links in shared directories. These run as root, with the kernel's fs.protected_symlinks
// off as on the test machines: the save applies the kernel's rule itself. A link in a sticky
// directory that others may write to (all, or a group) is followed only when it is the user's own
// or the directory owner's, so nobody can point a name there at a file of the user's.

// A directory that others may share ("shared", made sticky and open by the test) and the user's
// own ("home"), side by side in a fresh one.
struct SharedAndHome {
    SharedAndHome() {
        fs::create_directory(shared);
        fs::create_directory(home);
    }
    test::TempDir dir;
    fs::path shared = dir.path() / "shared", home = dir.path() / "home";
};

TEST(SaveLinks, AnotherUsersLinkInAStickyDirectoryOthersMayWriteIsNotFollowed) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant the links of another user";
    }
    constexpr uid_t nobody = 65534;
    struct LinkCase {
        const char* name;
        mode_t dir_mode;
        uid_t dir_owner, link_owner;
        bool through_own_link; // the name is a link of the user's own to the one in the directory
        bool followed;
    };
    static constexpr LinkCase cases[] = {
        {"another user's link", 01777, 0, nobody, false, false},
        {"reached through a link of the user's own", 01777, 0, nobody, true, false},
        {"the user's own link", 01777, 0, 0, false, true},
        {"the directory owner's link", 01777, nobody, nobody, false, true},
        {"directory not sticky", 0777, 0, nobody, false, true},
        {"sticky, group-writable", 01775, 0, nobody, false, false},
        {"sticky, writable by its owner and group only", 01770, 0, nobody, false, false},
        {"the user's own link, group-writable", 01770, 0, 0, false, true},
        {"sticky, writable by its owner only", 01755, 0, nobody, false, true},
    };
    const std::vector<std::string> lines = some_lines(2, "new");
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SharedAndHome where;
        const test::TempDir& dir = where.dir;
        const fs::path &shared = where.shared, &home = where.home;
        write_file(dir / "kalender.ics", "old\n");
        ASSERT_EQ(chmod((dir / "kalender.ics").c_str(), 0640), 0);
        // export.ics leads to an existing file, export260315.ics to none yet.
        const std::pair<std::string, std::string> links[] = {{"export.ics", "../kalender.ics"},
                                                             {"export260315.ics", "../neu.ics"}};
        for (const auto& [name, target] : links) {
            fs::create_symlink(target, shared / name);
            ASSERT_EQ(lchown((shared / name).c_str(), c.link_owner, c.link_owner), 0);
            fs::create_symlink("../shared/" + name, home / name);
        }
        ASSERT_EQ(chown(shared.c_str(), c.dir_owner, c.dir_owner), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.dir_mode), 0);

        const std::string result = test::run_in_child([&]() -> std::string {
            if (std::string failed = in_directory(c.through_own_link ? home : shared);
                !failed.empty()) {
                return failed;
            }
            return save_outcome("export.ics", lines) + '\n' +
                   save_outcome("export260315.ics", lines);
        });

        if (c.followed) {
            EXPECT_EQ(result, "saved\nsaved");
            EXPECT_EQ(read_file(dir / "kalender.ics"), bytes_of(lines));
            EXPECT_EQ(mode_of(dir / "kalender.ics"), 0640u);
            EXPECT_EQ(read_file(dir / "neu.ics"), bytes_of(lines));
        } else {
            EXPECT_EQ(result, "Unable to create file \"export.ics\": Permission denied\n"
                              "Unable to create file \"export260315.ics\": Permission denied");
            EXPECT_EQ(read_file(dir / "kalender.ics"), "old\n");
        }
        EXPECT_EQ(entries(dir.path()),
                  c.followed ? "home kalender.ics neu.ics shared" : "home kalender.ics shared");
        EXPECT_EQ(entries(shared), "export.ics export260315.ics");
        EXPECT_TRUE(fs::is_symlink(shared / "export.ics"));
        EXPECT_TRUE(fs::is_symlink(shared / "export260315.ics"));
    }
}

// Makes a link at `at` to `target` as the user uid in group gid (a child that has given up root),
// as another user of the machine would plant it; the error, or empty.
std::string link_as_user(const fs::path& target, const fs::path& at, uid_t uid, gid_t gid) {
    return test::run_in_child([&]() -> std::string {
        if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
            setresuid(uid, uid, uid) != 0) {
            return std::string("setup: give up root: ") + std::strerror(errno);
        }
        return symlink(target.c_str(), at.c_str()) == 0
                   ? ""
                   : std::string("setup: symlink: ") + std::strerror(errno);
    });
}

TEST(SaveLinks, NoPlantedLinkIsFollowedAnywhereOnThePath) {
    // A link to a directory in the middle of the name leads the save as far as one at its end:
    // nobody's link "cal" in a shared directory, pointed at a directory of root's, would have the
    // save write root's export there. The same rule holds for every link on the way.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant the links of other users";
    }
    constexpr uid_t nobody = 65534;
    constexpr gid_t team = 4300; // a group that shares a directory
    struct MidCase {
        const char* name;
        mode_t dir_mode;
        gid_t dir_group;
        uid_t link_owner;
        gid_t link_group;
        const char* given; // the name saved under, from the test's directory
        bool followed;
    };
    static constexpr MidCase cases[] = {
        {"another user's link, open to all", 01777, 0, nobody, nobody, "shared/cal/export.ics",
         false},
        {"a group member's link, open to the group", 01770, team, nobody, team,
         "shared/cal/export.ics", false},
        {"reached through a link of the user's own", 01777, 0, nobody, nobody, "own/cal/export.ics",
         false},
        {"two links on the way, the planted one second", 01777, 0, nobody, nobody,
         "own/cal/sub/../export.ics", false},
        {"the user's own link", 01777, 0, 0, 0, "shared/cal/export.ics", true},
        {"directory not sticky", 0777, 0, nobody, nobody, "shared/cal/export.ics", true},
        {"sticky, writable by its owner only", 01755, 0, nobody, nobody, "shared/cal/export.ics",
         true},
    };
    for (const MidCase& c : cases) {
        for (const bool file_there : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (file_there ? ", over a file" : ", a new file"));
            const test::TempDir dir;
            const fs::path shared = dir.path() / "shared", docs = dir.path() / "docs";
            fs::create_directory(shared);
            fs::create_directory(docs);
            fs::create_directory(docs / "sub");
            ASSERT_EQ(chmod(docs.c_str(), 0700), 0);
            if (file_there) {
                write_file(docs / "export.ics", "old\n");
            }
            ASSERT_EQ(chown(shared.c_str(), 0, c.dir_group), 0);
            ASSERT_EQ(chmod(shared.c_str(), c.link_owner == 0 ? 0755 : 0777), 0);
            if (c.link_owner == 0) {
                fs::create_symlink(docs, shared / "cal");
            } else {
                // Made as the directory lets them, or made while it was open.
                ASSERT_EQ(chmod(shared.c_str(), (c.dir_mode & 0022) != 0 ? c.dir_mode : 0777), 0);
                ASSERT_EQ(link_as_user(docs, shared / "cal", c.link_owner, c.link_group), "");
            }
            ASSERT_EQ(chmod(shared.c_str(), c.dir_mode), 0);
            fs::create_symlink("shared", dir.path() / "own");
            struct stat link {};
            ASSERT_EQ(lstat((shared / "cal").c_str(), &link), 0);
            ASSERT_EQ(link.st_uid, c.link_owner);

            const std::string result = test::run_in_child([&]() -> std::string {
                if (std::string failed = in_directory(dir.path()); !failed.empty()) {
                    return failed;
                }
                return save_outcome(c.given, some_lines(2, "new"));
            });

            if (c.followed) {
                EXPECT_EQ(result, "saved");
                EXPECT_EQ(read_file(docs / "export.ics"), bytes_of(some_lines(2, "new")));
            } else {
                EXPECT_EQ(result, "Unable to create file \"" + std::string(c.given) +
                                      "\": Permission denied");
                EXPECT_EQ(entries(docs), file_there ? "export.ics sub" : "sub");
                if (file_there) {
                    EXPECT_EQ(read_file(docs / "export.ics"), "old\n");
                }
            }
            EXPECT_EQ(entries(shared), "cal");
        }
    }
}

TEST(SaveLinks, ADescriptorsLinkUnderProcLeadsWhereTheKernelSays) {
    // /dev/stdout is such a link: to a pipe it names "pipe:[…]", which no walk can follow, and
    // /proc's own links tell no length.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const test::TempDir dir;
    fs::create_symlink("/proc/self/fd/" + std::to_string(fds[1]), dir.path() / "export.ics");
    const std::string result = save_outcome(dir / "export.ics", some_lines(2, "new"));
    close(fds[1]);
    std::string received(4096, '\0');
    const ssize_t n = read(fds[0], received.data(), received.size());
    close(fds[0]);
    received.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_EQ(result, "saved");
    EXPECT_EQ(received, bytes_of(some_lines(2, "new")));
}

TEST(SaveLinks, NameThatLeadsElsewhereThanTheOpenedFileIsNotReplaced) {
    // Through /proc the kernel opens the file behind a descriptor, here one without a name any
    // more, while the link reads as a name that leads to no file at all. Replacing by that
    // name would create a file the user never chose.
    const test::TempDir dir;
    write_file(dir / "gone", "old\n");
    const int held = open((dir / "gone").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(unlink((dir / "gone").c_str()), 0);
    fs::create_symlink("/proc/self/fd/" + std::to_string(held), dir.path() / "export.ics");
    const std::string result = test::run_in_child([&]() -> std::string {
        if (std::string failed = in_directory(dir.path()); !failed.empty()) {
            return failed;
        }
        return save_outcome("export.ics", some_lines(2, "new"));
    });
    char kept[8] = {};
    const ssize_t n = pread(held, kept, sizeof kept, 0);
    close(held);
    EXPECT_EQ(result, "Unable to create file \"export.ics\": Resource temporarily unavailable");
    EXPECT_EQ(std::string(kept, n > 0 ? static_cast<std::size_t>(n) : 0), "old\n");
    EXPECT_EQ(entries(dir.path()), "export.ics");
}

// --- Files and pipes in shared directories. Another user may put a file or a pipe under the
// name before the user saves: replacing the file would hand the new one to its owner (the owner
// is kept), writing into the pipe would hand them the bytes. As root, with the kernel's
// fs.protected_regular and fs.protected_fifos off as on the test machines.

TEST(SaveShared, AnotherUsersFileOrPipeInAStickySharedDirectoryIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant the files of another user";
    }
    constexpr uid_t nobody = 65534;
    enum class Kind { file, hard_link, fifo, directory };
    struct PlantCase {
        const char* name;
        Kind kind;
        mode_t dir_mode;
        uid_t dir_owner, owner;
        bool through_own_link; // the name is a link of the user's own to the one in the directory
        const char* result;    // empty: saved
    };
    const std::string refused = "Unable to create file \"export.ics\": Permission denied";
    const PlantCase cases[] = {
        {"another user's file", Kind::file, 01777, 0, nobody, false, refused.c_str()},
        {"another user's file, group-writable directory", Kind::file, 01770, 0, nobody, false,
         refused.c_str()},
        {"reached through a link of the user's own", Kind::file, 01777, 0, nobody, true,
         refused.c_str()},
        {"a hard link to another user's file", Kind::hard_link, 01777, 0, nobody, false,
         refused.c_str()},
        {"another user's pipe", Kind::fifo, 01777, 0, nobody, false, refused.c_str()},
        {"another user's pipe, group-writable directory", Kind::fifo, 01770, 0, nobody, false,
         refused.c_str()},
        {"the user's own file", Kind::file, 01777, 0, 0, false, ""},
        {"the user's own pipe", Kind::fifo, 01777, 0, 0, false, ""},
        {"the directory owner's file", Kind::file, 01777, nobody, nobody, false, ""},
        {"the directory owner's pipe", Kind::fifo, 01777, nobody, nobody, false, ""},
        {"directory not sticky", Kind::file, 0777, 0, nobody, false, ""},
        {"sticky, writable by its owner only", Kind::fifo, 01755, 0, nobody, false, ""},
        {"the user's own directory", Kind::directory, 01777, 0, 0, false,
         "Unable to create file \"export.ics\": Is a directory"},
    };
    const std::string old = bytes_of(some_lines(3, "theirs"));
    const std::vector<std::string> lines = some_lines(20, "new");
    for (const PlantCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SharedAndHome where;
        const test::TempDir& dir = where.dir;
        const fs::path &shared = where.shared, &home = where.home;
        const fs::path planted = shared / "export.ics";
        const fs::path theirs = dir.path() / "theirs.ics"; // the hard link's other name
        switch (c.kind) {
        case Kind::file:
            write_file(planted.string(), old);
            break;
        case Kind::hard_link:
            write_file(theirs.string(), old);
            ASSERT_EQ(chown(theirs.c_str(), c.owner, c.owner), 0);
            ASSERT_EQ(link(theirs.c_str(), planted.c_str()), 0);
            break;
        case Kind::fifo:
            ASSERT_EQ(mkfifo(planted.c_str(), 0622), 0);
            break;
        case Kind::directory:
            fs::create_directory(planted);
            break;
        }
        ASSERT_EQ(chown(planted.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(planted.c_str(), c.kind == Kind::fifo ? 0622 : 0666), 0);
        fs::create_symlink("../shared/export.ics", home / "export.ics");
        ASSERT_EQ(chown(shared.c_str(), c.dir_owner, c.dir_owner), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.dir_mode), 0);
        struct stat before {};
        ASSERT_EQ(lstat(planted.c_str(), &before), 0);
        // The pipe's reader, there before the save. It sees a writer come and go (POLLHUP)
        // even when not a byte was written.
        const int reader =
            c.kind == Kind::fifo ? open(planted.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        ASSERT_EQ(reader < 0, c.kind != Kind::fifo);

        const std::string result = test::run_in_child([&]() -> std::string {
            alarm(10);
            if (std::string failed = in_directory(c.through_own_link ? home : shared);
                !failed.empty()) {
                return failed;
            }
            return save_outcome("export.ics", lines);
        });

        const bool saved = *c.result == '\0';
        EXPECT_EQ(result, saved ? "saved" : c.result);
        struct stat after {};
        ASSERT_EQ(lstat(planted.c_str(), &after), 0);
        EXPECT_EQ(entries(shared), "export.ics");
        if (c.kind == Kind::fifo) {
            pollfd event{reader, POLLIN, 0};
            const int polled = poll(&event, 1, 0);
            std::string received(64 * 1024, '\0');
            const ssize_t n = read(reader, received.data(), received.size());
            close(reader);
            received.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            EXPECT_TRUE(S_ISFIFO(after.st_mode));
            EXPECT_EQ(received, saved ? bytes_of(lines) : "");
            EXPECT_EQ(polled > 0, saved) << "a writer opened the pipe";
        } else if (c.kind != Kind::directory) {
            const std::string now = read_file(planted.string());
            EXPECT_EQ(now, saved ? bytes_of(lines) : old);
            EXPECT_EQ(same_file_as(before, after), !saved);
            EXPECT_EQ(after.st_uid, c.owner); // a replaced file keeps its owner, as ever
            if (c.kind == Kind::hard_link) {
                EXPECT_EQ(read_file(theirs.string()), old);
            }
        }
    }
}

// --- Pipes. Opening one to write blocks until a reader comes; without blocking it fails at
// once when there is none, and that is what the user is told, rather than the bytes vanishing
// into the pipe or the window waiting for a reader.

TEST(Save, PipeWithoutAReaderIsRefusedAndAReaderGetsEveryByte) {
    enum class Reader { none, drains, leaves_early, never_reads };
    struct PipeCase {
        const char* name;
        Reader reader;
        int lines;
        const char* result;
        const char* received;
    };
    const std::string enxio = "Unable to create file \"export.ics\": No such device or address";
    // 6000 lines are some 300 KB, far more than a pipe holds.
    const PipeCase cases[] = {
        {"no reader", Reader::none, 3, enxio.c_str(), "nothing"},
        {"no reader, more than the pipe holds", Reader::none, 6000, enxio.c_str(), "nothing"},
        {"a reader", Reader::drains, 6000, "saved", "all"},
        {"the reader goes away", Reader::leaves_early, 6000, "Stream write error", "part"},
        {"the reader never reads", Reader::never_reads, 6000, "Stream write error", "nothing"},
    };
    for (const PipeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir dir;
        ASSERT_EQ(mkfifo((dir / "export.ics").c_str(), 0644), 0);
        const std::vector<std::string> lines = some_lines(c.lines, "piped");
        const std::string result = test::run_in_child([&]() -> std::string {
            alarm(10); // a save that waits for a reader ends the child instead of the test
            if (std::string failed = in_directory(dir.path()); !failed.empty()) {
                return failed;
            }
            std::string received;
            std::atomic<bool> saved{false};
            std::thread reading;
            if (c.reader != Reader::none) {
                const int fd = open("export.ics", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0) {
                    return "setup: open the reading end";
                }
                reading = std::thread([&, fd] {
                    if (c.reader == Reader::never_reads) {
                        while (!saved) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(10));
                        }
                        close(fd);
                        return;
                    }
                    pollfd wait{fd, POLLIN, 0};
                    poll(&wait, 1, 5000);
                    fcntl(fd, F_SETFL, 0);
                    char buffer[4096];
                    ssize_t n;
                    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
                        received.append(buffer, static_cast<std::size_t>(n));
                        if (c.reader == Reader::leaves_early) {
                            break;
                        }
                    }
                    close(fd);
                });
            }
            const auto start = std::chrono::steady_clock::now();
            const std::string outcome = save_outcome("export.ics", lines);
            const auto took = std::chrono::steady_clock::now() - start;
            saved = true;
            if (reading.joinable()) {
                reading.join();
            }
            // Half a second without progress ends the save: never longer than a second.
            if (took > std::chrono::seconds(1)) {
                return outcome + " after " + std::to_string(took / std::chrono::milliseconds(1)) +
                       " ms";
            }
            return outcome + '\n' +
                   (received.empty()              ? "nothing"
                    : received == bytes_of(lines) ? "all"
                                                  : "part");
        });
        EXPECT_EQ(result, std::string(c.result) + '\n' + c.received);
        EXPECT_TRUE(fs::is_fifo(dir.path() / "export.ics"));
        EXPECT_EQ(entries(dir.path()), "export.ics");
    }
}

TEST(Save, PipeWhoseReaderTricklesEndsTheSaveInBoundedTime) {
    // A reader that takes a little now and then, never stalling long enough to be cut off,
    // held a save of a megabyte for a minute and more: the bound is on the whole save.
    const test::TempDir dir;
    ASSERT_EQ(mkfifo((dir / "export.ics").c_str(), 0644), 0);
    const std::vector<std::string> lines = some_lines(20000, "piped"); // some 1 MB
    const std::string result = test::run_in_child([&]() -> std::string {
        alarm(20); // the unbounded save ends the child instead of the test
        const int fd = open((dir / "export.ics").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return "setup: open the reading end";
        }
        std::atomic<bool> saved{false};
        std::thread trickle([&] {
            char buffer[4096];
            while (!saved) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                if (read(fd, buffer, sizeof buffer) < 0 && errno != EAGAIN) {
                    break;
                }
            }
            close(fd);
        });
        const auto start = std::chrono::steady_clock::now();
        const std::string outcome = save_outcome(dir / "export.ics", lines);
        const auto took = std::chrono::steady_clock::now() - start;
        saved = true;
        trickle.join();
        return outcome + (took < std::chrono::seconds(4) ? "" : " after more than 4 s");
    });
    EXPECT_EQ(result, "Stream write error");
    EXPECT_TRUE(fs::is_fifo(dir.path() / "export.ics"));
}

TEST(SaveErrors, InPlaceSaveIsMadeOnlyWhenTheNewContentFits) {
    // The directory is closed to the user, the file open: no temporary file can go beside it,
    // so it is written over in place, and only once its new length is sure to fit. SIGXFSZ is
    // left as it is: no write may cross the limit.
    struct FitCase {
        const char* name;
        const char* size;
        rlim_t limit;
        const char* result;
    };
    static constexpr FitCase cases[] = {
        {"room enough", "size=1m", RLIM_INFINITY, "saved"},
        {"file size limit", "size=1m", 16384,
         "Unable to create file \"export.ics\": File too large"},
        {"full file system", "size=64k", RLIM_INFINITY,
         "Unable to create file \"export.ics\": No space left on device"},
    };
    const std::string old = bytes_of(some_lines(40, "old"));
    const std::vector<std::string> lines = some_lines(2000, "new"); // some 100 KB
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir dir;
        const fs::path locked = dir.path() / "locked";
        fs::create_directory(locked);
        const std::string result = test::run_in_child([&]() -> std::string {
            if (std::string failed = mount_tmpfs(locked, std::string(c.size) + ",mode=0555");
                !failed.empty()) {
                return failed;
            }
            write_file((locked / "export.ics").string(), old);
            if (chmod((locked / "export.ics").c_str(), 0666) != 0) {
                return "setup: chmod";
            }
            if (std::string failed = test::become_unprivileged(); !failed.empty()) {
                return "unsupported: " + failed;
            }
            if (std::string failed = in_directory(locked); !failed.empty()) {
                return failed;
            }
            const rlimit limit{c.limit, c.limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return "setup: setrlimit failed";
            }
            const std::string outcome = save_outcome("export.ics", lines);
            const std::string now = read_file("export.ics");
            return outcome + '\n' +
                   (now == old               ? "old"
                    : now == bytes_of(lines) ? "new"
                                             : "cut off") +
                   '\n' + entries(".");
        });
        if (result.starts_with("unsupported:")) {
            GTEST_SKIP() << "no small file system for another user here: " << result;
        }
        const bool saved = std::string_view(c.result) == "saved";
        EXPECT_EQ(result, std::string(c.result) + (saved ? "\nnew" : "\nold") + "\nexport.ics");
    }
}

long trace(long request, pid_t pid, unsigned long addr, unsigned long data) {
    return syscall(SYS_ptrace, request, pid, addr, data);
}

// Runs body in a child under ptrace and, when the child first enters pwrite, lowers its file
// size limit to `limit`. The kernel then writes the bytes below the limit and fails the next
// write: an I/O error half-way through a save that has already reserved its length.
std::string run_with_limit_lowered_at_first_write(rlim_t limit,
                                                  const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) {
        return "setup: pipe";
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        return "setup: fork";
    }
    if (pid == 0) {
        close(fds[0]);
        std::string out;
        if (trace(PTRACE_TRACEME, 0, 0, 0) != 0) {
            out = "unsupported: ptrace: " + std::string(std::strerror(errno));
        } else {
            raise(SIGSTOP);
            try {
                out = body();
            } catch (const std::exception& e) {
                out = std::string("exception: ") + e.what();
            }
        }
        if (write(fds[1], out.data(), out.size()) != static_cast<ssize_t>(out.size())) {
            _exit(1);
        }
        _exit(0);
    }
    close(fds[1]);
    int status = 0;
    bool lowered = false;
    if (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
        trace(PTRACE_SETOPTIONS, pid, 0, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
        int pass_on = 0;
        while (!lowered &&
               trace(PTRACE_SYSCALL, pid, 0, static_cast<unsigned long>(pass_on)) == 0 &&
               waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
            pass_on = 0;
            if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
                pass_on = WSTOPSIG(status);
                continue;
            }
            ptrace_syscall_info info{};
            if (trace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info,
                      reinterpret_cast<unsigned long>(&info)) > 0 &&
                info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr == SYS_pwrite64) {
                const rlimit lower{limit, limit};
                lowered = prlimit(pid, RLIMIT_FSIZE, &lower, nullptr) == 0;
                trace(PTRACE_DETACH, pid, 0, 0);
            }
        }
    }
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    waitpid(pid, &status, 0);
    return lowered || out.starts_with("unsupported:") ? out : "setup: no write was caught: " + out;
}

TEST(SaveErrors, InPlaceWriteThatFailsPutsTheOldContentBack) {
    // The write fails after the cut, part-way through the new content. The old content goes
    // back; where it is longer than what the disk still takes, its first part does, and never new
    // bytes followed by old ones.
    struct FailCase {
        const char* name;
        int old_lines;
        bool old_whole;
    };
    static constexpr FailCase cases[] = {
        {"the old content fits", 40, true},
        {"the old content no longer fits either", 200, false},
    };
    const std::vector<std::string> lines = some_lines(2000, "new");
    constexpr rlim_t cut = 5000;
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string old = bytes_of(some_lines(c.old_lines, "old"));
        ASSERT_EQ(old.size() <= cut, c.old_whole);
        const test::TempDir dir;
        const fs::path locked = locked_directory_with_export(dir.path(), old);
        // The tracer gives up root as well: a limit of another user's process is not its to
        // change without CAP_SYS_RESOURCE, which containers often withhold.
        const std::string result = test::run_in_child([&]() -> std::string {
            if (std::string failed = test::become_unprivileged(); !failed.empty()) {
                return failed;
            }
            return run_with_limit_lowered_at_first_write(cut, [&]() -> std::string {
                std::signal(SIGXFSZ, SIG_IGN); // as the program does
                if (std::string failed = in_directory(locked); !failed.empty()) {
                    return failed;
                }
                return save_outcome("export.ics", lines);
            });
        });
        if (result.starts_with("unsupported:")) {
            GTEST_SKIP() << result;
        }
        EXPECT_EQ(result, "Stream write error");
        const std::string now = read_file((locked / "export.ics").string());
        EXPECT_TRUE(now == (c.old_whole ? old : old.substr(0, cut)))
            << now.size() << " bytes, " << (now.starts_with("new") ? "new" : "old") << " first";
        EXPECT_EQ(entries(locked), "export.ics");
    }
}

TEST(Save, TwoInPlaceSavesAtOnceLeaveOneWholeFile) {
    // Two programs saving into the same file of a closed directory at the same moment: each
    // cuts and writes, and without turns one's bytes land over the other's. A reader looking
    // meanwhile sees one whole content or another, and so does the end.
    const test::TempDir dir;
    const fs::path locked = locked_directory_with_export(dir.path(), "old\n");
    const std::string a = bytes_of(some_lines(3000, "aaa")), b = bytes_of(some_lines(2000, "b"));
    constexpr int rounds = 300;
    // The reader takes the file's lock as a reader, so that a read never spans two saves: what
    // it sees is what the file held at one moment.
    const auto read_whole = [&] {
        std::string now;
        const int fd = open((locked / "export.ics").c_str(), O_RDONLY | O_CLOEXEC);
        struct flock shared {};
        shared.l_type = F_RDLCK;
        shared.l_whence = SEEK_SET;
        if (fd >= 0 && fcntl(fd, F_OFD_SETLKW, &shared) == 0) {
            char buffer[65536];
            ssize_t n;
            while ((n = read(fd, buffer, sizeof buffer)) > 0) {
                now.append(buffer, static_cast<std::size_t>(n));
            }
        }
        if (fd >= 0) {
            close(fd);
        }
        return now;
    };
    // The reader is a process of its own: a descriptor it holds, locked, must not be inherited
    // by the savers' processes. It looks until the pipe from here closes. It is forked before
    // the savers are: forked later, it would hold a saver's result pipe open and that saver's
    // end would never come.
    int stop[2], ready[2];
    ASSERT_EQ(pipe2(stop, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    std::string looked;
    std::thread reader([&] {
        looked = test::run_in_child([&]() -> std::string {
            close(stop[1]);
            close(ready[0]);
            if (write(ready[1], "r", 1) != 1) {
                return "cannot say the reader is up";
            }
            close(ready[1]);
            int torn = 0, looks = 0;
            pollfd ended{stop[0], POLLIN, 0};
            while (poll(&ended, 1, 0) == 0) {
                const std::string now = read_whole();
                if (now != a && now != b && now != "old\n") {
                    ++torn;
                }
                ++looks;
                // A reader that looks non-stop would keep the savers from their turns.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return std::to_string(torn) + " torn of " + std::to_string(looks) + " looks";
        });
    });
    const auto saver = [&](const std::string& tag, int count) {
        return test::run_in_child([&]() -> std::string {
            if (std::string failed = test::become_unprivileged(); !failed.empty()) {
                return failed;
            }
            if (std::string failed = in_directory(locked); !failed.empty()) {
                return failed;
            }
            const std::vector<std::string> lines = some_lines(count, tag);
            for (int i = 0; i < rounds; ++i) {
                if (std::string outcome = save_outcome("export.ics", lines); outcome != "saved") {
                    return outcome;
                }
            }
            return "saved";
        });
    };
    pollfd up{ready[0], POLLIN, 0};
    char byte = 0;
    const bool reader_up = poll(&up, 1, 60000) == 1 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    close(ready[1]);
    if (!reader_up) {
        close(stop[1]);
        reader.join();
        close(stop[0]);
        FAIL() << "the reader did not start: " << looked;
    }
    std::string second;
    std::thread other([&] { second = saver("b", 2000); });
    const std::string first = saver("aaa", 3000);
    other.join();
    close(stop[1]);
    reader.join();
    close(stop[0]);
    const std::string now = read_file((locked / "export.ics").string());
    EXPECT_EQ(first, "saved");
    EXPECT_EQ(second, "saved");
    EXPECT_TRUE(now == a || now == b) << now.size() << " bytes";
    EXPECT_TRUE(looked.starts_with("0 torn of ")) << looked;
    std::printf("the reader: %s\n", looked.c_str());
    EXPECT_EQ(entries(locked), "export.ics");
}

// Whether the process pid holds a file in dir open, other than dir/except.
bool holds_a_file_in(pid_t pid, const fs::path& dir, const fs::path& except) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const fs::path target = fs::read_symlink(fd.path(), ec);
        if (!ec && target.parent_path() == dir && target != except) {
            return true;
        }
    }
    return false;
}

TEST(Save, KilledWhileWritingLeavesNothingBehind) {
    // Tens of megabytes, so that the child is caught while the new content goes to disk.
    const std::vector<std::string> lines = some_lines(500000, "big");
    const std::string old = bytes_of(some_lines(4, "old"));
    for (int attempt = 0; attempt < 5; ++attempt) {
        const test::TempDir dir;
        write_file(dir / "export.ics", old);
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            try {
                core::save_lines(dir / "export.ics", lines);
            } catch (...) {
            }
            _exit(0);
        }
        bool caught = false;
        int status = 0;
        while (!caught && waitpid(pid, &status, WNOHANG) == 0) {
            caught = holds_a_file_in(pid, dir.path(), dir.path() / "export.ics");
        }
        if (caught) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        if (!caught || !WIFSIGNALED(status)) {
            continue; // the save was done before it could be caught: once more
        }
        EXPECT_EQ(entries(dir.path()), "export.ics");
        const std::string now = read_file(dir / "export.ics");
        EXPECT_TRUE(now == old || now == bytes_of(lines)) << now.size() << " bytes";
        return;
    }
    FAIL() << "no save was caught while writing";
}

// The saving process, for a hook that ends it from wherever the hook runs.
pid_t saver = 0;

TEST(Save, KilledBetweenTheLinkAndTheRenameLeavesNoDraft) {
    // The new file gets a hidden name for the moment before it is renamed over the old one; the
    // save killed in that moment must not leave it behind. Where the file system has no unnamed
    // files, the draft is named from the start and this moment is like any other.
    const test::TempDir dir;
    const int probe = open(dir.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe < 0) {
        GTEST_SKIP() << "no unnamed files here: " << std::strerror(errno);
    }
    close(probe);
    write_file(dir / "export.ics", "old\n");
    const std::vector<std::string> lines = some_lines(2, "new");
    const std::string result = test::run_in_child([&]() -> std::string {
        saver = getpid();
        core::save_seam::hook = [](core::save_seam::Step step, const std::string&) {
            if (step == core::save_seam::Step::linked) {
                kill(saver, SIGKILL);
            }
        };
        return save_outcome(dir / "export.ics", lines);
    });
    EXPECT_TRUE(result.ends_with("[child ended abnormally, status 9]")) << result;
    // What finishes the save after the kill may take a moment to do so.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (entries(dir.path()) != "export.ics" && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(entries(dir.path()), "export.ics");
    EXPECT_EQ(read_file(dir / "export.ics"), bytes_of(lines));
}

// --- Races. A racer puts something at the name between the save's look and its open: here
// the save's test hook moves it into place at that very moment, as root, so that it belongs to
// someone else. Whatever it is, the save must neither write into it nor report the file saved,
// nor wait; the thing planted stays as it is. As root and as another user, with the kernel's
// protections off as on the test machines, so that only the save's own checks stand.

// Where the hook finds what to plant, and where it puts it.
std::string plant_from, plant_to;

void plant_at_the_look(core::save_seam::Step step, const std::string&) {
    if (step == core::save_seam::Step::looked && !plant_from.empty()) {
        if (rename(plant_from.c_str(), plant_to.c_str()) != 0) {
            std::fprintf(stderr, "plant: %s\n", std::strerror(errno));
        }
        plant_from.clear(); // once: a save that looks again sees what is there now
    }
}

TEST(SaveRaces, WhatIsPutAtTheNameAfterTheLookIsNeitherWrittenNorReportedSaved) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant the files of another user and a device";
    }
    constexpr uid_t other = 65533; // neither the saver nor a directory's owner
    constexpr uid_t nobody = 65534;
    enum class Plant { link_to_null, link_to_unread_pipe, link_to_their_file, pipe, device };
    struct PlantCase {
        const char* name;
        Plant plant;
    };
    static constexpr PlantCase plants[] = {
        {"a link to /dev/null", Plant::link_to_null},
        {"a link to a pipe nobody reads", Plant::link_to_unread_pipe},
        {"a link to another user's file", Plant::link_to_their_file},
        {"a pipe whose reader never reads", Plant::pipe},
        {"a device", Plant::device},
    };
    struct WhereCase {
        const char* name;
        mode_t mode;
        uid_t saver, dir_owner;
    };
    static constexpr WhereCase wheres[] = {
        {"the user's own directory", 0755, 0, 0},
        {"sticky, open to all", 01777, 0, 0},
        {"sticky, group-writable", 01770, 0, 0},
        {"the user's own directory, as another user", 0755, nobody, nobody},
        {"sticky, open to all, as another user", 01777, nobody, 0},
    };
    const std::string theirs_old = "theirs\n";
    const std::vector<std::string> lines = some_lines(3000, "new"); // more than a pipe holds
    int rounds = 0;
    for (const WhereCase& where : wheres) {
        for (const PlantCase& c : plants) {
            for (const bool file_there : {false, true}) {
                SCOPED_TRACE(std::string(where.name) + ", " + c.name +
                             (file_there ? ", over the user's file" : ", at a free name"));
                const test::TempDir dir;
                const fs::path shared = dir.path() / "shared", prep = dir.path() / "prep";
                fs::create_directory(shared);
                fs::create_directory(prep);
                fs::permissions(prep, fs::perms(0777));
                const fs::path planted = prep / "export.ics", name = shared / "export.ics";
                const fs::path theirs = dir.path() / "theirs.ics", fifo = dir.path() / "fifo";
                write_file(theirs.string(), theirs_old);
                ASSERT_EQ(chown(theirs.c_str(), other, other), 0);
                ASSERT_EQ(chmod(theirs.c_str(), 0666), 0);
                ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
                ASSERT_EQ(chown(fifo.c_str(), other, other), 0);
                int reader = -1;
                switch (c.plant) {
                case Plant::link_to_null:
                    fs::create_symlink("/dev/null", planted);
                    break;
                case Plant::link_to_unread_pipe:
                    fs::create_symlink("../fifo", planted);
                    break;
                case Plant::link_to_their_file:
                    fs::create_symlink("../theirs.ics", planted);
                    break;
                case Plant::pipe:
                    ASSERT_EQ(mkfifo(planted.c_str(), 0666), 0);
                    reader = open(planted.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                    ASSERT_GE(reader, 0);
                    break;
                case Plant::device:
                    if (mknod(planted.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                        GTEST_SKIP() << "no device can be made here: " << std::strerror(errno);
                    }
                    break;
                }
                ASSERT_EQ(lchown(planted.c_str(), other, other), 0);
                if (file_there) {
                    write_file(name.string(), "old\n");
                    ASSERT_EQ(chown(name.c_str(), where.saver, where.saver), 0);
                }
                ASSERT_EQ(chown(shared.c_str(), where.dir_owner, where.dir_owner), 0);
                ASSERT_EQ(chmod(shared.c_str(), where.mode), 0);
                struct stat before {};
                ASSERT_EQ(lstat(planted.c_str(), &before), 0);

                const std::string result = test::run_in_child([&]() -> std::string {
                    alarm(10); // a save that blocks ends the child, not the test
                    if (where.saver != 0) {
                        if (std::string failed = test::become_unprivileged(); !failed.empty()) {
                            return failed;
                        }
                    }
                    if (std::string failed = in_directory(shared); !failed.empty()) {
                        return failed;
                    }
                    plant_from = planted.string();
                    plant_to = name.string();
                    core::save_seam::hook = plant_at_the_look;
                    const auto start = std::chrono::steady_clock::now();
                    std::string outcome = save_outcome("export.ics", lines);
                    const auto took = std::chrono::steady_clock::now() - start;
                    if (!plant_from.empty()) {
                        return "setup: nothing was planted";
                    }
                    if (took > std::chrono::seconds(1)) {
                        outcome +=
                            " after " + std::to_string(took / std::chrono::milliseconds(1)) + " ms";
                    }
                    return outcome;
                });
                ++rounds;

                EXPECT_EQ(result,
                          "Unable to create file \"export.ics\": Resource temporarily unavailable");
                struct stat after {};
                ASSERT_EQ(lstat(name.c_str(), &after), 0);
                EXPECT_TRUE(same_file_as(before, after)) << "what was planted is not there";
                EXPECT_EQ(entries(shared), "export.ics");
                EXPECT_EQ(read_file(theirs.string()), theirs_old);
                if (reader >= 0) {
                    pollfd event{reader, POLLIN, 0};
                    EXPECT_EQ(poll(&event, 1, 0), 0) << "a writer opened the pipe";
                    close(reader);
                }
            }
        }
    }
    std::printf("%d saves raced\n", rounds);
}

// --- In place, killed part-way: the file holds the first part of the new content, never new
// bytes followed by old ones. The old content is the longer, so that a rest of it would show.

TEST(Save, InPlaceSaveKilledPartWayLeavesTheFirstPartOfTheNewContent) {
    struct KillCase {
        const char* name;
        core::save_seam::Step step;
    };
    static constexpr KillCase cases[] = {
        {"killed once the file was cut", core::save_seam::Step::in_place_cut},
        {"killed after the last write", core::save_seam::Step::in_place_written},
    };
    const std::string old = bytes_of(some_lines(400, "old"));
    const std::vector<std::string> lines = some_lines(100, "new");
    static core::save_seam::Step kill_at{};
    for (const KillCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir dir;
        const fs::path locked = locked_directory_with_export(dir.path(), old);
        kill_at = c.step;
        const std::string result = test::run_in_child([&]() -> std::string {
            if (std::string failed = test::become_unprivileged(); !failed.empty()) {
                return failed;
            }
            if (std::string failed = in_directory(locked); !failed.empty()) {
                return failed;
            }
            core::save_seam::hook = [](core::save_seam::Step step, const std::string&) {
                if (step == kill_at) {
                    raise(SIGKILL);
                }
            };
            return save_outcome("export.ics", lines);
        });
        EXPECT_TRUE(result.ends_with("[child ended abnormally, status 9]")) << result;
        const std::string now = read_file((locked / "export.ics").string());
        EXPECT_TRUE(bytes_of(lines).starts_with(now))
            << now.size() << " bytes, not the first part of the new content";
        EXPECT_EQ(entries(locked), "export.ics");
    }
}

} // namespace
