#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace core {

// The message says what went wrong in the words the error dialog shows.
class SaveError : public std::runtime_error {
  public:
    using runtime_error::runtime_error;
};

// The bytes of the file: every line followed by one line feed.
std::string file_bytes(const std::vector<std::string>& lines);

// Writes every line followed by one line feed to file_name, replacing the file as a whole:
// the bytes go to a hidden temporary file beside the target, which is flushed to disk and then
// renamed over it, so a failure leaves the earlier file as it was and no temporary file behind.
// A symlink is followed, and the file it names is replaced. A new file gets 0666 less the umask,
// a replaced one keeps its mode.
// Throws SaveError "Unable to create file "<file_name>": <system text>" when the file cannot be
// created or opened for writing, and "Stream write error" when writing falls short.
void save_lines(const std::string& file_name, const std::vector<std::string>& lines);

} // namespace core
