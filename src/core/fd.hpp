// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file descriptor that is closed with its owner, so that no early return leaks one, and the
// write that puts all of a file's bytes through it.
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

namespace core {

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0)
            close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now; false when the last bytes could not be written.
    bool close_now() { return close(std::exchange(fd_, -1)) == 0; }

  private:
    int fd_;
};

// Writes bytes from the start of the file (again after an interrupted call); false with errno
// when they do not all go.
inline bool pwrite_all(int fd, std::string_view bytes) {
    off_t at = 0;
    while (!bytes.empty()) {
        const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
    return true;
}

} // namespace core
