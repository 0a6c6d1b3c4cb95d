#include "support/allocation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/platform/platform.h"
#include "tests/support/debug_capture.h"
#include "tests/support/heap_exhaustion.h"

namespace {

using supporttest::DebugCapture;
using supporttest::HeapExhaustion;

// Keeps the compiler from dropping a call of operator new whose block is never used.
void* volatile sink = nullptr;

enum class Form { kSingle, kArray };

void request(std::size_t size, Form form) {
    sink = form == Form::kSingle ? ::operator new(size) : ::operator new[](size);
    if (form == Form::kSingle) {
        ::operator delete(sink);
    } else {
        ::operator delete[](sink);
    }
}

struct FailureText {
    bool matched = false;
    std::string requested;
    unsigned long long inHeap = 0;
    unsigned long long freeSpace = 0;
};

FailureText parseFailureText(const std::string& text) {
    static const std::regex shape(
        "Memory allocation failure; ([0-9]+) bytes requested; ([0-9]+) bytes already in "
        "heap; ([0-9]+) bytes free heap space\\.");
    std::smatch parts;
    FailureText parsed;
    if (!std::regex_match(text, parts, shape)) return parsed;
    parsed.matched = true;
    parsed.requested = parts[1];
    parsed.inHeap = std::stoull(parts[2]);
    parsed.freeSpace = std::stoull(parts[3]);
    return parsed;
}

// The library's lines among those captured: each begins with the bracketed name of its
// writer. On Linux the capture is the standard error stream, which a sanitizer shares.
std::vector<std::string> libraryLines(const DebugCapture& capture) {
    std::vector<std::string> lines;
    for (const std::string& line : capture.lines()) {
        if (line.rfind("[", 0) == 0) lines.push_back(line);
    }
    return lines;
}

// The four lines of one failure, in order, for a request shown as signedSize.
void expectFailureLines(const std::vector<std::string>& lines, const std::string& signedSize) {
    std::string all;
    for (const std::string& line : lines) all += line;
    ASSERT_EQ(lines.size(), 4u) << all;
    EXPECT_EQ(lines[0], "[operator new] failed (size is " + signedSize + ")\n");
    EXPECT_EQ(lines[1], "[getFreeHeapMemory] Getting free heap memory.\n");
    EXPECT_EQ(lines[2], "[getFreeHeapMemory] heapstatus=-5\n");
    EXPECT_TRUE(std::regex_match(lines[3], std::regex("\\[getFreeHeapMemory\\] Number of blocks "
                                                      "visited: [1-9][0-9]*\n")))
        << lines[3];
}

struct RealFailure {
    std::size_t size;
    const char* signedForm;
    const char* unsignedForm;
};

// Requests that no heap can supply; above the largest signed value a size shows negative in
// the first line and as requested in the text.
std::vector<RealFailure> realFailures() {
    if (sizeof(std::size_t) == 8) {
        return {{SIZE_MAX / 2, "9223372036854775807", "9223372036854775807"},
                {SIZE_MAX - 4095, "-4096", "18446744073709547520"}};
    }
    return {{0x7FFFFFF0u, "2147483632", "2147483632"}, {0xF0000000u, "-268435456", "4026531840"}};
}

TEST(AllocationFailure, ReportsTheHeapAndRaisesTheTextWithTheRequestedSize) {
    for (const Form form : {Form::kSingle, Form::kArray}) {
        for (const RealFailure& failure : realFailures()) {
            SCOPED_TRACE(std::string(failure.unsignedForm) +
                         (form == Form::kSingle ? " by new" : " by new[]"));
            std::string raised;
            std::vector<std::string> lines;
            {
                DebugCapture capture;
                try {
                    request(failure.size, form);
                    ADD_FAILURE() << "the request was satisfied";
                } catch (char* text) {
                    raised = text;
                }
                lines = libraryLines(capture);
            }
            expectFailureLines(lines, failure.signedForm);
            const FailureText parsed = parseFailureText(raised);
            ASSERT_TRUE(parsed.matched) << raised;
            EXPECT_EQ(parsed.requested, failure.unsignedForm);
#if !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)  // a sanitizer replaces the heap
            EXPECT_GT(parsed.inHeap, 0u);
#endif
            EXPECT_GE(parsed.inHeap, parsed.freeSpace);
        }
    }
}

// Two threads failing at once: each reads its own text after both have failed.
TEST(AllocationFailure, ThreadsFailingAtOnceKeepTheirOwnTexts) {
    const std::size_t sizes[2] = {realFailures()[1].size, realFailures()[1].size + 1};
    std::atomic<int> failed{0};
    std::string texts[2];
    const char* areas[2] = {nullptr, nullptr};
    DebugCapture capture;
    auto fail = [&](int which) {
        try {
            request(sizes[which], Form::kSingle);
        } catch (char* text) {
            areas[which] = text;
        }
        ++failed;
        while (failed.load() < 2) std::this_thread::yield();
        if (areas[which]) texts[which] = areas[which];
    };
    std::thread first(fail, 0);
    std::thread second(fail, 1);
    first.join();
    second.join();
    ASSERT_TRUE(areas[0] && areas[1]);
    EXPECT_NE(areas[0], areas[1]);
    for (int which = 0; which < 2; ++which) {
        EXPECT_EQ(parseFailureText(texts[which]).requested, std::to_string(sizes[which]))
            << texts[which];
    }
}

#if defined(_WIN32)
// mingw's libstdc++ creates the lock of its emergency exception pool with malloc when the
// pool is first used, and with nothing left that first throw recurses until the stack
// overflows. A spare block is left for the throw, and the request is larger than it is
// (Wine's heap serves a small block only from freed blocks of its own size class).
constexpr std::size_t kToolchainSpare = 64 * 1024;
constexpr std::size_t kExhaustedRequest = 2 * kToolchainSpare;
#else
constexpr std::size_t kToolchainSpare = 0;
constexpr std::size_t kExhaustedRequest = 256;
#endif

// The failure path on a thread of its own while the heap is exhausted: its lines, its text
// area (never touched on that thread before) and its exception need no heap memory. The
// thread exhausts the heap itself, so that no cache of its own keeps blocks back.
TEST(AllocationFailure, ReportsOnAFreshThreadWhileTheHeapIsExhausted) {
    if (HeapExhaustion::unavailable()) {
        GTEST_SKIP() << "a sanitizer's allocator does not survive an exhausted address space";
    }
    static char raised[platform::kTextAreaSize];
    bool exhausted = false;
    bool probeFailed = false;
    bool caught = false;
    std::vector<std::string> lines;
    {
        DebugCapture capture;
        std::thread worker([&] {
            try {  // sets up the thread's exception state while there is memory for it
                throw 0;
            } catch (int) {
            }
            HeapExhaustion heap(kToolchainSpare);
            exhausted = heap.exhausted();
            void* probe = std::malloc(kExhaustedRequest);
            probeFailed = probe == nullptr;
            std::free(probe);
            try {
                request(kExhaustedRequest, Form::kSingle);
            } catch (char* text) {
                std::strncpy(raised, text, sizeof raised - 1);
                caught = true;
            }
        });
        worker.join();
        lines = libraryLines(capture);
    }
    ASSERT_TRUE(exhausted);
    ASSERT_TRUE(probeFailed) << "the heap was not exhausted after all";
    ASSERT_TRUE(caught);
    expectFailureLines(lines, std::to_string(kExhaustedRequest));
    EXPECT_EQ(parseFailureText(raised).requested, std::to_string(kExhaustedRequest)) << raised;
}

// More threads failing at once than the static pool has areas: the late ones get areas of
// their own too, so no two texts mix whatever the thread count. (After the test above: on
// Windows a thread's area stays claimed after the thread ends.)
TEST(AllocationFailure, ThreadsPastThePoolOfAreasKeepTheirOwnTexts) {
    constexpr int kThreads = 300;
    const std::size_t base = realFailures()[1].size;
    std::atomic<int> failed{0};
    std::vector<std::string> texts(kThreads);
    std::vector<const char*> areas(kThreads, nullptr);
    DebugCapture capture;
    auto fail = [&](int which) {
        try {
            request(base + static_cast<std::size_t>(which), Form::kSingle);
        } catch (char* text) {
            areas[which] = text;
        }
        ++failed;
        while (failed.load() < kThreads) std::this_thread::yield();
        if (areas[which]) texts[which] = areas[which];
    };
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int which = 0; which < kThreads; ++which) threads.emplace_back(fail, which);
    for (std::thread& thread : threads) thread.join();
    for (int which = 0; which < kThreads; ++which) {
        ASSERT_NE(areas[which], nullptr) << "thread " << which;
        EXPECT_EQ(parseFailureText(texts[which]).requested,
                  std::to_string(base + static_cast<std::size_t>(which)))
            << "thread " << which << ": " << texts[which];
    }
}

TEST(FailureText, CarriesTheFiguresAndTheDamageNoteAfterThem) {
    char area[platform::kTextAreaSize];
    const std::string figures =
        "Memory allocation failure; 100 bytes requested; 5000 bytes already in heap; 1000 bytes "
        "free heap space.";
    EXPECT_EQ(support::composeFailureText(area, 100, 5000, 1000, false),
              static_cast<int>(figures.size()));
    EXPECT_EQ(std::string(area), figures);
    const std::string damaged = figures + " Heap is reported damaged.\n";
    EXPECT_EQ(support::composeFailureText(area, 100, 5000, 1000, true),
              static_cast<int>(damaged.size()));
    EXPECT_EQ(std::string(area), damaged);
}

// A scripted heap walk: the entries it delivers, then the status that ends it.
struct WalkScript {
    std::vector<platform::HeapEntry> entries;
    int endStatus;
};
const WalkScript* script = nullptr;

int scriptedWalk(platform::HeapEntry* entry) {
    const auto& entries = script->entries;
    std::size_t next = 0;
    if (entry->position != nullptr) {
        next = static_cast<std::size_t>(static_cast<const platform::HeapEntry*>(entry->position) -
                                        entries.data()) +
               1;
    }
    if (next >= entries.size()) return script->endStatus;
    *entry = entries[next];
    entry->position = const_cast<platform::HeapEntry*>(&entries[next]);
    return platform::kHeapOk;
}

TEST(HeapFigures, SumAllEntriesAndTheFreeOnesUntilTheWalkEnds) {
    using platform::kFreeEntry;
    using platform::kUsedEntry;
    struct Case {
        const char* name;
        WalkScript walk;
        std::size_t heapSize;
        std::size_t freeBytes;
        const char* statusLine;
        const char* blocksLine;
    };
    const Case cases[] = {
        {"complete walk",
         {{{nullptr, 300, kUsedEntry}, {nullptr, 100, kFreeEntry}, {nullptr, 50, 7}}, -5},
         450,
         150,
         "[getFreeHeapMemory] heapstatus=-5\n",
         "[getFreeHeapMemory] Number of blocks visited: 3\n"},
        {"empty heap",
         {{}, -1},
         0,
         0,
         "[getFreeHeapMemory] heapstatus=-1\n",
         "[getFreeHeapMemory] Number of blocks visited: 0\n"},
        {"damage after one entry",
         {{{nullptr, 64, kFreeEntry}}, -3},
         64,
         64,
         "[getFreeHeapMemory] heapstatus=-3\n",
         "[getFreeHeapMemory] Number of blocks visited: 1\n"},
    };
    for (const Case& c : cases) {
        script = &c.walk;
        EXPECT_EQ(support::getHeapSize(scriptedWalk), c.heapSize) << c.name;
        DebugCapture capture;
        EXPECT_EQ(support::getFreeHeapMemory(scriptedWalk), c.freeBytes) << c.name;
        const std::vector<std::string> expected = {
            "[getFreeHeapMemory] Getting free heap memory.\n", c.statusLine, c.blocksLine};
        EXPECT_EQ(capture.lines(), expected) << c.name;
    }
    script = nullptr;
}

}  // namespace
