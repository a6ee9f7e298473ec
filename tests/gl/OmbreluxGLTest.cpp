// The SSAO renderer's objects, setters, failures and what each frame pass leaves bound.
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "GLCallCounter.h"
#include "OmbreluxRig.h"

namespace
{
// Reads one integer of context state. The bindings it reports are those at the moment of the call,
// so the tests use it before they bind anything themselves.
GLint Integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Reads a property of mip level 0. The query goes through the binding point, so the texture stays
// bound on the active unit afterwards, which disturbs any binding a test still wants to check.
GLint TextureLevel(GLuint texture, GLenum parameter)
{
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, parameter, &value);
    return value;
}

// Reads sampling state, which belongs to the whole texture and not to a level. Like TextureLevel
// it leaves the texture bound, and the noise test's image read depends on that.
GLint TextureParameter(GLuint texture, GLenum parameter)
{
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
    return value;
}

// Asks the named program directly, so the current program stays as it was and can still be
// checked. If the location is not valid, GL writes nothing and the -99 remains, which matches none
// of the expected values.
GLint UniformInt(const Shader& shader, int uniform)
{
    GLint value = -99;
    glGetUniformiv(shader.mProgram, shader.mUniforms[uniform], &value);
    return value;
}

// Same method as UniformInt for a float. None of the radius or ambient values used in these tests
// is -99, so an unanswered query cannot pass for a match.
float UniformFloat(const Shader& shader, int uniform)
{
    GLfloat value = -99.0f;
    glGetUniformfv(shader.mProgram, shader.mUniforms[uniform], &value);
    return value;
}

// Element i of the sample array as the program holds it.
glm::vec3 KernelSample(const Shader& shader, int i)
{
    // The location is looked up by the element's full name, for example "ssaoSamples[15]" for i =
    // 15, because an array's elements have separate locations.
    const std::string name = "ssaoSamples[" + std::to_string(i) + "]";
    glm::vec3 value(-99.0f);
    glGetUniformfv(shader.mProgram, glGetUniformLocation(shader.mProgram, name.c_str()), glm::value_ptr(value));
    return value;
}

// Compares whole lines, so the level mark and the "[Renderer]" tag must match as well as the
// message.
bool HasLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// ---- construction, Init and the objects it makes

TEST_F(OmbreluxWindowTest, ConstructedRendererHoldsTheStartSettingsAndNoObject)
{
    OmbreluxProbe renderer(mWindow.get());
    EXPECT_TRUE(renderer.mSsaoEnabled);
    EXPECT_TRUE(renderer.mBlurEnabled);
    EXPECT_EQ(renderer.mKernelSize, 4u);
    EXPECT_FLOAT_EQ(renderer.mRadius, 0.9f);
    EXPECT_FLOAT_EQ(renderer.mAmbientFactor, 0.75f);
    EXPECT_TRUE(renderer.mKernel.empty());
    EXPECT_TRUE(renderer.mNoise.empty());
    // GL does not hand out 0 as an object name, so a zero here means that nothing has been created
    // yet.
    const GLuint names[] = {renderer.mQuadVao,    renderer.mQuadVbo,      renderer.mGBufferFbo, renderer.mGPosition,
                            renderer.mGAlbedo,    renderer.mGNormal,      renderer.mGDepth,     renderer.mSsaoFbo,
                            renderer.mSsaoTexture, renderer.mNoiseTexture, renderer.mBlurFbo,    renderer.mBlurTexture};
    for (GLuint name : names)
        EXPECT_EQ(name, 0u);
}

TEST_F(OmbreluxWindowTest, DestroyingAnUninitialisedRendererMakesNoGLCall)
{
    auto renderer = std::make_unique<OmbreluxProbe>(mWindow.get());
    // The counters start after construction and before reset, so what they count is the
    // destructor's work alone. glUseProgram is counted too, because unbinding a program would also
    // be a GL call.
    GLCallCounter<glad_glDeleteTextures> textures;
    GLCallCounter<glad_glDeleteFramebuffers> framebuffers;
    GLCallCounter<glad_glDeleteBuffers> buffers;
    GLCallCounter<glad_glDeleteVertexArrays> arrays;
    GLCallCounter<glad_glDeleteProgram> programs;
    GLCallCounter<glad_glUseProgram> uses;
    renderer.reset();
    EXPECT_EQ(textures.Count() + framebuffers.Count() + buffers.Count() + arrays.Count() + programs.Count() +
                  uses.Count(),
              0);
}

TEST_F(OmbreluxWindowTest, DestroyingAnInitialisedRendererDeletesEveryNameOnce)
{
    auto renderer = std::make_unique<OmbreluxProbe>(mWindow.get());
    ASSERT_EQ(renderer->Init(), 0);
    // Started after Init, so calls made during setup do not enter the totals and the numbers below
    // belong to the destructor.
    GLCallCounter<glad_glDeleteTextures> textures;
    GLCallCounter<glad_glDeleteFramebuffers> framebuffers;
    GLCallCounter<glad_glDeleteBuffers> buffers;
    GLCallCounter<glad_glDeleteVertexArrays> arrays;
    GLCallCounter<glad_glDeleteProgram> programs;
    renderer.reset();
    // Noise, blur, occlusion and the four G-buffer textures; three framebuffers; the quad; four programs and
    // the base part's text program. The white texture ends with the context.
    EXPECT_EQ(textures.Count(), 7);
    EXPECT_EQ(framebuffers.Count(), 3);
    EXPECT_EQ(buffers.Count(), 1);
    EXPECT_EQ(arrays.Count(), 1);
    EXPECT_EQ(programs.Count(), 5);
}

TEST_F(OmbreluxWindowTest, InitLogsEachStepAndBuildsTheQuad)
{
    test::LogCapture capture;
    OmbreluxProbe renderer(mWindow.get());
    ASSERT_EQ(renderer.Init(), 0);
    const std::vector<std::string> lines = capture.Lines();
    const char* const expected[] = {"[I]  [Renderer] Quad VAO/VBO created for deferred rendering",
                                    "[I]  [Renderer] G-buffer created", "[I]  [Renderer] SSAO framebuffer created",
                                    "[I]  [Renderer] Blur framebuffer created"};
    // The search position moves forward with each match, so the expected lines must appear in this
    // order while other lines may stand between them. Once one is missing, the position stays at
    // the end and the later ones are reported as well.
    auto at = lines.begin();
    for (const char* line : expected)
    {
        at = std::find(at, lines.end(), std::string(line));
        EXPECT_NE(at, lines.end()) << "missing or out of order: " << line;
    }

    // Init leaves the quad's vertex array and the lighting program current, and no current shader recorded.
    EXPECT_EQ(static_cast<GLuint>(Integer(GL_VERTEX_ARRAY_BINDING)), renderer.mQuadVao);
    EXPECT_EQ(static_cast<GLuint>(Integer(GL_CURRENT_PROGRAM)), renderer.mLightingShader.mProgram);
    EXPECT_EQ(renderer.mCurrentShader, nullptr);

    // Four vertices of x, y, u, v, 64 bytes, at attribute 0 only.
    const QuadVertex quad[4] = {{-1, 1, 0, 1}, {-1, -1, 0, 0}, {1, 1, 1, 1}, {1, -1, 1, 0}};
    // The texture coordinates follow from the positions as (x + 1) / 2 and (y + 1) / 2: the corner
    // (-1, 1) gets (0, 1) and (1, -1) gets (1, 0). The buffer must hold the same bytes in the same
    // corner order, hence the memcmp.
    QuadVertex stored[4] = {};
    glBindBuffer(GL_ARRAY_BUFFER, renderer.mQuadVbo);
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 64);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(stored), stored);
    EXPECT_EQ(memcmp(stored, quad, sizeof(quad)), 0);
    // Attribute settings are stored in the vertex array, so it has to be bound for the queries
    // that follow.
    glBindVertexArray(renderer.mQuadVao);
    // The two enabled flags start at the opposite of what is expected, so a query that writes
    // nothing makes the check fail.
    GLint enabled0 = 0;
    GLint enabled1 = 1;
    GLint components = 0;
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled0);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &components);
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled1);
    EXPECT_EQ(enabled0, GL_TRUE);
    EXPECT_EQ(components, 4);
    EXPECT_EQ(enabled1, GL_FALSE);
}

TEST_F(OmbreluxTest, TargetsHaveTheirFormatsAtTheDrawableSize)
{
    struct Target
    {
        GLuint texture;
        GLint internalFormat;
    };
    // Position and normals need signed values beyond 0 to 1, hence the float formats. Occlusion
    // and its blurred copy are a single channel, and depth is a float texture that can be sampled.
    const Target targets[] = {{mRenderer->mGPosition, GL_RGB16F},      {mRenderer->mGNormal, GL_RGB16F},
                              {mRenderer->mGAlbedo, GL_RGB8},          {mRenderer->mGDepth, GL_DEPTH_COMPONENT32F},
                              {mRenderer->mSsaoTexture, GL_R8},        {mRenderer->mBlurTexture, GL_R8}};
    for (const Target& target : targets)
    {
        // Adds the texture name to a failure message, since the checks below are the same for all
        // six targets.
        SCOPED_TRACE(target.texture);
        EXPECT_EQ(TextureLevel(target.texture, GL_TEXTURE_INTERNAL_FORMAT), target.internalFormat);
        EXPECT_EQ(TextureLevel(target.texture, GL_TEXTURE_WIDTH), kViewWidth);
        EXPECT_EQ(TextureLevel(target.texture, GL_TEXTURE_HEIGHT), kViewHeight);
        EXPECT_EQ(TextureParameter(target.texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
        EXPECT_EQ(TextureParameter(target.texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
        EXPECT_EQ(TextureParameter(target.texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(TextureParameter(target.texture, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    }

    // Draw buffers and attachments are state of the bound framebuffer, so the G-buffer is bound
    // before they are read.
    glBindFramebuffer(GL_FRAMEBUFFER, mRenderer->mGBufferFbo);
    for (int i = 0; i < GBuffer::kColorCount; ++i)
        EXPECT_EQ(Integer(GL_DRAW_BUFFER0 + i), static_cast<GLint>(GL_COLOR_ATTACHMENT0 + i));
    // Must keep the order of GBuffer::kFormats, because entry i is compared with the attachment
    // point named by kFormats[i]: the three colour textures first, then depth.
    const GLuint attached[] = {mRenderer->mGPosition, mRenderer->mGNormal, mRenderer->mGAlbedo, mRenderer->mGDepth};
    for (int i = 0; i < GBuffer::kTextureCount; ++i)
    {
        GLint name = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GBuffer::kFormats[i].attachment,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        EXPECT_EQ(static_cast<GLuint>(name), attached[i]);
    }
    // Goes back to the window's framebuffer, so nothing after this test's checks draws into the
    // G-buffer.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(OmbreluxTest, NoiseTextureTilesTheSixteenVectorsRowByRow)
{
    // Stops the test if the count is wrong, because the loop at the end indexes mNoise up to 15.
    ASSERT_EQ(mRenderer->mNoise.size(), 16u);
    const GLuint noise = mRenderer->mNoiseTexture;
    EXPECT_EQ(TextureLevel(noise, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB32F);
    EXPECT_EQ(TextureLevel(noise, GL_TEXTURE_WIDTH), 4);
    EXPECT_EQ(TextureLevel(noise, GL_TEXTURE_HEIGHT), 4);
    EXPECT_EQ(TextureParameter(noise, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    // The 4 by 4 noise has to repeat to cover a larger view, unlike the screen-sized targets,
    // which clamp at their edges.
    EXPECT_EQ(TextureParameter(noise, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(TextureParameter(noise, GL_TEXTURE_WRAP_T), GL_REPEAT);
    std::vector<glm::vec3> texels(16);
    // A row is 4 texels of 12 bytes, 48 in all. With an alignment of 1 the rows follow one another
    // without padding, so texel i is column i % 4 of row i / 4: vector 6 lies in column 2 of row
    // 1.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads the noise texture through the binding that the last TextureParameter call left behind.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_FLOAT, texels.data());
    for (size_t i = 0; i < texels.size(); ++i)
        EXPECT_EQ(texels[i], mRenderer->mNoise[i]) << "texel " << i;
}

TEST_F(OmbreluxTest, InitFixesTheSamplerUnitsAndSettings)
{
    struct Unit
    {
        const Shader* shader;
        int uniform;
        GLint unit;
    };
    // A sampler uniform holds a unit number and keeps it as program state, so Init can set it once
    // and the passes only have to bind textures to the agreed units. The normals use unit 1 in
    // both the occlusion and the lighting program.
    const Unit units[] = {
        {&mRenderer->mTextureShader, ShaderUniform::TexDiffuse, 0},
        {&mRenderer->mSsaoShader, ShaderUniform::TexGPosition, 0},
        {&mRenderer->mSsaoShader, ShaderUniform::TexGNormal, 1},
        {&mRenderer->mSsaoShader, ShaderUniform::TexSsaoNoise, 2},
        {&mRenderer->mLightingShader, ShaderUniform::TexGNormal, 1},
        {&mRenderer->mLightingShader, ShaderUniform::TexGAlbedo, 2},
        {&mRenderer->mLightingShader, ShaderUniform::TexSsao, 3},
    };
    for (const Unit& unit : units)
        EXPECT_EQ(UniformInt(*unit.shader, unit.uniform), unit.unit) << "uniform " << unit.uniform;
    EXPECT_FLOAT_EQ(UniformFloat(mRenderer->mSsaoShader, ShaderUniform::SsaoRadius), 0.9f);
    EXPECT_FLOAT_EQ(UniformFloat(mRenderer->mLightingShader, ShaderUniform::AmbientFactor), 0.75f);
    EXPECT_EQ(UniformInt(mRenderer->mSsaoShader, ShaderUniform::SsaoKernelSize), 4);
    // Guards the indexing in the loop below. The samples are compared exactly, because the same
    // 32-bit floats go up and come back.
    ASSERT_EQ(mRenderer->mKernel.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(KernelSample(mRenderer->mSsaoShader, i), mRenderer->mKernel[i]);
}

// ---- failures

// A copy of the shader folder in which one fragment file compiles but cannot link: it has no main.
class BrokenShaderTest : public OmbreluxWindowTest
{
protected:
    // Writes the complete set of shader files, with the named one replaced, so the other programs
    // still build and the failure comes from that file alone. The name must be one of those in the
    // list, or nothing is broken.
    void BreakShader(const std::string& name)
    {
        for (const char* file : {"Text.vert", "Text.frag", "Texture.vert", "Texture.frag", "SSAO.vert", "SSAO.frag",
                                 "SSAOBlur.frag", "Lighting.frag"})
        {
            const std::string source = test::ReadFile(std::string(OMBRELUX_SOURCE_DIR "/shaders/") + file);
            const char* const broken = "out vec4 colour;\nvoid NotMain() {}\n";
            mFolder.Write(std::string("shaders/") + file, name == file ? broken : source);
        }
    }

    // A member, so it outlives the scoped working directory that a test body holds as a local.
    test::TempDir mFolder;
};

TEST_F(BrokenShaderTest, FailedBlurProgramStopsInitBeforeTheLightingProgramAndTheTargets)
{
    BreakShader("SSAOBlur.frag");
    // Entered after the files are written and before Init, which then loads its shaders from this
    // folder.
    test::ScopedWorkingDir inFolder(mFolder.Path());
    auto renderer = std::make_unique<OmbreluxProbe>(mWindow.get());
    EXPECT_EQ(renderer->Init(), -1);

    // The programs are built in the order texture, occlusion, blur, lighting. The first two
    // therefore exist when the blur program fails, and the lighting one still has the name 0.
    EXPECT_NE(renderer->mTextureShader.mProgram, 0u);
    EXPECT_NE(renderer->mSsaoShader.mProgram, 0u);
    EXPECT_EQ(renderer->mLightingShader.mProgram, 0u);
    const GLuint names[] = {renderer->mQuadVao,     renderer->mQuadVbo,      renderer->mGBufferFbo,
                            renderer->mSsaoFbo,     renderer->mBlurFbo,      renderer->mSsaoTexture,
                            renderer->mNoiseTexture, renderer->mBlurTexture, renderer->mGPosition};
    // The quad, the targets and the noise come after the programs in Init, so none of them may
    // have been made.
    for (GLuint name : names)
        EXPECT_EQ(name, 0u);
    EXPECT_TRUE(renderer->mKernel.empty());

    // Only the programs that exist are deleted: texture, occlusion and the unlinked blur one, and the text one.
    GLCallCounter<glad_glDeleteTextures> textures;
    GLCallCounter<glad_glDeleteFramebuffers> framebuffers;
    GLCallCounter<glad_glDeleteBuffers> buffers;
    GLCallCounter<glad_glDeleteVertexArrays> arrays;
    GLCallCounter<glad_glDeleteProgram> programs;
    renderer.reset();
    EXPECT_EQ(textures.Count() + framebuffers.Count() + buffers.Count() + arrays.Count(), 0);
    EXPECT_EQ(programs.Count(), 4);
}

TEST_F(OmbreluxWindowTest, EmptyDrawableMakesTheSceneFramebufferIncomplete)
{
    OmbreluxProbe renderer(mWindow.get());
    // Only the base part is set up, so no earlier G-buffer exists and the creation step can be
    // called directly with a size of its own choosing.
    ASSERT_EQ(renderer.InitBase(), 0);
    test::LogCapture capture;
    // An attached image with zero width or height makes a framebuffer incomplete, which gives a
    // sure way to reach the failure branch.
    EXPECT_EQ(renderer.CreateGBuffer(0, 0), -1);
    EXPECT_TRUE(HasLine(capture.Lines(), "[E]  [Renderer] Scene framebuffer incomplete"));
    // The failing path must also put the default framebuffer back, or later drawing would go to an
    // incomplete one.
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(renderer.mSsaoFbo, 0u);
}

TEST_F(OmbreluxWindowTest, EmptyOcclusionTargetsReportTheirOwnFailure)
{
    OmbreluxProbe renderer(mWindow.get());
    ASSERT_EQ(renderer.InitBase(), 0);
    test::LogCapture capture;
    EXPECT_EQ(renderer.CreateSSAOBuffer(0, 0), -1);
    // Called although the occlusion step has just failed: the two steps are independent, and each
    // has its own message.
    EXPECT_EQ(renderer.CreateBlurBuffer(0, 0), -1);
    const std::vector<std::string> lines = capture.Lines();
    EXPECT_TRUE(HasLine(lines, "[E]  [Renderer] SSAO framebuffer incomplete"));
    EXPECT_TRUE(HasLine(lines, "[E]  [Renderer] Blur framebuffer incomplete"));
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
}

// ---- setters

TEST_F(OmbreluxTest, KernelSizeAboveTheLimitChangesNothing)
{
    // Moves away from the start size of 4 first, so falling back to the default would be noticed
    // as well as accepting the new size.
    mRenderer->SetKernelSize(16);
    const std::vector<glm::vec3> before = mRenderer->mKernel;
    test::LogCapture capture;
    // One above the largest accepted size, 128. The call is refused silently: no log line, and the
    // stored size, the kernel and the uniforms all keep their values.
    mRenderer->SetKernelSize(129);
    EXPECT_TRUE(capture.Lines().empty());
    EXPECT_EQ(mRenderer->mKernelSize, 16u);
    EXPECT_EQ(mRenderer->mKernel, before);
    EXPECT_EQ(UniformInt(mRenderer->mSsaoShader, ShaderUniform::SsaoKernelSize), 16);
    EXPECT_EQ(KernelSample(mRenderer->mSsaoShader, 15), before[15]);
}

TEST_F(OmbreluxTest, KernelSizeAtTheLimitUploadsEverySample)
{
    mRenderer->SetKernelSize(128);
    EXPECT_EQ(mRenderer->mKernelSize, 128u);
    ASSERT_EQ(mRenderer->mKernel.size(), 128u);
    EXPECT_EQ(UniformInt(mRenderer->mSsaoShader, ShaderUniform::SsaoKernelSize), 128);
    // Both ends and two samples between them, enough to show that the upload reaches index 127 and
    // does not stop at a smaller count.
    for (int i : {0, 1, 64, 127})
        EXPECT_EQ(KernelSample(mRenderer->mSsaoShader, i), mRenderer->mKernel[i]) << "sample " << i;
}

TEST_F(OmbreluxTest, KernelSizeZeroUploadsNoSample)
{
    // Copied first, because the call below empties the kernel.
    const glm::vec3 first = mRenderer->mKernel[0];
    mRenderer->SetKernelSize(0);
    EXPECT_EQ(mRenderer->mKernelSize, 0u);
    EXPECT_TRUE(mRenderer->mKernel.empty());
    EXPECT_EQ(UniformInt(mRenderer->mSsaoShader, ShaderUniform::SsaoKernelSize), 0);
    // With nothing to upload, the program keeps its old samples. The size uniform of 0 is what
    // tells the shader to use none of them.
    EXPECT_EQ(KernelSample(mRenderer->mSsaoShader, 0), first);
}

TEST_F(OmbreluxTest, SameKernelSizeDrawsANewKernel)
{
    const std::vector<glm::vec3> before = mRenderer->mKernel;
    mRenderer->SetKernelSize(4);
    ASSERT_EQ(mRenderer->mKernel.size(), 4u);
    // Setting the size it already has is not skipped: the samples are drawn anew and uploaded, so
    // a caller cannot use this call as one without effect.
    EXPECT_NE(mRenderer->mKernel, before);
    EXPECT_EQ(KernelSample(mRenderer->mSsaoShader, 0), mRenderer->mKernel[0]);
}

TEST_F(OmbreluxTest, RadiusAndAmbientFactorAreStoredAndUploadedUnchanged)
{
    // A negative, a zero and a large value show that neither setter clamps. The ambient factor
    // gets the negated value, 3.5 for a radius of -3.5, so mixing up the two fields or uniforms
    // would show.
    for (float value : {-3.5f, 0.0f, 250.0f})
    {
        mRenderer->SetRadius(value);
        mRenderer->SetAmbientFactor(-value);
        EXPECT_FLOAT_EQ(mRenderer->mRadius, value);
        EXPECT_FLOAT_EQ(mRenderer->mAmbientFactor, -value);
        EXPECT_FLOAT_EQ(UniformFloat(mRenderer->mSsaoShader, ShaderUniform::SsaoRadius), value);
        EXPECT_FLOAT_EQ(UniformFloat(mRenderer->mLightingShader, ShaderUniform::AmbientFactor), -value);
    }
    // The setters leave their program current and the renderer's current-shader record as it was.
    EXPECT_EQ(static_cast<GLuint>(Integer(GL_CURRENT_PROGRAM)), mRenderer->mLightingShader.mProgram);
}

// ---- matrices

TEST_F(OmbreluxTest, ViewAndProjectionAlsoFeedTheLightingProgram)
{
    const glm::mat4 view = glm::lookAt(glm::vec3(1, 2, 3), glm::vec3(0), glm::vec3(0, 1, 0));
    const glm::mat4 projection = glm::perspective(0.7f, 1.5f, 0.5f, 50.0f);
    mRenderer->SetView(view);
    mRenderer->SetProjection(projection);
    // Both setters end on the lighting program, so a caller that wants to set uniforms of the
    // scene shader next has to make it current again.
    EXPECT_EQ(static_cast<GLuint>(Integer(GL_CURRENT_PROGRAM)), mRenderer->mLightingShader.mProgram);

    glm::mat4 stored(0.0f);
    glGetUniformfv(mRenderer->mLightingShader.mProgram,
                   mRenderer->mLightingShader.mUniforms[ShaderUniform::ViewMatrix], glm::value_ptr(stored));
    EXPECT_EQ(stored, view);
    // The scene shader must receive the same matrices, as the lighting upload comes in addition to
    // the one for the current shader.
    glGetUniformfv(mSceneShader.mProgram, mSceneShader.mUniforms[ShaderUniform::ViewMatrix], glm::value_ptr(stored));
    EXPECT_EQ(stored, view);
    glGetUniformfv(mSceneShader.mProgram, mSceneShader.mUniforms[ShaderUniform::ProjMatrix], glm::value_ptr(stored));
    EXPECT_EQ(stored, projection);
}

TEST_F(OmbreluxWindowTest, ViewBeforeAnyShaderReachesTheLightingProgramOnly)
{
    OmbreluxProbe renderer(mWindow.get());
    ASSERT_EQ(renderer.Init(), 0);
    const glm::mat4 view = glm::translate(glm::mat4(1.0f), glm::vec3(4, 5, 6));
    // Started after Init. One upload is expected: no current shader is recorded yet, so only the
    // lighting program takes the view.
    GLCallCounter<glad_glUniformMatrix4fv> uploads;
    renderer.SetView(view);
    EXPECT_EQ(uploads.Count(), 1);
    EXPECT_EQ(static_cast<GLuint>(Integer(GL_CURRENT_PROGRAM)), renderer.mLightingShader.mProgram);
}

// ---- what each pass leaves bound

struct Bindings
{
    GLint framebuffer;
    GLint program;
    // Kept as a plain index from 0, the form sampler uniforms use, and not as the GL_TEXTURE0
    // based value that GL returns.
    GLint activeUnit;
    GLint vertexArray;
    GLint texture; // on the active unit
    GLint blend;
};

// The initialisers follow the field order of Bindings. The texture is read for whichever unit is
// active, so the unit and the texture have to be judged together.
Bindings CurrentBindings()
{
    return {Integer(GL_FRAMEBUFFER_BINDING), Integer(GL_CURRENT_PROGRAM), Integer(GL_ACTIVE_TEXTURE) - GL_TEXTURE0,
            Integer(GL_VERTEX_ARRAY_BINDING), Integer(GL_TEXTURE_BINDING_2D),
            static_cast<GLint>(glIsEnabled(GL_BLEND))};
}

TEST_F(OmbreluxTest, EachPassLeavesItsTargetProgramAndLastUnitBound)
{
    OmbreluxProbe& r = *mRenderer;
    const GLint vao = static_cast<GLint>(r.mQuadVao);
    struct Case
    {
        const char* pass;
        // A plain function pointer. The lambdas capture nothing and so convert to it, which is why
        // the renderer is passed as an argument.
        void (*run)(OmbreluxProbe&);
        Bindings expected;
    };
    // The order matters, because the cases run one after another on the same renderer. Clear's row
    // expects the program, unit and texture of the occlusion view before it, which shows that
    // Clear changes none of them. Blending is on in all rows, so a pass that turns it off must
    // turn it back on.
    const Case cases[] = {
        {"occlusion", [](OmbreluxProbe& o) { o.SSAOPass(); },
         {static_cast<GLint>(r.mSsaoFbo), static_cast<GLint>(r.mSsaoShader.mProgram), 2, vao,
          static_cast<GLint>(r.mNoiseTexture), GL_TRUE}},
        {"blur", [](OmbreluxProbe& o) { o.BlurPass(); },
         {static_cast<GLint>(r.mBlurFbo), static_cast<GLint>(r.mBlurShader.mProgram), 0, vao,
          static_cast<GLint>(r.mSsaoTexture), GL_TRUE}},
        {"lighting", [](OmbreluxProbe& o) { o.LightingPass(); },
         {0, static_cast<GLint>(r.mLightingShader.mProgram), 3, vao, static_cast<GLint>(r.mBlurTexture), GL_TRUE}},
        {"quadrants", [](OmbreluxProbe& o) { o.DebugViewPass(false); },
         {0, static_cast<GLint>(r.mTextureShader.mProgram), 0, vao, static_cast<GLint>(r.mBlurTexture), GL_TRUE}},
        {"occlusion view", [](OmbreluxProbe& o) { o.DebugViewPass(true); },
         {0, static_cast<GLint>(r.mTextureShader.mProgram), 0, vao, static_cast<GLint>(r.mBlurTexture), GL_TRUE}},
        {"clear", [](OmbreluxProbe& o) { o.Clear(); },
         {0, static_cast<GLint>(r.mTextureShader.mProgram), 0, vao, static_cast<GLint>(r.mBlurTexture), GL_TRUE}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pass);
        c.run(r);
        const Bindings now = CurrentBindings();
        EXPECT_EQ(now.framebuffer, c.expected.framebuffer);
        EXPECT_EQ(now.program, c.expected.program);
        EXPECT_EQ(now.activeUnit, c.expected.activeUnit);
        EXPECT_EQ(now.vertexArray, c.expected.vertexArray);
        EXPECT_EQ(now.texture, c.expected.texture);
        EXPECT_EQ(now.blend, c.expected.blend);
    }
    // Read after the loop, so it shows the value left by the occlusion view, the last pass that
    // draws with the texture program.
    EXPECT_EQ(UniformInt(r.mTextureShader, ShaderUniform::SingleChannel), 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OmbreluxTest, OcclusionAndBlurDrawWithBlendingOff)
{
    GLCallCounter<glad_glDisable> disables;
    GLCallCounter<glad_glEnable> enables;
    mRenderer->SSAOPass();
    mRenderer->BlurPass();
    // One disable and one enable for each of the two passes. Together with the blend state checked
    // in the test above, this shows that the switch is undone within the pass.
    EXPECT_EQ(disables.Count(), 2);
    EXPECT_EQ(enables.Count(), 2);
}

TEST_F(OmbreluxTest, GeometryPassBindsTheGBufferForEveryNode)
{
    AddQuads(BoxQuads(glm::vec3(0.0f, 0.0f, -4.0f), glm::vec3(0.5f)));
    // Hangs a second node below the first child, giving a root, a child and a grandchild. Both
    // lower nodes use the same mesh, which the fixture keeps.
    mRoot.mChildren[0].mChildren.emplace_back(mMeshes[0].get(), nullptr);
    mRoot.Update();
    GLCallCounter<glad_glBindFramebuffer> binds;
    mRenderer->DrawScene(mRoot);
    // Three binds for three nodes: the target is bound again for each one and not once per scene,
    // and the root counts too.
    EXPECT_EQ(binds.Count(), 3);
}

TEST_F(OmbreluxTest, AFrameClearsTheScreenTwiceAndEachRunningPassItsTargetOnce)
{
    // The G-buffer and the screen by Clear, the screen again by the lighting pass, and the occlusion and blur
    // targets only when their pass runs.
    struct Case
    {
        bool ssao;
        bool blur;
        int clears;
    };
    // Three clears are fixed, and each enabled pass adds one. With occlusion off and blur on that
    // is 2 from Clear, 1 from lighting and 1 from blur, so 4.
    for (const Case& c : {Case{true, true, 5}, Case{true, false, 4}, Case{false, true, 4}, Case{false, false, 3}})
    {
        SCOPED_TRACE(testing::Message() << "ssao " << c.ssao << ", blur " << c.blur);
        mRenderer->mSsaoEnabled = c.ssao;
        mRenderer->mBlurEnabled = c.blur;
        // Made anew in each round, so a frame's clears are not added to those of the frame before.
        GLCallCounter<glad_glClear> clears;
        RenderFrame();
        EXPECT_EQ(clears.Count(), c.clears);
    }
}

TEST_F(OmbreluxTest, ClearEmptiesTheGBufferAndTheScreen)
{
    // A square from -2 to 2 in x and y at z = -3, given as a corner and two edges. It is centred
    // on the z axis, so the pixel read below has had something drawn to it before the clear.
    AddQuads({{{-2.0f, -2.0f, -3.0f}, {4.0f, 0.0f, 0.0f}, {0.0f, 4.0f, 0.0f}}});
    RenderFrame();
    mRenderer->Clear();
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
    const Rgba screen = ReadPixel(kViewWidth / 2, kViewHeight / 2);
    EXPECT_EQ(screen.r + screen.g + screen.b, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, mRenderer->mGBufferFbo);
    for (int attachment = 0; attachment < GBuffer::kColorCount; ++attachment)
    {
        // The read buffer selects which colour attachment glReadPixels takes, so it is set again
        // for each one.
        glReadBuffer(GL_COLOR_ATTACHMENT0 + attachment);
        // Starts at 1, so a read that fails cannot look like a cleared texel.
        float texel[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        glReadPixels(kViewWidth / 2, kViewHeight / 2, 1, 1, GL_RGBA, GL_FLOAT, texel);
        // Alpha is left out of the sum: the G-buffer colour formats have no alpha channel, and GL
        // returns 1 for it.
        EXPECT_EQ(texel[0] + texel[1] + texel[2], 0.0f) << "attachment " << attachment;
    }
    // Starts at 0 because the expected value is 1, the far end of the depth range. Depth is read
    // from the depth attachment, whatever the read buffer is set to.
    float depth = 0.0f;
    glReadPixels(kViewWidth / 2, kViewHeight / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(depth, 1.0f);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
}
