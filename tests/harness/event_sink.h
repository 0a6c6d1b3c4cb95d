// The receiver of the events that host doubles report (a lookup, a detach): an interface with
// no container behind it, so that the doubles that need nothing but the object model can report
// to a log without bringing one along.
#pragma once

namespace harness {

class EventSink {
public:
    // Records one event; called from any render thread.
    virtual void add(const char* event) = 0;

protected:
    ~EventSink() = default;
};

}  // namespace harness
