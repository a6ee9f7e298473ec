#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "TexturePath.h"

namespace
{
class TexturePathTest : public ::testing::Test
{
protected:
    TexturePathTest()
    {
        mDir.Write("model/Textures/Wood.JPG", "wood");
        mDir.Write("model/textures/wood.jpg", "lower");
        mDir.Write("model/Stone.png", "stone");
        mDir.Write("model/maps/Sub/Brick.tga", "brick");
        mDir.Write("elsewhere/Up.png", "up");
    }

    std::string Model() const { return mDir.Path() + "/model"; }

    test::TempDir mDir;
};

// (path as the material stores it, the file expected under the temporary folder, or empty for none)
const struct
{
    const char* stored;
    const char* found;
} kPaths[] = {
    {"Stone.png", "model/Stone.png"},
    {"./Stone.png", "model/Stone.png"},
    {"stone.PNG", "model/Stone.png"},                   // another case
    {".\\Stone.png", "model/Stone.png"},                // a Windows path
    {"maps\\sub\\BRICK.TGA", "model/maps/Sub/Brick.tga"}, // both, in every part
    {"textures/wood.jpg", "model/textures/wood.jpg"},   // the exact name wins over one in another case
    {"TEXTURES/WOOD.JPG", "model/Textures/Wood.JPG"},   // of two in another case, the first by name
    {"../elsewhere/up.png", "elsewhere/Up.png"},
    {"C:\\Users\\someone\\Desktop\\stone.png", "model/Stone.png"}, // the author's machine: the name alone
    {"missing.png", ""},
    {"maps", ""}, // a folder is not a texture
    {"", ""},
};

TEST_F(TexturePathTest, FindsTheFileAsAUserWouldExpect)
{
    for (const auto& path : kPaths)
    {
        const std::string expected = *path.found ? mDir.Path() + "/" + path.found : "";
        EXPECT_EQ(ResolveTexturePath(Model(), path.stored), expected) << path.stored;
    }
}

TEST_F(TexturePathTest, AnAbsolutePathIsTakenAsItIs)
{
    EXPECT_EQ(ResolveTexturePath(Model(), mDir.Path() + "/elsewhere/up.png"), mDir.Path() + "/elsewhere/Up.png");
}

TEST(PlainFileNameTest, KeepsOneWordTheLibraryReads)
{
    EXPECT_EQ(PlainFileName("Wood Floor (2).jpg"), "Wood_Floor__2_.jpg");
    EXPECT_EQ(PlainFileName("a-b_c.9.PNG"), "a-b_c.9.PNG");
}
}
