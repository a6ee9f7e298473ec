/*
 * Checks how Mesh uploads its arrays, draws them and gives them back, and what the scene program
 * writes for a drawn mesh. A test copies vertex data into the fixture's zone, hands the blocks to
 * a Mesh, calls Upload and then Draw, and reads pixels back. The mesh returns the blocks and
 * deletes its GL objects when it goes out of scope, so the zone's allocation count shows what is
 * still held. The tests share the rig's one context, and with it any GL state left switched on.
 */
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "GLCallCounter.h"
#include "GLFixture.h"
#include "Mesh.h"
#include "PixelRgb.h"
#include "Shader.h"
#include "ZoneAllocator.h"
#include "ZoneArray.h"

namespace
{
// The four corners of the screen, in triangle-strip order.
const std::vector<float> kCorners = {-1, -1, 0.5f, 1, -1, 0.5f, -1, 1, 0.5f, 1, 1, 0.5f};

// Answers for the vertex array object bound at the time, so the caller binds the mesh's own first.
GLint Attribute(GLuint index, GLenum name)
{
    GLint value = 0;
    glGetVertexAttribiv(index, name, &value);
    return value;
}

class MeshGLTest : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        test::LogCapture quiet;
        ASSERT_EQ(mZone.Init(), 0);
    }

    // A zone copy of the values, as the model loader makes the attribute arrays.
    template <typename T>
    T* ZoneCopy(const std::vector<T>& values)
    {
        void* block = mZone.Allocate(values.size() * sizeof(T), kZoneArrayTag);
        memcpy(block, values.data(), values.size() * sizeof(T));
        return static_cast<T*>(block);
    }

    // Sets mAllocator as well, since the mesh gives its blocks back through it when destroyed.
    // Three floats make one vertex, so the 12 of kCorners give a count of 4.
    void FillPositions(Mesh& mesh, const std::vector<float>& positions)
    {
        mesh.mAllocator = &mZone;
        mesh.mVertexCount = static_cast<uint32_t>(positions.size() / 3);
        mesh.mPositions = ZoneCopy(positions);
    }

    void FillIndices(Mesh& mesh, const std::vector<uint32_t>& indices)
    {
        mesh.mIndexCount = static_cast<uint32_t>(indices.size());
        mesh.mIndices = ZoneCopy(indices);
    }

    // Loads a program quietly; fails the test when it does not link.
    void LoadQuietly(Shader& shader, const std::string& vertex, const std::string& fragment)
    {
        test::LogCapture quiet;
        ASSERT_EQ(shader.Load(vertex.c_str(), fragment.c_str()), 0);
    }

    // 1 MiB, made anew for each test. The Mesh locals of a test body die before it, so they can
    // still return their blocks.
    ZoneAllocator mZone{1 << 20};
};
}

TEST_F(MeshGLTest, ArrayHoldsItsCountInFrontOfDefaultMeshes)
{
    // A count of 0 must still give a real array with a readable count, held in one block; null is
    // kept for a failed allocation.
    for (uint64_t count : {uint64_t(0), uint64_t(3)})
    {
        Mesh* meshes = CreateMeshArray(&mZone, count);
        ASSERT_NE(meshes, nullptr);
        EXPECT_EQ(ZoneArrayCount(meshes), count);
        EXPECT_EQ(mZone.GetAllocCount(), 1u);
        for (uint64_t i = 0; i < count; ++i)
        {
            const Mesh& mesh = meshes[i];
            EXPECT_EQ(mesh.mAllocator, nullptr);
            EXPECT_TRUE(mesh.mName.empty());
            EXPECT_EQ(mesh.mVao, 0u);
            for (GLuint buffer : mesh.mBuffers)
                EXPECT_EQ(buffer, 0u);
            EXPECT_EQ(mesh.mVertexCount + mesh.mIndexCount, 0u);
            const void* arrays[] = {mesh.mPositions, mesh.mColors,     mesh.mTexCoords, mesh.mNormals,
                                    mesh.mTangents,  mesh.mBitangents, mesh.mIndices};
            for (const void* array : arrays)
                EXPECT_EQ(array, nullptr);
        }
        DestroyZoneArray(static_cast<Allocator*>(&mZone), meshes);
        EXPECT_EQ(mZone.GetAllocCount(), 0u);
    }
}

// The seven array pointers of a Mesh alone take 56 bytes on a 64-bit build, so 1000 meshes need at
// least 56,000 bytes against a heap of 4096. The failed attempt must leave no block behind.
TEST_F(MeshGLTest, ArrayIsNullWhenTheZoneHasNoRoom)
{
    ZoneAllocator small(4096);
    test::LogCapture quiet;
    ASSERT_EQ(small.Init(), 0);
    EXPECT_EQ(CreateMeshArray(&small, 1000), nullptr);
    EXPECT_EQ(small.GetAllocCount(), 0u);
}

TEST_F(MeshGLTest, DefaultMeshMakesNoGLCallAndFreesNothing)
{
    // Each entry point gets its own class and so its own count. The stubs must outlive the mesh,
    // because its destructor is what could call the two delete functions; hence the inner block.
    GLCallCounter<glad_glBindVertexArray> binds;
    GLCallCounter<glad_glDrawArrays> strips;
    GLCallCounter<glad_glDrawElements> lists;
    GLCallCounter<glad_glDeleteBuffers> buffers;
    GLCallCounter<glad_glDeleteVertexArrays> arrays;
    {
        Mesh mesh;
        mesh.Draw();
    }
    EXPECT_EQ(binds.Count() + strips.Count() + lists.Count() + buffers.Count() + arrays.Count(), 0);
}

// Four vertices without indices make one strip of two triangles: the whole screen. A list of separate triangles
// would cover only the lower-left half.
TEST_F(MeshGLTest, MeshWithPositionsOnlyDrawsOneTriangleStrip)
{
    Shader flat;
    LoadQuietly(flat, test::Fixture("shaders", "flat.vert"), test::Fixture("shaders", "flat.frag"));
    Mesh mesh;
    FillPositions(mesh, kCorners);
    ASSERT_EQ(mesh.Upload(), 0);
    EXPECT_NE(mesh.mBuffers[MeshAttribute::Position], 0u);
    for (int slot = 1; slot < Mesh::kBufferCount; ++slot)
        EXPECT_EQ(mesh.mBuffers[slot], 0u) << "slot " << slot;
    // Which attribute arrays are enabled is state of the vertex array object, so it must be bound
    // for the query.
    glBindVertexArray(mesh.mVao);
    for (GLuint location = 0; location < MeshAttribute::Count; ++location)
        EXPECT_EQ(Attribute(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED), location == MeshAttribute::Position)
            << "location " << location;
    glBindVertexArray(0);

    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(flat.mProgram);
    mesh.Draw();
    // Pixel 64, 64 lies in the strip's first triangle (corners 0, 1, 2) and 192, 192 in its second
    // (1, 2, 3), so both halves are checked.
    EXPECT_EQ(RgbOf(ReadPixel(kWidth / 4, kHeight / 4)), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(RgbOf(ReadPixel(kWidth * 3 / 4, kHeight * 3 / 4)), (std::vector<int>{255, 255, 255}));
}

// Indices 1, 3, 2 name the upper-right triangle only; drawn as a strip of its vertices the mesh would fill the
// screen.
TEST_F(MeshGLTest, IndexedMeshDrawsTrianglesFromItsIndexBuffer)
{
    Shader flat;
    LoadQuietly(flat, test::Fixture("shaders", "flat.vert"), test::Fixture("shaders", "flat.frag"));
    Mesh mesh;
    FillPositions(mesh, kCorners);
    FillIndices(mesh, {1, 3, 2});
    ASSERT_EQ(mesh.Upload(), 0);
    ASSERT_NE(mesh.mBuffers[Mesh::kIndexBuffer], 0u);
    // The index buffer binding belongs to the vertex array object. Upload must leave it recorded
    // there, so that binding the array brings the indices along.
    glBindVertexArray(mesh.mVao);
    GLint recorded = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &recorded);
    EXPECT_EQ(static_cast<GLuint>(recorded), mesh.mBuffers[Mesh::kIndexBuffer]);
    glBindVertexArray(0);

    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(flat.mProgram);
    mesh.Draw();
    // Corners 1, 3 and 2 are lower right, upper right and upper left: 192, 192 lies inside the
    // triangle and 64, 64 keeps the clear colour.
    EXPECT_EQ(RgbOf(ReadPixel(kWidth * 3 / 4, kHeight * 3 / 4)), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(RgbOf(ReadPixel(kWidth / 4, kHeight / 4)), (std::vector<int>{0, 0, 0}));
}

TEST_F(MeshGLTest, SecondUploadFailsNamingThePositionBufferAndKeepsItsVertexArray)
{
    Mesh mesh;
    FillPositions(mesh, kCorners);
    ASSERT_EQ(mesh.Upload(), 0);
    const GLuint vao = mesh.mVao;
    test::LogCapture log;
    EXPECT_EQ(mesh.Upload(), -1);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"[E]  [Mesh] VBO name \"" +
                                                    std::to_string(mesh.mBuffers[MeshAttribute::Position]) +
                                                    "\" is an existing buffer"});
    EXPECT_EQ(mesh.mVao, vao) << "a second vertex array object would be lost";
    // Starts at -1 so that the 0 can only come from the query: the failed upload must leave no
    // vertex array bound.
    GLint bound = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(bound, 0);
}

TEST_F(MeshGLTest, DestroyingReturnsEachArrayOnceAndDeletesTheGLObjects)
{
    struct Case
    {
        bool everything;
        // Blocks from the zone, and equally GL buffers: one for positions alone, seven with
        // colours, texture coordinates, normals, tangents, bitangents and indices.
        size_t arrays;
    };
    for (const Case& c : {Case{false, 1}, Case{true, 7}})
    {
        // Copied out of the mesh, because the names are checked after it is gone.
        GLuint vao = 0;
        std::vector<GLuint> buffers;
        {
            Mesh mesh;
            FillPositions(mesh, kCorners);
            if (c.everything)
            {
                mesh.mColors = ZoneCopy(std::vector<float>(16, 1.0f));
                mesh.mTexCoords = ZoneCopy(std::vector<float>(8, 0.0f));
                mesh.mNormals = ZoneCopy(std::vector<float>(12, 0.0f));
                mesh.mTangents = ZoneCopy(std::vector<float>(12, 0.0f));
                mesh.mBitangents = ZoneCopy(std::vector<float>(12, 0.0f));
                FillIndices(mesh, {0, 1, 2});
            }
            ASSERT_EQ(mesh.Upload(), 0);
            EXPECT_EQ(mZone.GetAllocCount(), c.arrays);
            vao = mesh.mVao;
            for (GLuint buffer : mesh.mBuffers)
                if (buffer != 0)
                    buffers.push_back(buffer);
            EXPECT_EQ(buffers.size(), c.arrays);
        }
        EXPECT_EQ(mZone.GetAllocCount(), 0u);
        EXPECT_FALSE(glIsVertexArray(vao));
        for (GLuint buffer : buffers)
            EXPECT_FALSE(glIsBuffer(buffer)) << "buffer " << buffer;
    }
}

// The scene program into a G-buffer laid out like the renderer's, with its blending on: view-space position,
// unit view-space normal and albedo. A mesh without colours shows its texture unchanged, not black.
TEST_F(MeshGLTest, SceneProgramWritesPositionNormalAndAlbedo)
{
    Shader scene;
    LoadQuietly(scene, "shaders/Scene.vert", "shaders/Scene.frag");

    GLuint targets[3] = {}, depth = 0, fbo = 0;
    const GLint formats[3] = {GL_RGB16F, GL_RGB16F, GL_RGB8};
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenTextures(3, targets);
    for (int i = 0; i < 3; ++i)
    {
        glBindTexture(GL_TEXTURE_2D, targets[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, formats[i], kWidth, kHeight, 0, GL_RGB, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, targets[i], 0);
    }
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    const GLenum drawBuffers[3] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2};
    // A new framebuffer object draws to attachment 0 alone; the other two targets get nothing
    // unless they are named here.
    glDrawBuffers(3, drawBuffers);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    const uint8_t diffuse[4] = {200, 100, 50, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, diffuse);
    // The default minifying filter wants mipmaps. With level 0 alone the texture would be
    // incomplete and would not give its texel.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    // Blending applies to all three targets, so an output with alpha below 1 would mix position or
    // normal with the cleared value.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(scene.mProgram);
    // A non-uniform scale: the normal must follow the inverse transpose, not the matrix itself.
    const glm::mat4 model = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f, 1.0f, 1.0f));
    const glm::mat4 identity(1.0f);
    glUniformMatrix4fv(scene.mUniforms[ShaderUniform::ModelMatrix], 1, GL_FALSE, glm::value_ptr(model));
    glUniformMatrix4fv(scene.mUniforms[ShaderUniform::ViewMatrix], 1, GL_FALSE, glm::value_ptr(identity));
    glUniformMatrix4fv(scene.mUniforms[ShaderUniform::ProjMatrix], 1, GL_FALSE, glm::value_ptr(identity));
    glUniform1i(scene.mUniforms[ShaderUniform::TexDiffuse], 0);

    // Reads one pixel from one target of the bound framebuffer. Pixel 128 has its centre at 128.5,
    // which is 2 * 128.5 / 256 - 1 = 1/256 in clip space; with identity view and projection that
    // is also its view-space x and y, whatever the model's scale.
    auto read = [](int attachment, GLenum type, void* out) {
        glReadBuffer(GL_COLOR_ATTACHMENT0 + attachment);
        glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGB, type, out);
    };
    struct Case
    {
        bool colours;
        // Texture times colour: 200 * 0.5 = 100, 100 * 1 = 100 and 50 * 0.25 = 12.5, which may
        // land on 12 or 13. Without colours the texture's own values must come through.
        std::vector<int> albedo;
    };
    // Albedo within 1 step: the product of two 8-bit values is rounded once more on the way out.
    for (const Case& c : {Case{false, {200, 100, 50}}, Case{true, {100, 100, 12}}})
    {
        SCOPED_TRACE(c.colours ? "with colours" : "without colours");
        Mesh mesh;
        FillPositions(mesh, kCorners);
        mesh.mNormals = ZoneCopy(std::vector<float>{1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1});
        mesh.mTexCoords = ZoneCopy(std::vector<float>(8, 0.5f));
        if (c.colours)
            mesh.mColors = ZoneCopy(std::vector<float>{0.5f, 1, 0.25f, 1, 0.5f, 1, 0.25f, 1, 0.5f, 1, 0.25f, 1,
                                                       0.5f, 1, 0.25f, 1});
        // Both triangles run counter-clockwise on screen, GL's default front face; the other way
        // round, culling would remove them.
        FillIndices(mesh, {0, 1, 2, 2, 1, 3});
        ASSERT_EQ(mesh.Upload(), 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // GL's start value for a disabled colour attribute, whatever an earlier draw left.
        glVertexAttrib4f(MeshAttribute::Color, 0.0f, 0.0f, 0.0f, 1.0f);
        mesh.Draw();

        float position[3] = {}, normal[3] = {};
        uint8_t albedo[3] = {};
        read(0, GL_FLOAT, position);
        read(1, GL_FLOAT, normal);
        read(2, GL_UNSIGNED_BYTE, albedo);
        // Half floats near 0.5 are good to about 0.0005; the pixel centre lies 1/256 from the middle.
        EXPECT_NEAR(position[0], 1.0f / kWidth, 0.002f);
        EXPECT_NEAR(position[1], 1.0f / kHeight, 0.002f);
        EXPECT_NEAR(position[2], 0.5f, 0.002f);
        // The inverse transpose of scale 2, 1, 1 turns normal 1, 0, 1 into 0.5, 0, 1, which is
        // about 0.447, 0, 0.894 at unit length. The matrix itself would give 2, 0, 1, or about
        // 0.894, 0, 0.447.
        const glm::vec3 expected = glm::normalize(glm::vec3(0.5f, 0.0f, 1.0f));
        EXPECT_NEAR(normal[0], expected.x, 0.002f);
        EXPECT_NEAR(normal[1], expected.y, 0.002f);
        EXPECT_NEAR(normal[2], expected.z, 0.002f);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(albedo[i], c.albedo[i], 1) << "channel " << i;
    }

    // SetUp resets the framebuffer binding and viewport but not these switches, so they would
    // carry over into later tests on the shared context.
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteTextures(1, &texture);
    glDeleteTextures(3, targets);
    glDeleteRenderbuffers(1, &depth);
    glDeleteFramebuffers(1, &fbo);
}
