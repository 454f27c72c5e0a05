// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/fit_cache.hpp"

#include "ui/glib_ptr.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ui {
namespace {

constexpr std::string_view kFirstLine = "turnolia fit heights 1\n";

// Texts change (a date in a caption), so entries pile up: past this many, the cache starts over.
constexpr std::size_t kMaxEntries = 256;

// A file of kMaxEntries entries is some 20 KiB; anything larger was not written here.
constexpr std::size_t kMaxFileSize = 64 * 1024;

// No control's font is anywhere near this tall, even scaled for a high resolution.
constexpr int kMaxHeight = 1000;

std::string escaped(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

std::string unescaped(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char c = s[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

// FNV-1a: enough to notice a file that was cut short or garbled, or another environment.
std::string checksum(std::string_view s) {
    std::uint64_t h = 14695981039346656037u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211u;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

// The bytes of the regular file at path when it holds at most limit of them; nullopt for
// anything else (missing, unreadable, larger, a pipe, a device), without waiting on it.
std::optional<std::string> read_small_file(const std::string& path, std::size_t limit) {
    // Without O_NONBLOCK a pipe put there would hold up the start until a writer came.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    // Only a regular file has an end that its size tells: a device or a pipe may never end.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uintmax_t>(st.st_size) <= limit) {
        // One byte more than its size, to notice a file that grew meanwhile: it is not read on.
        std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
        std::size_t got = 0;
        for (;;) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0) {
                    bytes.resize(got);
                    text = std::move(bytes);
                }
                break;
            }
            got += static_cast<std::size_t>(n);
            if (got == bytes.size())
                break;
        }
    }
    close(fd);
    return text;
}

} // namespace

std::string FitCache::Serialize(std::string_view environment,
                                const std::map<std::string, int>& entries) {
    std::string text(kFirstLine);
    text += "environment " + checksum(environment) + "\n";
    for (const auto& [key, px] : entries)
        text += escaped(key) + "\t" + std::to_string(px) + "\n";
    return text + "sum " + checksum(text) + "\n";
}

std::optional<std::map<std::string, int>> FitCache::Parse(std::string_view text,
                                                          std::string_view environment) {
    const std::size_t sum_at = text.rfind("sum ");
    if (!text.starts_with(kFirstLine) || sum_at == std::string_view::npos ||
        text.substr(sum_at) != "sum " + checksum(text.substr(0, sum_at)) + "\n")
        return std::nullopt;
    std::string_view body = text.substr(kFirstLine.size(), sum_at - kFirstLine.size());
    std::map<std::string, int> entries;
    bool first = true;
    while (!body.empty()) {
        const std::size_t end = body.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::string_view line = body.substr(0, end);
        body.remove_prefix(end + 1);
        if (first) {
            if (line != "environment " + checksum(environment))
                return std::nullopt; // measured elsewhere: nothing in it counts here
            first = false;
            continue;
        }
        const std::size_t tab = line.rfind('\t');
        int px = 0;
        const char* num_end = line.data() + line.size();
        if (tab == std::string_view::npos ||
            std::from_chars(line.data() + tab + 1, num_end, px).ptr != num_end || px < 1 ||
            px > kMaxHeight)
            return std::nullopt;
        entries[unescaped(line.substr(0, tab))] = px;
        // More than Store ever keeps: not a file of ours, so it starts over as Store would.
        if (entries.size() > kMaxEntries)
            return std::nullopt;
    }
    if (first)
        return std::nullopt;
    return entries;
}

void FitCache::Load(std::string path, std::string environment) {
    path_ = std::move(path);
    environment_ = std::move(environment);
    entries_.clear();
    dirty_ = false;
    const std::optional<std::string> text = read_small_file(path_, kMaxFileSize);
    if (!text)
        return;
    if (auto entries = Parse(*text, environment_))
        entries_ = std::move(*entries);
}

std::optional<int> FitCache::Find(const std::string& key) const {
    const auto it = entries_.find(key);
    return it == entries_.end() ? std::nullopt : std::optional<int>(it->second);
}

void FitCache::Store(const std::string& key, int px) {
    const auto it = entries_.find(key);
    if (it != entries_.end() && it->second == px)
        return;
    if (it == entries_.end() && entries_.size() >= kMaxEntries)
        entries_.clear();
    entries_[key] = px;
    dirty_ = true;
}

void FitCache::Erase(const std::string& key) {
    if (entries_.erase(key))
        dirty_ = true;
}

bool FitCache::EraseAllBut(const std::vector<std::vector<std::string>>& taken,
                           const std::string& shown) {
    bool shown_taken = false;
    for (const auto& keys : taken) {
        if (keys.front() == shown) {
            shown_taken = true;
            continue;
        }
        for (const std::string& k : keys)
            Erase(k);
    }
    return shown_taken;
}

void FitCache::Save() {
    if (!dirty_ || path_.empty())
        return;
    dirty_ = false;
    GCharPtr dir(g_path_get_dirname(path_.c_str()));
    if (g_mkdir_with_parents(dir.get(), 0700) != 0)
        return;
    const std::string text = Serialize(environment_, entries_);
    // Written beside and renamed over the old file, so a reader sees the old one or the new one;
    // not flushed to disk: a cache that a crash cuts short is only measured again. The rename
    // replaces whatever has the name, a pipe, a link or a file too large to read, rather than
    // writing into it or through it.
    g_file_set_contents_full(path_.c_str(), text.data(), static_cast<gssize>(text.size()),
                             G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr);
}

} // namespace ui
