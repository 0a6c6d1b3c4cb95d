// Where host doubles report what happened to them: a sink for event texts, and a log that keeps
// them in order for a test to read.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "tests/harness/event_sink.h"

namespace harness {

// Events of several host objects in the order they happened; safe from many threads.
class EventLog final : public EventSink {
public:
    void add(const char* event) override;
    void add(const std::string& event);
    std::vector<std::string> events() const;
    void clear();

private:
    mutable std::mutex mutex;
    std::vector<std::string> entries;
};

}  // namespace harness
