// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fitted font heights from earlier runs, so that a start measures no text it measured before.
// One small file under $XDG_CACHE_HOME/turnolia/. Its entries count only for the environment they
// were measured in (kept as a hash of its description) (library versions, fonts, theme, resolution,
// locale); anything else, or a file that is missing, unreadable or damaged, is an empty cache and
// the texts are measured. Writing it may fail without harm: only the next start is slower.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class FitCache {
  public:
    // Reads the file, keeping its entries when they were made in this environment. Returns at
    // once whatever is there: only a regular file of a cache's size is read, anything else is
    // an empty cache (and replaced by the next Save).
    void Load(std::string path, std::string environment);
    std::optional<int> Find(const std::string& key) const;
    void Store(const std::string& key, int px);
    void Erase(const std::string& key);
    // Of the entries heights were taken from (each a key with the entries that go with it),
    // erases those whose key is no longer `shown` (what they fitted has changed, so they can no
    // longer be measured; it is measured anew when shown again). Whether `shown` was taken.
    bool EraseAllBut(const std::vector<std::vector<std::string>>& taken, const std::string& shown);
    const std::string& Path() const { return path_; }
    const std::string& Environment() const { return environment_; }
    const std::map<std::string, int>& Entries() const { return entries_; }
    // Writes the file when something was stored since it was read.
    void Save();

    // The file's text, and its entries back from it (nullopt: another environment, or damaged).
    static std::string Serialize(std::string_view environment,
                                 const std::map<std::string, int>& entries);
    // Heights must be plausible (1 and up, not absurdly tall), and there may be no more entries
    // than Store keeps.
    static std::optional<std::map<std::string, int>> Parse(std::string_view text,
                                                           std::string_view environment);

  private:
    std::string path_, environment_;
    std::map<std::string, int> entries_;
    bool dirty_ = false;
};

} // namespace ui
