// A mutual-exclusion lock embedded in the object it protects (a critical section).
#pragma once

#include "support/platform/platform.h"

class SectionLock {
public:
    SectionLock() { platform::initLock(&section); }
    ~SectionLock() { platform::deleteLock(&section); }
    SectionLock(const SectionLock&) = delete;
    SectionLock& operator=(const SectionLock&) = delete;

    // Blocks until the calling thread owns the lock; never entered twice on one thread.
    void enter() { platform::enterLock(&section); }
    void leave() { platform::leaveLock(&section); }

private:
    platform::LockStorage section;
};

// Holds a SectionLock for a scope, so that an exception cannot leave it held.
class SectionGuard {
public:
    explicit SectionGuard(SectionLock& lock) : lock(lock) { lock.enter(); }
    ~SectionGuard() { lock.leave(); }
    SectionGuard(const SectionGuard&) = delete;
    SectionGuard& operator=(const SectionGuard&) = delete;

private:
    SectionLock& lock;
};
