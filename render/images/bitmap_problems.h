// The bitmaps that a render could not sample, for its summary: files that are missing and files
// that exist but cannot be read, each counted once by the path looked for. The names that the
// plug-in refuses never reach a file; the message log counts those (message_log.h).
#pragma once

#include <mutex>
#include <set>
#include <string>

namespace refhost {

class BitmapProblems {
public:
    // Counts file, which could not be read, as missing when nothing is there and as
    // unreadable otherwise. Thread-safe.
    void record(const std::string& file);
    void clear();
    int missing() const;
    int unreadable() const;

private:
    mutable std::mutex mutex;
    std::set<std::string> missingFiles;
    std::set<std::string> unreadableFiles;
};

}  // namespace refhost
