/*
 * Appends event texts to one vector and hands out copies of it, holding one mutex around each
 * access so that threads can share the log.
 */
#include "tests/harness/event_log.h"

namespace harness {

void EventLog::add(const char* event) { add(std::string(event)); }

void EventLog::add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back(event);
}

std::vector<std::string> EventLog::events() const {
    std::lock_guard<std::mutex> lock(mutex);
    return entries;
}

void EventLog::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    entries.clear();
}

}  // namespace harness
