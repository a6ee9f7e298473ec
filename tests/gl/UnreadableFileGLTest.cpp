#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "FontAtlas.h"
#include "GLFixture.h"
#include "Shader.h"
#include "Texture.h"

// Every loader that reads a file whole refuses a directory and an empty file with its own Error line, and the
// reason it gives is about that file.
namespace
{
struct LoaderCase
{
    const char* name;
    std::string path;                        // relative to the working directory
    std::function<bool(const char*)> load; // true when the load succeeded
    const char* tag;
    const char* what; // as the loader names the file in its open error
};

void PrintTo(const LoaderCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<LoaderCase> Loaders()
{
    return {
        {"shader", "shaders/Scene.vert",
         [](const char* path) { return Shader::CompileFile(path, GL_VERTEX_SHADER) != 0; },
         "Shader", "shader"},
        {"texture", "textures/wall.png",
         [](const char* path) {
             Texture texture;
             return Texture::Load(path, &texture) == 0 || texture.mId != 0;
         },
         "Texture", "texture"},
        {"font", "fonts/hobo.ttf",
         [](const char*) {
             FontAtlas atlas;
             return atlas.Load(96) == 0 || atlas.mId != 0;
         },
         "FontAtlas", "font"},
    };
}

std::string ErrorLine(const LoaderCase& c, const std::string& message)
{
    return std::string("[E]  [") + c.tag + "] " + message;
}

class UnreadableFileTest : public GLTest, public ::testing::WithParamInterface<LoaderCase>
{
protected:
    UnreadableFileTest() : mInside(mDir.Path()) {}

    // Loads, capturing the lines, after leaving an unrelated reason in SDL's error text.
    std::vector<std::string> Load()
    {
        SDL_SetError("Couldn't get DPI");
        test::LogCapture capture;
        EXPECT_FALSE(GetParam().load(GetParam().path.c_str()));
        return capture.Lines();
    }

    test::TempDir mDir;
    test::ScopedWorkingDir mInside;
};

TEST_P(UnreadableFileTest, ADirectoryIsNotAFile)
{
    std::filesystem::create_directories(GetParam().path);
    const std::string& path = GetParam().path;
    EXPECT_EQ(Load(), std::vector<std::string>{ErrorLine(GetParam(), std::string("Error while loading ") +
                                                                         GetParam().what + " \"" + path +
                                                                         "\": Couldn't open " + path +
                                                                         ": is a directory")});
}

TEST_P(UnreadableFileTest, AnEmptyFileSaysSo)
{
    mDir.Write(GetParam().path, "");
    EXPECT_EQ(Load(), std::vector<std::string>{ErrorLine(GetParam(), "Unable to determine file size for \"" +
                                                                         GetParam().path + "\": file is empty")});
}

INSTANTIATE_TEST_SUITE_P(Loaders, UnreadableFileTest, ::testing::ValuesIn(Loaders()),
                         [](const ::testing::TestParamInfo<LoaderCase>& info) { return std::string(info.param.name); });
}
