/*
 * Exercises a string handle that owns one heap buffer, and the bounded copy beside it. A shared
 * table of starting texts and appends drives two tests, one for the resulting text and one for the
 * exact storage size. The others cover appending from the handle's own storage, shrinking and
 * freeing that storage, destruction and copy limits. Checks on block sizes and liveness depend on
 * what the allocator can tell, so they are skipped elsewhere.
 */
#include "support/char_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/heap_probe.h"

namespace {

using KivoUtils::copyText;

struct Building {
    const char* initial;
    std::vector<const char*> appends;
    const char* expected;  // null: the handle holds no text
};

// Null and empty differ: appending null to an empty handle leaves it without a buffer, while an
// initial \"\" gives a real buffer holding only the NUL.
const Building kBuildings[] = {
    {"c:/temp/", {"abcde"}, "c:/temp/abcde"},
    {nullptr, {}, nullptr},
    {nullptr, {"x"}, "x"},
    {nullptr, {nullptr}, nullptr},
    {"abc", {nullptr}, "abc"},
    {"abc", {""}, "abc"},
    {"", {}, ""},
    {nullptr, {"ab", "", "cd", "e"}, "abcde"},
};

std::string describe(const Building& b) {
    std::string text = b.initial ? std::string("\"") + b.initial + "\"" : "null";
    for (const char* a : b.appends) text += a ? std::string(" + \"") + a + "\"" : " + null";
    return text;
}

TEST(CharStringHandle, HoldsTheTextBuiltInOneBufferOfItsOwn) {
    for (const Building& b : kBuildings) {
        CharStringHandle handle(b.initial);
        for (const char* a : b.appends) handle.append(a);
        if (!b.expected) {
            EXPECT_EQ(handle.buffer, nullptr) << describe(b);
            EXPECT_EQ(handle.chars(), nullptr) << describe(b);
            continue;
        }
        ASSERT_NE(handle.buffer, nullptr) << describe(b);
        EXPECT_EQ(handle.buffer->refCount, 1) << describe(b);
        EXPECT_STREQ(handle.chars(), b.expected) << describe(b);
        // The handle must copy its initial text, not keep the caller's pointer.
        EXPECT_NE(handle.chars(), b.initial) << describe(b);
    }
}

// There is no spare capacity: each step leaves storage of exactly the text and its NUL.
TEST(CharStringHandle, StorageIsExactlyTheTextAndItsNul) {
    if (!supporttest::knowsRequestedSize()) {
        GTEST_SKIP() << "this allocator does not tell the size a block was asked for";
    }
    for (const Building& b : kBuildings) {
        if (!b.expected) continue;
        CharStringHandle handle(b.initial);
        for (const char* a : b.appends) handle.append(a);
        EXPECT_EQ(supporttest::requestedSize(handle.chars()), std::strlen(b.expected) + 1)
            << describe(b);
    }
    CharStringHandle reserved("abc");
    reserved.reserve(10);
    // The argument of reserve counts characters without the NUL, so 10 gives 11 bytes although the
    // text needs only 4.
    EXPECT_EQ(supporttest::requestedSize(reserved.chars()), 11u);
    EXPECT_STREQ(reserved.chars(), "abc");
}

TEST(CharStringHandle, AppendsItsOwnTextToItself) {
    CharStringHandle whole("c:/temp/");
    whole.append(whole.chars());
    EXPECT_STREQ(whole.chars(), "c:/temp/c:/temp/");
    CharStringHandle tail("abcdef");
    // The source lies inside the storage that append has to enlarge, so its characters must
    // survive a move of that storage. Index 4 is \"ef\", which gives \"abcdefef\".
    tail.append(tail.chars() + 4);
    EXPECT_STREQ(tail.chars(), "abcdefef");
}

TEST(CharStringBuf, ReallocateKeepsTheBytesUpToTheNewSizeAndZeroFrees) {
    CharStringHandle handle("abcdef");
    KivoUtils::CharStringBuf* buffer = handle.buffer;
    ASSERT_NE(buffer->reallocate(4), nullptr);
    // Compared as bytes because the cut to 4 leaves \"abcd\" with no NUL behind it.
    EXPECT_EQ(std::memcmp(buffer->data, "abcd", 4), 0);
    // The address is saved first, since reallocate(0) sets data to null.
    char* storage = buffer->data;
    EXPECT_EQ(buffer->reallocate(0), nullptr);
    EXPECT_EQ(buffer->data, nullptr);
    if (const auto live = supporttest::isLiveBlock(storage)) {
        EXPECT_FALSE(*live);
    }
    EXPECT_EQ(handle.chars(), nullptr);
    // The buffer object outlives its storage, so the handle can grow a new text from nothing.
    handle.append("xy");
    EXPECT_STREQ(handle.chars(), "xy");
}

// Destroying a handle frees the storage and then the buffer object; both must be gone.
TEST(CharStringHandle, DestructionFreesTheStorageAndTheBuffer) {
    if (!supporttest::knowsLiveBlocks()) {
        GTEST_SKIP() << "only AddressSanitizer tells whether a block is still allocated";
    }
    // Both addresses are declared outside the scope to outlast the handle; afterwards they serve
    // only as lookup keys and are not read through.
    const void* storage;
    const void* object;
    {
        CharStringHandle handle("c:/temp/");
        handle.append("abcde");
        storage = handle.chars();
        object = handle.buffer;
        EXPECT_TRUE(*supporttest::isLiveBlock(storage));
        EXPECT_TRUE(*supporttest::isLiveBlock(object));
    }
    EXPECT_FALSE(*supporttest::isLiveBlock(storage));
    EXPECT_FALSE(*supporttest::isLiveBlock(object));
}

TEST(CopyText, CopiesAtMostCapacityMinusOneCharactersAndANul) {
    struct Case {
        const char* source;
        std::int32_t capacity;
        std::int32_t answer;
        const char* written;  // null: nothing written
    };
    // The answer counts the NUL: \"abcdef\" with capacity 4 writes \"abc\" and answers 4. Capacity
    // 1 has room for the NUL alone, and zero or a negative capacity writes nothing and answers 0.
    const Case cases[] = {
        {"abcdef", 4, 4, "abc"},
        {"abcdef", 1, 1, ""},
        {"abcdef", 0, 0, nullptr},
        {"abcdef", -3, 0, nullptr},
        {"abc", 10, 4, "abc"},
        {"abc", 4, 4, "abc"},
        {"", 5, 1, ""},
    };
    for (const Case& c : cases) {
        char destination[16];
        // The filler shows which bytes copyText wrote: everything past the text and its NUL must
        // still be '#', so padding the rest of the capacity would fail too.
        std::memset(destination, '#', sizeof destination);
        EXPECT_EQ(copyText(destination, c.source, c.capacity), c.answer)
            << c.source << " in " << c.capacity;
        const std::size_t touched = c.written ? std::strlen(c.written) + 1 : 0;
        if (c.written) {
            EXPECT_STREQ(destination, c.written) << c.source << " in " << c.capacity;
        }
        for (std::size_t at = touched; at < sizeof destination; ++at) {
            EXPECT_EQ(destination[at], '#') << c.source << " in " << c.capacity << " at " << at;
        }
    }
}

}  // namespace
