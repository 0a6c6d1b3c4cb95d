/*
 * Keeps failed paths in two sets behind one mutex, so a path recorded again adds nothing.
 */
#include "render/images/bitmap_problems.h"

#include <filesystem>

namespace refhost {

void BitmapProblems::record(const std::string& file) {
    std::error_code error;
    // The disk is asked before locking, so other threads don't wait on it; a lookup error gives
    // false, hence missing.
    const bool exists = std::filesystem::exists(file, error);
    std::lock_guard<std::mutex> lock(mutex);
    (exists ? unreadableFiles : missingFiles).insert(file);
}

void BitmapProblems::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    missingFiles.clear();
    unreadableFiles.clear();
}

int BitmapProblems::missing() const {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(missingFiles.size());
}

int BitmapProblems::unreadable() const {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(unreadableFiles.size());
}

}  // namespace refhost
