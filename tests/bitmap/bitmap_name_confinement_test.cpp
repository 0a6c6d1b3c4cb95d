// "bmpname" confined to the bitmap folder, through the loaded plug-in.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/bitmap/bitmap_host_fixture.h"

namespace bitmap_test {
namespace {

// "bmpname" is scene data: a name that would lead out of c:/temp/ is not bound.
struct NameCase {
    const char* name;
    bool bound;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NameCase; without it a failure would show the case as raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << '"' << c.name << '"' << (c.bound ? " bound" : " refused");
}

class BitmapNameConfinement : public TexCustomBitmapHost,
                              public ::testing::WithParamInterface<NameCase> {};

TEST_P(BitmapNameConfinement, OnlyNamesInsideTheFolderAreBound) {
    const NameCase& c = GetParam();
    // The first render binds wood.png, which gives "file" a known value that a refused name must
    // leave in place.
    beginRender();
    colorAt(&wood, {0.5f, 0.5f, 0.0f});
    ASSERT_EQ(bitmapClass.createdCount(), 1);
    // The texture's own "file" value, as it was handed to the first instance.
    KivoUtils::KivoPluginParameter* file = instance(1)->givenParameter;
    ASSERT_NE(file, nullptr);
    // Ending the render deletes the first instance, so a name that is accepted has to show up as a
    // second one.
    endRender();

    TestAttributeSource named{c.name};
    beginRender();
    const AColor color = colorAt(&named, {0.5f, 0.5f, 0.0f});
    // The name is asked for once whether it is bound or refused.
    EXPECT_EQ(named.stringAsks.load(), 1);
    if (c.bound) {
        ASSERT_EQ(bitmapClass.createdCount(), 2);
        EXPECT_EQ(instance(2)->file(), std::string("c:/temp/") + c.name);
        EXPECT_STREQ(file->getString(0, 0.0), (std::string("c:/temp/") + c.name).c_str());
        // At (0.5, 0.5) the double answers (0.25, 0.25, 0.25, 0.5), which cannot be mistaken for
        // the zero colour of a refusal.
        EXPECT_TRUE(sameColor(color, bitmapAt(0.5f, 0.5f)));
    } else {
        EXPECT_EQ(bitmapClass.createdCount(), 1);
        EXPECT_STREQ(file->getString(0, 0.0), "c:/temp/wood.png");
        EXPECT_TRUE(sameColor(color, kZero));
    }
}

// Two dots are refused only as a whole path component, with either slash as separator, so "a/.."
// fails while "a..b.png" passes.
INSTANTIATE_TEST_SUITE_P(
    Names, BitmapNameConfinement,
    ::testing::Values(NameCase{"../x.png", false}, NameCase{"a/../b.png", false},
                      NameCase{"..\\x.png", false}, NameCase{"a\\..\\b.png", false},
                      NameCase{"/etc/passwd", false}, NameCase{"\\x", false},
                      NameCase{"c:x", false}, NameCase{"d:/x", false},
                      NameCase{"x.png:stream", false}, NameCase{"..", false},
                      NameCase{"a/..", false}, NameCase{"wood/oak.png", true},
                      NameCase{"..png", true}, NameCase{"a..b.png", true}, NameCase{"", true}),
    [](const ::testing::TestParamInfo<NameCase>& info) {
        // Test names allow no slashes or dots, so the index stands in: "wood/oak.png" becomes
        // "11_bound".
        return std::to_string(info.index) + (info.param.bound ? "_bound" : "_refused");
    });

}  // namespace
}  // namespace bitmap_test
