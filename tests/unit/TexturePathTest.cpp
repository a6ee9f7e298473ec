#include <gtest/gtest.h>

#include <filesystem>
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
        mDir.Write("elsewhere/Stone.png", "not the model's");
        // Links that a downloaded archive may hold: one out of the model's folder, one within it.
        std::filesystem::create_symlink(mDir.Path() + "/elsewhere/Up.png", Model() + "/Out.png");
        std::filesystem::create_symlink("maps/Sub/Brick.tga", Model() + "/Brick.tga");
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
    {"C:\\Users\\someone\\Desktop\\stone.png", "model/Stone.png"}, // the author's machine: the name alone
    {"maps/../Stone.png", "model/Stone.png"},                       // '..' that stays within the folder
    {"../model/Stone.png", "model/Stone.png"},
    // Nothing outside the model's folder is read: by '..', a link or an absolute path, only the name alone
    // within the folder counts.
    {"../elsewhere/up.png", ""},
    {"../elsewhere/Stone.png", "model/Stone.png"},
    {"Out.png", ""},
    {"brick.TGA", "model/Brick.tga"}, // a link within the folder is followed
    {"/etc/passwd", ""},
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

TEST_F(TexturePathTest, AnAbsolutePathIsTakenWithinTheModelsFolderOnly)
{
    bool outside = false;
    EXPECT_EQ(ResolveTexturePath(Model(), Model() + "/maps/sub/brick.tga", &outside),
              mDir.Path() + "/model/maps/Sub/Brick.tga");
    EXPECT_FALSE(outside);
    EXPECT_EQ(ResolveTexturePath(Model(), mDir.Path() + "/elsewhere/up.png", &outside), "");
    EXPECT_TRUE(outside);
}

TEST(PlainFileNameTest, KeepsOneWordTheLibraryReads)
{
    EXPECT_EQ(PlainFileName("Wood Floor (2).jpg"), "Wood_Floor__2_.jpg");
    EXPECT_EQ(PlainFileName("a-b_c.9.PNG"), "a-b_c.9.PNG");
    EXPECT_EQ(PlainFileName(".."), "_.");
    EXPECT_EQ(PlainFileName(".hidden.png"), "_hidden.png");
    // A name longer than a file system takes (255 bytes) is cut to 100, its extension kept.
    EXPECT_EQ(PlainFileName(std::string(300, 'a') + ".png"), std::string(96, 'a') + ".png");
    EXPECT_EQ(PlainFileName(std::string(300, 'a')), std::string(100, 'a'));
}
}
