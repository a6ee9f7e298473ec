#include "GLFixture.h"

#include <cstring>

// The rig itself: a 4.x core context on Mesa, and pixels that come back as drawn.
TEST_F(GLTest, GivesACoreContextOnMesa)
{
    GLint major = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_GE(major, 4);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
}

TEST_F(GLTest, ReadsBackAClearedFrame)
{
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const Rgba pixel = ReadPixel(kWidth / 2, kHeight / 2);
    EXPECT_EQ(pixel.r, 255);
    EXPECT_NEAR(pixel.g, 128, 1);
    EXPECT_EQ(pixel.b, 0);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
}
