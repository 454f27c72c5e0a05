// SPDX-License-Identifier: GPL-3.0-or-later
// Devices and pipes cannot be replaced by a rename (nor should they be): the bytes are written
// into them, without blocking. A pipe without a reader was refused when it was opened; a reader
// that takes nothing for stall_limit, or not everything within pipe_limit, ends the save with a
// write error.
#include "core/save_steps.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace core::save_steps {

namespace {

// How long a pipe or device may take no bytes at all before the save gives up: a reader that
// reads gets everything, one that stops reading must not hold the window.
constexpr auto stall_limit = std::chrono::milliseconds(500);
// How long the whole save into a pipe or device may take: a reader that takes a little now and
// then must not hold it either. A reader that reads takes an export of any size in far less.
constexpr auto pipe_limit = std::chrono::seconds(2);

// While it lives, a reader that closes a pipe makes the write fail with EPIPE instead of ending
// the program with SIGPIPE. The signal goes to the writing thread, so blocking it there is
// enough; one raised meanwhile is taken off again unless it was pending before.
class SigpipeBlocked {
  public:
    SigpipeBlocked() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
        sigset_t pending;
        was_pending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }
    SigpipeBlocked(const SigpipeBlocked&) = delete;
    SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;
    ~SigpipeBlocked() {
        if (!was_pending_) {
            const timespec now{};
            while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

  private:
    sigset_t pipe_, old_;
    bool was_pending_ = false;
};

// Waits until the pipe takes bytes again, at most until the save's end or a stall; false then.
bool wait_to_write(int fd, std::chrono::steady_clock::time_point until) {
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds(0)) {
            return false;
        }
        pollfd ready{fd, POLLOUT, 0};
        const int polled = poll(&ready, 1, static_cast<int>(std::min(left, stall_limit).count()));
        if (polled >= 0 || errno != EINTR) {
            return polled > 0;
        }
    }
}

// Every byte into the pipe, each write taken as far as it goes; false when the reader left, or
// stalled, or the time is up.
bool write_within(int fd, std::string_view bytes, std::chrono::steady_clock::time_point until) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        const bool go_on =
            n < 0 && (errno == EINTR || (errno == EAGAIN && wait_to_write(fd, until)));
        if (!go_on) {
            return false;
        }
    }
    return true;
}

} // namespace

void write_into(Fd fd, std::string_view bytes) {
    const SigpipeBlocked guard;
    const bool written =
        write_within(fd.get(), bytes, std::chrono::steady_clock::now() + pipe_limit);
    if (!fd.close_now() || !written) {
        fail_write();
    }
}

} // namespace core::save_steps
