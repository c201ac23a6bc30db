// Typed lookups of a tag's params.
#include <gtest/gtest.h>

#include <cmath>

#include "script/script.h"

namespace {

// "Width" matches both width and WIDTH when case is ignored, so the answer 640 shows that the
// earliest param wins.
TEST(TagLookup, FirstMatchAnyCase)
{
    cTag tag;
    tag.addParam("width", "640");
    tag.addParam("WIDTH", "800");
    tag.addParam("title", "Hello");
    int32_t width = -1;
    tag.getInt("Width", &width);
    EXPECT_EQ(width, 640);
    const char* title = nullptr;
    tag.getString("TITLE", &title);
    // Both sides are character pointers, so this compares addresses and not text. The result
    // points into the tag's own param and must not be used after the tag is gone.
    EXPECT_EQ(title, tag.params[2]->value);   // no copy
}

TEST(TagLookup, MissingParams)
{
    cTag tag;
    tag.addParam("x", "1");
    // The starting values differ from what a reset would give. A missing param sets a string to
    // null and a number to 0 but leaves a vector as it was, so callers can preset vector defaults.
    const char* text = "unchanged";
    int32_t i = 5;
    float f = 5;
    vec3f v3{7, 8, 9};
    vec4f v4{1, 2, 3, 4};
    tag.getString("y", &text);
    tag.getInt("y", &i);
    tag.getFloat("y", &f);
    tag.getVec3("y", &v3);
    tag.getVec4("y", &v4);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(v3.x, 7);
    EXPECT_EQ(v3.y, 8);
    EXPECT_EQ(v3.z, 9);
    EXPECT_EQ(v4.w, 4);
}

// Conversion skips leading blanks and stops at the first character that does not fit. As an int,
// "1e3" stops at e and gives 1 and "0x10" stops at x and gives 0, while the float reading takes
// both whole: 1000 and 16.
TEST(TagLookup, NumbersConvertAsTheStandardLibrary)
{
    struct {
        const char* value;
        int32_t asInt;
        float asFloat;
    } cases[] = {
        {"42", 42, 42.0f},  {"  -7", -7, -7.0f}, {"12px", 12, 12.0f},
        {"2.5", 2, 2.5f},   {"abc", 0, 0.0f},   {"", 0, 0.0f},
        {"1e3", 1, 1000.0f}, {"0x10", 0, 16.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        cTag tag;
        tag.addParam("n", c.value);
        // Starting at -1 shows that text without a number still writes 0.
        int32_t i = -1;
        float f = -1;
        tag.getInt("n", &i);
        tag.getFloat("n", &f);
        EXPECT_EQ(i, c.asInt);
        EXPECT_EQ(f, c.asFloat);
    }
    // 1e300 is far above the largest float, about 3.4e38, so the result is infinity and not a
    // clamped number.
    cTag huge;
    huge.addParam("n", "1e300");
    float f = 0;
    huge.getFloat("n", &f);
    EXPECT_TRUE(std::isinf(f));
}

TEST(TagLookup, VectorsScanCommaSeparatedNumbers)
{
    struct {
        const char* value;
        vec4f expect;   // getVec3 checks x, y, z; getVec4 all four
    } cases[] = {
        {"1,2,3,4", {1, 2, 3, 4}},
        {"1, 2, 3, 4", {1, 2, 3, 4}},      // blanks before numbers are skipped
        {" 1.5,-2,3e1,0.25", {1.5f, -2, 30, 0.25f}},
        {"1 ,2,3,4", {1, 0, 0, 0}},        // blank before a comma stops the scan
        {"1,2", {1, 2, 0, 0}},             // fewer numbers: the rest is 0
        {"x,1,2,3", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        cTag tag;
        tag.addParam("v", c.value);
        // Filled with 9 so that a 0 proves a write: once the param exists, components the scan did
        // not reach are zeroed, unlike with a missing param. "1,2" gives 1, 2, 0 for the vec3.
        vec3f v3{9, 9, 9};
        vec4f v4{9, 9, 9, 9};
        tag.getVec3("v", &v3);
        tag.getVec4("v", &v4);
        EXPECT_EQ(v3.x, c.expect.x);
        EXPECT_EQ(v3.y, c.expect.y);
        EXPECT_EQ(v3.z, c.expect.z);
        EXPECT_EQ(v4.x, c.expect.x);
        EXPECT_EQ(v4.y, c.expect.y);
        EXPECT_EQ(v4.z, c.expect.z);
        EXPECT_EQ(v4.w, c.expect.w);
    }
}

} // namespace
