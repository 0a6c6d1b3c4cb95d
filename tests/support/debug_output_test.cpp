/*
 * Checks the length and cutting rules of the bounded formatter, then the debug printer built for
 * longer lines. The formatter is tried on marked buffers, so that a write past the given capacity
 * shows. The printer is observed from outside, through a DebugCapture that has to exist before the
 * first call.
 */
#include "support/debug_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/debug_capture.h"

namespace {

using support::boundedFormat;
using support::debugPrintf;

constexpr char kUntouched = '#';

TEST(BoundedFormat, AnswersTheLengthOrCutsAtCapacityMinusOne) {
    struct Case {
        const char* text;
        int answer;
        const char* kept;
    };
    const Case cases[] = {
        {"abc", 3, "abc"},
        {"abcdefg", 7, "abcdefg"},
        {"abcdefgh", -1, "abcdefg"},
        {"abcdefghijklmnop", -1, "abcdefg"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        // The buffer is twice the capacity of 8 that is passed, so bytes 8 to 15 act as a guard
        // zone.
        char buffer[16];
        std::memset(buffer, kUntouched, sizeof buffer);
        EXPECT_EQ(boundedFormat(buffer, 8, "%s", c.text), c.answer) << "text " << c.text;
        EXPECT_STREQ(buffer, c.kept) << "text " << c.text;
        EXPECT_EQ(buffer[7], '\0') << "text " << c.text;
        for (int at = 8; at < 16; ++at) {
            EXPECT_EQ(buffer[at], kUntouched) << "text " << c.text << " wrote byte " << at;
        }
    }
}

TEST(BoundedFormat, CapacityOfZeroOrLessTouchesNothing) {
    for (const int capacity : {0, -5}) {
        char buffer[8];
        std::memset(buffer, kUntouched, sizeof buffer);
        EXPECT_EQ(boundedFormat(buffer, capacity, "%s", "abc"), 0) << "capacity " << capacity;
        for (const char byte : buffer) EXPECT_EQ(byte, kUntouched) << "capacity " << capacity;
    }
}

TEST(BoundedFormat, FormatsSignedAndUnsignedIntegers) {
    char buffer[64];
    // The answer counts 10 characters, the bar and 10 more: 21.
    EXPECT_EQ(boundedFormat(buffer, sizeof buffer, "%i|%u", -268435456, 4026531840u), 21);
    EXPECT_STREQ(buffer, "-268435456|4026531840");
}

TEST(DebugPrintf, DeliversLinesUnchangedAndCutsLongOnesTo511) {
    const std::string longText(600, 'x');
    supporttest::DebugCapture capture;
    debugPrintf("%s", longText.c_str());
    debugPrintf("[test] value %i\n", 42);
    // The cut line gets no line break of its own, so the second text follows the 511th x directly.
    EXPECT_EQ(capture.text(), longText.substr(0, 511) + "[test] value 42\n");
}

}  // namespace
