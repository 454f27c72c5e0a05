#include "core/save.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

[[noreturn]] void fail_create(const std::string& file_name, int error) {
    throw SaveError("Unable to create file \"" + file_name + "\": " + std::strerror(error));
}

[[noreturn]] void fail_write() {
    throw SaveError("Stream write error");
}

// The directory part of path including its final slash; empty for a bare name.
std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

std::string base_name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that path finally names, following symlinks (a dangling one to the file it would
// create). Stops after 40 links and leaves the loop for open to report.
std::string follow_links(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return path;
        }
        std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
            return path;
        }
        target.resize(static_cast<std::size_t>(n));
        path = target.front() == '/' ? target : directory_of(path) + target;
    }
    return path;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// What an existing target is: nullopt when there is none yet.
// Opening it for reading and writing fails just where writing it in place would, so a file the
// user may not change, a directory or a read-only file system is reported before anything else.
std::optional<struct stat> existing_target(const std::string& path, const std::string& file_name) {
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        fail_create(file_name, errno);
    }
    struct stat st {};
    const int stat_result = fstat(fd, &st);
    const int stat_error = errno;
    close(fd);
    if (stat_result != 0) {
        fail_create(file_name, stat_error);
    }
    return st;
}

// A name for the temporary file that no earlier attempt of this process has used.
std::string temporary_name(const std::string& path, unsigned attempt) {
    static std::atomic<std::uint64_t> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::uint64_t x = static_cast<std::uint64_t>(now);
    x ^= static_cast<std::uint64_t>(getpid()) << 20;
    x ^= std::uint64_t{attempt} << 40;
    x += counter.fetch_add(1) * 0x9E3779B97F4A7C15u;
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = directory_of(path) + "." + base_name_of(path) + ".";
    for (int i = 0; i < 6; ++i) {
        name += letters[x % 62];
        x /= 62;
    }
    return name;
}

// A temporary file beside the target, removed again unless it has been renamed into place.
class TemporaryFile {
  public:
    // Created with 0666 like any new file, so the kernel applies the umask (or a default ACL).
    // On failure fd() is negative and error() tells why.
    explicit TemporaryFile(const std::string& path) {
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            name_ = temporary_name(path, attempt);
            fd_ = open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
            if (fd_ >= 0 || errno != EEXIST) {
                break;
            }
        }
        error_ = fd_ < 0 ? errno : 0;
        created_ = fd_ >= 0;
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (fd_ >= 0) {
            close(fd_);
        }
        if (created_ && !renamed_) {
            unlink(name_.c_str());
        }
    }

    int fd() const { return fd_; }
    int error() const { return error_; }

    // Closes the file; false when the last bytes could not be written.
    bool close_file() {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

    void rename_to(const std::string& path, const std::string& file_name) {
        if (rename(name_.c_str(), path.c_str()) != 0) {
            fail_create(file_name, errno);
        }
        renamed_ = true;
    }

  private:
    std::string name_;
    int fd_ = -1;
    int error_ = 0;
    bool created_ = false;
    bool renamed_ = false;
};

// Gives the new file the owner, group and mode of the one it replaces. Keeping another owner
// needs the privilege to change owners; without it the file becomes ours, which is all we can
// do. The mode must be kept, or a private file would end up readable by others.
void keep_attributes(int fd, const struct stat& old, const std::string& file_name) {
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
        if (fchown(fd, old.st_uid, old.st_gid) != 0) {
            // not permitted: the file stays ours
        }
    }
    if (fchmod(fd, old.st_mode & 07777) != 0) {
        fail_create(file_name, errno);
    }
}

// Devices and pipes cannot be replaced by a rename (nor should they be): write into them. A
// regular file is cut to zero length first.
void write_in_place(const std::string& path, const std::string& file_name, std::string_view bytes,
                    bool truncate) {
    // Read and write, as the check did: a pipe without a reader then does not block the open.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | (truncate ? O_TRUNC : 0));
    if (fd < 0) {
        fail_create(file_name, errno);
    }
    const bool written = write_all(fd, bytes);
    if (close(fd) != 0 || !written) {
        fail_write();
    }
}

} // namespace

std::string file_bytes(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const std::string& line : lines) {
        size += line.size() + 1;
    }
    std::string bytes;
    bytes.reserve(size);
    for (const std::string& line : lines) {
        bytes += line;
        bytes += '\n';
    }
    return bytes;
}

void save_lines(const std::string& file_name, const std::vector<std::string>& lines) {
    const std::string path = follow_links(file_name);
    const std::optional<struct stat> old = existing_target(path, file_name);
    const std::string bytes = file_bytes(lines);
    if (old && !S_ISREG(old->st_mode)) {
        write_in_place(path, file_name, bytes, false);
        return;
    }
    TemporaryFile temporary(path);
    if (temporary.fd() < 0) {
        // A file the user may change in a directory they may not: no temporary file can go
        // beside it, so it is written in place as before rather than refused.
        if (old && temporary.error() == EACCES) {
            write_in_place(path, file_name, bytes, true);
            return;
        }
        fail_create(file_name, temporary.error());
    }
    if (old) {
        keep_attributes(temporary.fd(), *old, file_name);
    }
    if (!write_all(temporary.fd(), bytes) || fsync(temporary.fd()) != 0 ||
        !temporary.close_file()) {
        fail_write();
    }
    // The data is on disk before the rename, so a crash leaves the old file or the new one,
    // never a cut-off one. The directory is not flushed as well: that would only make the
    // newest rename itself survive a crash, at the cost of a second flush on every save.
    temporary.rename_to(path, file_name);
}

} // namespace core
