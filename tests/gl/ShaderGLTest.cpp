/*
 * Loads shader programs through Shader in a live GL context and judges them by the lines they log,
 * the state GL reports for the program, and the pixels they draw. The failure tests compute their
 * expected log lines on their own: one helper compiles the same source separately to get the
 * driver's text, another cuts that text into lines as they must be printed. The last two tests
 * draw with loaded programs and compare single pixels with values worked out by hand. Paths such
 * as "shaders/Text.vert" are relative, so the working directory must hold that folder. Tests that
 * change GL state or unbind the context put it back before they end.
 */
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GLCallCounter.h"
#include "GLFixture.h"
#include "PixelRgb.h"
#include "ScreenQuad.h"
#include "Shader.h"

namespace
{
// Starts each error line; the success lines begin with "[I]" instead and are spelled out where
// they are expected.
const std::string kPrefix = "[E]  [Shader] ";

GLint AttachedShaders(GLuint program)
{
    // GL writes no result when the query fails, so a bad program name returns -1 and cannot pass
    // for "nothing attached".
    GLint count = -1;
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &count);
    return count;
}

// The lines PrintInfoLog must give for a log: the header, then each non-empty line behind four spaces.
std::vector<std::string> ExpectedLogLines(const std::string& log)
{
    std::vector<std::string> lines = {kPrefix + "OpenGL error log:"};
    // A log read from GL still carries its terminating NUL. Without the cut, "error\n\0" would
    // yield a last line holding just the NUL, which is not empty and would be expected as printed.
    // With no NUL in the log, find gives npos and the whole text stays.
    std::istringstream in(log.substr(0, log.find('\0')));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(kPrefix + "    " + line);
    return lines;
}

// Compiles a file the way CompileFile does and returns the driver's log, to know what must be printed.
std::string CompilerLogOf(const std::string& path, GLenum stage)
{
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A driver's messages usually quote string and line numbers, so the split into two strings and
    // the newlines of the first one have to match what CompileFile hands to GL, or the two logs
    // would differ.
    const char* sources[2] = {"#version 330 core\n\n", text.c_str()};
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 2, sources, nullptr);
    glCompileShader(shader);
    GLint length = 0;
    // The length counts the terminating NUL and is 0 when there is no log, which then comes back
    // as an empty string.
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    glDeleteShader(shader);
    return log;
}
}

TEST_F(GLTest, ShaderLoadsTheProgramsOfTheSystemAndFindsTheirUniforms)
{
    struct Case
    {
        const char* vertex;
        const char* fragment;
        // The slots of mUniforms that this pair must find. All other slots must hold -1, so a
        // uniform that becomes active in one of these shaders has to be listed here too.
        std::vector<int> used;
    };
    const Case cases[] = {
        {"shaders/Text.vert",
         "shaders/Text.frag",
         {ShaderUniform::ModelMatrix, ShaderUniform::ProjMatrix, ShaderUniform::TexFontAtlas, ShaderUniform::TextColor}},
        {"shaders/Scene.vert",
         "shaders/Scene.frag",
         {ShaderUniform::ModelMatrix, ShaderUniform::ViewMatrix, ShaderUniform::ProjMatrix, ShaderUniform::TexDiffuse}},
        {"shaders/Texture.vert",
         "shaders/Texture.frag",
         {ShaderUniform::ModelMatrix, ShaderUniform::TexDiffuse, ShaderUniform::SingleChannel}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.vertex);
        Shader shader;
        test::LogCapture log;
        ASSERT_EQ(shader.Load(c.vertex, c.fragment), 0);
        const std::vector<std::string> expected = {
            std::string("[I]  [Shader] Vertex shader \"") + c.vertex + "\" successfully compiled",
            std::string("[I]  [Shader] Fragment shader \"") + c.fragment + "\" successfully compiled",
            "[I]  [Shader] Shader program successfully linked",
        };
        EXPECT_EQ(log.Lines(), expected);
        // The stages must be detached after the link, because GL keeps a deleted shader object
        // alive for as long as a program holds it.
        EXPECT_EQ(AttachedShaders(shader.mProgram), 0);
        for (int i = 0; i < ShaderUniform::Count; ++i)
        {
            const bool used = std::find(c.used.begin(), c.used.end(), i) != c.used.end();
            // Comparing two truth values catches both mistakes: a listed uniform that was not
            // found and an unlisted one that was. Location 0 is valid, so only -1 counts as not
            // found.
            EXPECT_EQ(shader.mUniforms[i] != -1, used) << "uniform slot " << i;
        }
    }
}

TEST_F(GLTest, ShaderGivesMinusOneForEveryNameAProgramDoesNotUse)
{
    Shader shader;
    test::LogCapture log;
    // flat.frag declares "textColor" without reading it: inactive, so -1 like the absent names.
    ASSERT_EQ(shader.Load(test::Fixture("shaders", "flat.vert").c_str(), test::Fixture("shaders", "flat.frag").c_str()), 0);
    for (int i = 0; i < ShaderUniform::Count; ++i)
        EXPECT_EQ(shader.mUniforms[i], -1) << "uniform slot " << i;
}

TEST_F(GLTest, ShaderCompileFileRefusesAnEmptyFile)
{
    test::TempDir dir;
    const std::string path = dir.Write("empty.vert", "");
    test::LogCapture log;
    EXPECT_EQ(Shader::CompileFile(path.c_str(), GL_VERTEX_SHADER), 0u);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The comparison ends at the colon and leaves the wording of the reason open.
    EXPECT_TRUE(test::StartsWith(lines[0], kPrefix + "Unable to determine file size for \"" + path + "\": ")) << lines[0];
}

TEST_F(GLTest, ShaderCompileFileRefusesAShortRead)
{
    // sysfs reports a whole page as the size of a file that holds a few bytes.
    const char* path = "/sys/devices/system/cpu/online";
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The iterators read the stream's buffer directly and leave its flags alone, so good() is
    // false here when the file could not be opened.
    if (!in.good() && text.empty())
        GTEST_SKIP() << path << " is not readable here";
    test::LogCapture log;
    EXPECT_EQ(Shader::CompileFile(path, GL_VERTEX_SHADER), 0u);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The byte count comes from the test's own read: a file holding "0-3" and a newline must give
    // "read 4 of ". The size after "of" is left open because page sizes differ between machines.
    EXPECT_TRUE(test::StartsWith(lines[0], kPrefix + "Error while loading shader \"" + path + "\": read " +
                                         std::to_string(text.size()) + " of "))
        << lines[0];
}

// A missing file must end start-up, so Load fails whenever a stage is missing, also where GL links the other stage
// alone (llvmpipe links either): such a program draws nothing sound. Every GL links a vertex stage alone.
TEST_F(GLTest, ShaderFailsWhenAStageFileIsMissingWhateverTheLink)
{
    struct Case
    {
        const char* missing;
        const char* compiled;
        const char* stage; // of the file that compiled
        // Decides which argument of Load gets the missing path, and so which of the first two log
        // lines reports it.
        bool vertexMissing;
        bool linksAlone; // on every GL; otherwise up to the driver
    };
    const Case cases[] = {
        {"no/such/file.vert", "shaders/Texture.frag", "Fragment", true, false},
        {"no/such/file.frag", "shaders/Texture.vert", "Vertex", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.missing);
        Shader shader;
        test::LogCapture log;
        EXPECT_EQ(c.vertexMissing ? shader.Load(c.missing, c.compiled) : shader.Load(c.compiled, c.missing), -1);
        // The program must exist even after a failed Load; the link status below is asked of it.
        ASSERT_NE(shader.mProgram, 0u);
        GLint linked = GL_FALSE;
        glGetProgramiv(shader.mProgram, GL_LINK_STATUS, &linked);
        // With the link known to succeed, the -1 from Load can only come from the missing file.
        if (c.linksAlone)
        {
            EXPECT_EQ(linked, GL_TRUE) << "the case no longer shows a link that succeeds";
        }
        EXPECT_EQ(AttachedShaders(shader.mProgram), 0);

        // The vertex file's line comes first, then the fragment file's, then the link's.
        const std::vector<std::string> lines = log.Lines();
        // A failed link may add the driver's log after the third line, so the count is a minimum
        // that covers the indices used below.
        ASSERT_GE(lines.size(), 3u);
        const std::string& missingLine = lines[c.vertexMissing ? 0 : 1];
        const std::string missingText = kPrefix + "Error while loading shader \"" + c.missing + "\": ";
        EXPECT_TRUE(test::StartsWith(missingLine, missingText)) << missingLine;
        EXPECT_GT(missingLine.size(), missingText.size()) << "SDL's reason is missing";
        EXPECT_EQ(lines[c.vertexMissing ? 1 : 0],
                  std::string("[I]  [Shader] ") + c.stage + " shader \"" + c.compiled + "\" successfully compiled");
        EXPECT_EQ(lines[2], linked == GL_TRUE ? "[I]  [Shader] Shader program successfully linked"
                                              : kPrefix + "Error linking shader program");
    }
}

TEST_F(GLTest, ShaderFailsWhenTheFragmentStageDoesNotCompile)
{
    Shader shader;
    test::LogCapture log;
    EXPECT_EQ(shader.Load(test::Fixture("shaders", "flat.vert").c_str(), test::Fixture("shaders", "broken.frag").c_str()), -1);
    // The vertex stage did compile, so it must be detached on this path as well.
    EXPECT_EQ(AttachedShaders(shader.mProgram), 0);
}

TEST_F(GLTest, ShaderPrintsTheCompilerLogLineByLine)
{
    const std::string path = test::Fixture("shaders", "broken.frag");
    const std::string compilerLog = CompilerLogOf(path, GL_FRAGMENT_SHADER);
    // An empty log would leave only the header to compare and prove nothing about the line
    // splitting.
    ASSERT_FALSE(compilerLog.empty());
    test::LogCapture log;
    EXPECT_EQ(Shader::CompileFile(path.c_str(), GL_FRAGMENT_SHADER), 0u);
    std::vector<std::string> expected = ExpectedLogLines(compilerLog);
    // The line naming the file comes before the log's header, which ExpectedLogLines has already
    // put first.
    expected.insert(expected.begin(), kPrefix + "Error compiling \"" + path + "\"");
    EXPECT_EQ(log.Lines(), expected);
}

TEST_F(GLTest, ShaderReportsAFailedLinkAndKeepsTheUnlinkedProgram)
{
    Shader shader;
    // A failed lookup would store -1, so 7 is a mark that shows whether Load touched the slots at
    // all after the failed link.
    for (GLint& location : shader.mUniforms)
        location = 7;
    test::LogCapture log;
    EXPECT_EQ(shader.Load(test::Fixture("shaders", "flat.vert").c_str(), test::Fixture("shaders", "unlinked.frag").c_str()), -1);
    const std::vector<std::string> lines = log.Lines();
    // Two compile lines, the link error, the log header and at least one line of the driver's log.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[2], kPrefix + "Error linking shader program");
    EXPECT_EQ(lines[3], kPrefix + "OpenGL error log:");
    for (size_t i = 4; i < lines.size(); ++i)
        EXPECT_TRUE(test::StartsWith(lines[i], kPrefix + "    ") && lines[i].size() > kPrefix.size() + 4) << lines[i];
    EXPECT_TRUE(glIsProgram(shader.mProgram));
    EXPECT_EQ(AttachedShaders(shader.mProgram), 0);
    for (GLint location : shader.mUniforms)
        EXPECT_EQ(location, 7);
}

TEST_F(GLTest, ShaderPrintInfoLogSkipsEmptyLinesAndStopsAtTheFirstNul)
{
    // The length 11 in the fourth entry keeps the text behind the NUL: 3 letters, the NUL, 6
    // letters and a newline. Without it the string would end at "one" and the cut would go
    // untested. The lone newline and the empty string must both print just the header.
    const std::string logs[] = {
        std::string("first line\nsecond line\n"),
        std::string("first\n\n\nsecond"),
        std::string("\n"),
        std::string("one\0hidden\n", 11),
        std::string(),
    };
    for (const std::string& text : logs)
    {
        SCOPED_TRACE(text);
        test::LogCapture log;
        Shader::PrintInfoLog(text.data(), text.size());
        EXPECT_EQ(log.Lines(), ExpectedLogLines(text));
    }
}

TEST_F(GLTest, ShaderNamesEachStageInItsSuccessLine)
{
    struct Case
    {
        const char* file;
        GLenum stage;
        const char* name;
    };
    const Case cases[] = {
        {"flat.vert", GL_VERTEX_SHADER, "Vertex"},
        {"flat.frag", GL_FRAGMENT_SHADER, "Fragment"},
        {"passthrough.geom", GL_GEOMETRY_SHADER, "Geometry"},
        {"passthrough.tesc", GL_TESS_CONTROL_SHADER, "Tesselation Control"},
        {"passthrough.tese", GL_TESS_EVALUATION_SHADER, "Tesselation Evaluation"},
        // A real stage outside the table, which none of the system's callers passes.
        {"passthrough.comp", GL_COMPUTE_SHADER, "Unknown"},
    };
    for (const Case& c : cases)
    {
        const std::string path = test::Fixture("shaders", c.file);
        test::LogCapture log;
        const GLuint shader = Shader::CompileFile(path.c_str(), c.stage);
        EXPECT_NE(shader, 0u) << path;
        const std::vector<std::string> expected = {std::string("[I]  [Shader] ") + c.name + " shader \"" + path +
                                                   "\" successfully compiled"};
        EXPECT_EQ(log.Lines(), expected);
        // No program holds this shader, so it is freed at once. Had the compile failed, GL would
        // ignore the 0.
        glDeleteShader(shader);
    }
}

TEST_F(GLTest, ShaderReleaseDeletesTheProgramOnceAndOnlyWithAContext)
{
    test::LogCapture log;
    Shader shader;
    ASSERT_EQ(shader.Load("shaders/Texture.vert", "shaders/Texture.frag"), 0);
    const GLuint program = shader.mProgram;
    shader.Release();
    EXPECT_EQ(shader.mProgram, 0u);
    // GL merely flags a program for deletion while it is in use, so this check needs the program
    // not to be the current one.
    EXPECT_FALSE(glIsProgram(program));
    {
        GLCallCounter<glad_glDeleteProgram> deletes;
        // Deleting program 0 is silently ignored by GL, so only the call count can show that a
        // second Release makes no call.
        shader.Release();
        EXPECT_EQ(deletes.Count(), 0);
    }

    // A record that outlives its context only forgets its name.
    Shader orphan;
    ASSERT_EQ(orphan.Load("shaders/Texture.vert", "shaders/Texture.frag"), 0);
    // Release clears the record's name, so the test keeps its own copy to check and delete the
    // program later.
    const GLuint kept = orphan.mProgram;
    // GL calls without a current context are undefined, which is why the counter has to prove that
    // none is made.
    ASSERT_EQ(SDL_GL_MakeCurrent(RigWindow(), nullptr), 0);
    {
        GLCallCounter<glad_glDeleteProgram> deletes;
        orphan.Release();
        EXPECT_EQ(deletes.Count(), 0);
    }
    EXPECT_EQ(orphan.mProgram, 0u);
    // The context must be current again before the next GL call. The program still existing then
    // shows that Release left it alone, so the test deletes it itself.
    ASSERT_EQ(SDL_GL_MakeCurrent(RigWindow(), RigContext()), 0);
    EXPECT_TRUE(glIsProgram(kept));
    glDeleteProgram(kept);
}

// The text program: glyph coverage (red of an R8 atlas addressed in texels) becomes the alpha of "textColor",
// placed in window pixels with y down, drawn with the renderer's blending and culling.
TEST_F(GLTest, TextProgramBlendsTheTextColourByCoverage)
{
    Shader shader;
    {
        test::LogCapture quiet;
        ASSERT_EQ(shader.Load("shaders/Text.vert", "shaders/Text.frag"), 0);
    }
    // Full, no and about half coverage, one texel each.
    const uint8_t coverage[3] = {255, 0, 128};
    GLuint atlas = 0;
    glGenTextures(1, &atlas);
    glBindTexture(GL_TEXTURE_2D, atlas);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 3, 1, 0, GL_RED, GL_UNSIGNED_BYTE, coverage);
    // The default minifying filter expects mipmaps, which this texture does not have, so it would
    // be incomplete and sample as black. Nearest filtering also keeps neighbouring coverages from
    // mixing.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // One glyph quad 48 x 16 pixels over the three texels, in the text layout's vertex order.
    const uint16_t x1 = 48, y1 = 16, u1 = 3, h = 1;
    // Each vertex is x, y, u, v, with u and v counted in texels. The triangles run top left,
    // bottom left, top right, then top right, bottom left, bottom right: counter-clockwise on the
    // screen once y points down, so culling keeps them.
    const uint16_t vertices[] = {0, 0, 0, 0, 0, y1, 0, h, x1, 0, u1, 0, x1, 0, u1, 0, 0, y1, 0, h, x1, y1, u1, h};
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Without normalising, the shader receives 48 as 48.0. A stride of 0 means tightly packed,
    // here 8 bytes per vertex.
    glVertexAttribPointer(0, 4, GL_UNSIGNED_SHORT, GL_FALSE, 0, nullptr);

    // On blue, a pixel's red and blue show separately how much text colour was added and how much
    // background was kept.
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_CULL_FACE);
    // The uniform calls below act on the program in use, so this has to come first.
    glUseProgram(shader.mProgram);
    // Puts the quad over x 10 to 58 and y 20 to 36 in window pixels.
    const glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 20.0f, 0.0f));
    // Bottom is kHeight and top is 0, which turns y downwards. The quad's z of 0 lies on the near
    // plane and is still drawn.
    const glm::mat4 projection = glm::ortho(0.0f, float(kWidth), float(kHeight), 0.0f, 0.0f, 1.0f);
    const glm::vec4 red(1.0f, 0.0f, 0.0f, 1.0f);
    glUniform1i(shader.mUniforms[ShaderUniform::TexFontAtlas], 0);
    glUniform4fv(shader.mUniforms[ShaderUniform::TextColor], 1, glm::value_ptr(red));
    glUniformMatrix4fv(shader.mUniforms[ShaderUniform::ModelMatrix], 1, GL_FALSE, glm::value_ptr(model));
    glUniformMatrix4fv(shader.mUniforms[ShaderUniform::ProjMatrix], 1, GL_FALSE, glm::value_ptr(projection));
    glDrawArrays(GL_TRIANGLES, 0, 6);

    // Window pixel (x, y from the top) as GL reads it (rows from the bottom).
    auto at = [](int x, int y) { return ReadPixel(x, kHeight - 1 - y); };
    // Each texel is stretched to 16 pixels, so offsets 8, 24 and 40 hit the middles of texels 0, 1
    // and 2.
    const Rgba full = at(10 + 8, 20 + 8), none = at(10 + 24, 20 + 8), half = at(10 + 40, 20 + 8);
    const Rgba above = at(10 + 8, 20 - 4);
    EXPECT_EQ(full.r, 255);
    EXPECT_EQ(full.b, 0);
    EXPECT_EQ(none.r, 0);
    EXPECT_EQ(none.b, 255);
    // Coverage 128 of 255 blends half red over half blue; 2 steps allow the 8-bit rounding on both sides.
    EXPECT_NEAR(half.r, 128, 2);
    EXPECT_NEAR(half.b, 127, 2);
    EXPECT_EQ(above.b, 255) << "the quad must start at the model matrix's y, growing downwards";

    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // The next test clears without choosing a colour and expects black outside its quad.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteTextures(1, &atlas);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// The buffer-view program: the quad placed by "modelMatrix", the texture's colour, or red as grey when
// "singleChannel" is set.
TEST_F(GLTest, TextureProgramShowsColourOrRedAsGreyWhereTheModelMatrixPutsIt)
{
    Shader shader;
    {
        test::LogCapture quiet;
        ASSERT_EQ(shader.Load("shaders/Texture.vert", "shaders/Texture.frag"), 0);
    }
    // Two rows: row 0 (bottom, texture coordinate 0) green-ish, row 1 red-ish.
    const uint8_t texels[] = {10, 200, 30, 220, 40, 90};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // A row is 3 bytes. With the default alignment of 4, GL would start row 1 at byte 4, taking 40
    // and 90 and then a byte past the array.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 1, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    ScreenQuad quad;
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(shader.mProgram);
    glUniform1i(shader.mUniforms[ShaderUniform::TexDiffuse], 0);
    glUniform1i(shader.mUniforms[ShaderUniform::SingleChannel], 0);
    // The top-right quarter of the screen, as the quadrant view places its quads.
    const glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0.5f, 0.0f)) *
                            glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    // The scale acts first, then the shift: -1 becomes -0.5 + 0.5 = 0 and 1 becomes 1, in x and y
    // alike.
    glUniformMatrix4fv(shader.mUniforms[ShaderUniform::ModelMatrix], 1, GL_FALSE, glm::value_ptr(model));
    quad.Draw();
    // The quad's rows meet at three quarters of the height, so 8 pixels above its lower edge shows
    // texel row 0 and 8 below its upper edge shows row 1. Nearest filtering allows exact
    // comparison.
    const Rgba bottom = ReadPixel(kWidth * 3 / 4, kHeight / 2 + 8);
    const Rgba top = ReadPixel(kWidth * 3 / 4, kHeight - 8);
    const Rgba outside = ReadPixel(kWidth / 4, kHeight / 4);
    EXPECT_EQ(RgbOf(bottom), (std::vector<int>{10, 200, 30}));
    EXPECT_EQ(RgbOf(top), (std::vector<int>{220, 40, 90}));
    EXPECT_EQ(RgbOf(outside), (std::vector<int>{0, 0, 0}));

    const glm::mat4 identity(1.0f);
    // The sampler's unit set earlier stays with the program, so only the switch and the matrix
    // change.
    glUniform1i(shader.mUniforms[ShaderUniform::SingleChannel], 1);
    glUniformMatrix4fv(shader.mUniforms[ShaderUniform::ModelMatrix], 1, GL_FALSE, glm::value_ptr(identity));
    quad.Draw();
    // This point was outside the first quad and black. Now the quad fills the screen, and a
    // quarter of the height falls in texel row 0, whose red of 10 must appear in all three
    // channels.
    const Rgba grey = ReadPixel(kWidth / 4, kHeight / 4);
    EXPECT_EQ(RgbOf(grey), (std::vector<int>{10, 10, 10}));
    glDeleteTextures(1, &texture);
}
