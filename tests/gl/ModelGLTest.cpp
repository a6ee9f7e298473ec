#include "GLFixture.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "Mesh.h"
#include "Model.h"
#include "SceneGraphNode.h"
#include "Shader.h"
#include "Texture.h"
#include "ZoneAllocator.h"
#include "ZoneArray.h"

namespace fs = std::filesystem;

namespace
{
const std::string kFixtures = OMBRELUX_FIXTURE_DIR "/models/";
const std::string kObjModels = "/usr/share/assimp/models/OBJ/";
const std::string kInvalidModels = "/usr/share/assimp/models/invalid/";
const std::string kSponza = OMBRELUX_SOURCE_DIR "/models/sponza.obj";
constexpr size_t kHeap = size_t(256) << 20;
const std::string kImportError = "[E]  [Mesh] Error while loading \"models/sponza.obj\": ";

// Links a file into the working directory under a relative path, making the folders on the way.
void Stage(const std::string& source, const fs::path& path)
{
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    fs::create_symlink(source, path);
}

bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> ErrorLines(const std::vector<std::string>& lines)
{
    std::vector<std::string> errors;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(errors),
                 [](const std::string& line) { return line.rfind("[E]", 0) == 0; });
    return errors;
}

void ExpectIndicesInRange(const Mesh& mesh)
{
    for (uint32_t k = 0; k < mesh.mIndexCount; ++k)
        ASSERT_LT(mesh.mIndices[k], mesh.mVertexCount) << "index " << k << " of " << mesh.mName;
}

// Picture statistics over a read-back frame with a black background.
struct PictureStats
{
    double covered;        // share of pixels that are not the background
    size_t distinctColors;
};

PictureStats Measure(const std::vector<Rgba>& pixels)
{
    size_t covered = 0;
    std::set<int> colors;
    for (const Rgba& p : pixels)
    {
        if (p.r != 0 || p.g != 0 || p.b != 0)
            ++covered;
        colors.insert(p.r << 16 | p.g << 8 | p.b);
    }
    return {static_cast<double>(covered) / pixels.size(), colors.size()};
}

class ModelGLTest : public GLTest
{
protected:
    ModelGLTest() : mCwd(mDir.Path()) {}

    void SetUp() override
    {
        GLTest::SetUp();
        UseZone(kHeap);
        mRoot.mChildren.emplace_back(); // a child from before the load, which must stay first
    }

    void TearDown() override
    {
        Release();
        GLTest::TearDown();
    }

    void UseZone(size_t heap)
    {
        mZone = std::make_unique<ZoneAllocator>(heap);
        ASSERT_EQ(mZone->Init(), 0);
    }

    // The model goes where the program looks for it; its material library sits beside it.
    static void StageModel(const std::string& model, const std::vector<std::string>& besides = {})
    {
        Stage(model, "models/sponza.obj");
        for (const std::string& file : besides)
            Stage(fs::path(model).parent_path() / file, fs::path("models") / file);
    }

    // Texture paths are relative to the working directory, where the spider's ".\name.jpg" points.
    static void StageSpider()
    {
        StageModel(kObjModels + "spider.obj", {"spider.mtl"});
        for (const char* image :
             {"wal67ar_small.jpg", "wal69ar_small.jpg", "SpiderTex.jpg", "drkwood2.jpg", "engineflare1.jpg"})
            Stage(kObjModels + image, image);
    }

    int Load()
    {
        test::LogCapture capture;
        const int result = LoadModel(mZone.get(), &mRoot, &mMeshes, &mTextures);
        mLog = capture.Lines();
        return result;
    }

    // As the application does at shutdown.
    void Release()
    {
        DestroyZoneArray(mZone.get(), mMeshes);
        DestroyZoneArray(mZone.get(), mTextures);
        mMeshes = nullptr;
        mTextures = nullptr;
    }

    const SceneGraphNode& Node(size_t mesh) const { return mRoot.mChildren.at(1 + mesh); }

    // Draws every mesh node of the root under its diffuse texture, white where it has none as in the renderer,
    // and reads the frame back.
    std::vector<Rgba> DrawRoot(const glm::mat4& view, const glm::mat4& projection)
    {
        const uint8_t white[4] = {255, 255, 255, 255};
        GLuint whiteTexture = 0;
        glGenTextures(1, &whiteTexture);
        glBindTexture(GL_TEXTURE_2D, whiteTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        Shader shader;
        EXPECT_EQ(shader.Load((kFixtures + "textured.vert").c_str(), (kFixtures + "textured.frag").c_str()), 0);
        glUseProgram(shader.mProgram);
        glUniformMatrix4fv(shader.mUniforms[ShaderUniform::ViewMatrix], 1, GL_FALSE, glm::value_ptr(view));
        glUniformMatrix4fv(shader.mUniforms[ShaderUniform::ProjMatrix], 1, GL_FALSE, glm::value_ptr(projection));
        glUniform1i(shader.mUniforms[ShaderUniform::TexDiffuse], 0);
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_DEPTH_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        mRoot.Update();
        for (const SceneGraphNode& node : mRoot.mChildren)
        {
            if (node.mMesh == nullptr)
                continue;
            const glm::mat4 model = node.mWorld * glm::scale(glm::mat4(1.0f), node.mScale);
            glUniformMatrix4fv(shader.mUniforms[ShaderUniform::ModelMatrix], 1, GL_FALSE, glm::value_ptr(model));
            const Texture* diffuse = node.mTextures[0];
            glBindTexture(GL_TEXTURE_2D, diffuse != nullptr && diffuse->mId != 0 ? diffuse->mId : whiteTexture);
            node.mMesh->Draw();
        }
        const std::vector<Rgba> pixels = ReadPixels(0, 0, kWidth, kHeight);
        glDisable(GL_DEPTH_TEST);
        glBindVertexArray(0);
        glUseProgram(0);
        shader.Release();
        glDeleteTextures(1, &whiteTexture);
        return pixels;
    }

    // Looks at the middle of every loaded mesh from in front, far enough back to see all of it.
    std::vector<Rgba> DrawFramed()
    {
        glm::vec3 low(1e30f), high(-1e30f);
        for (uint64_t i = 0; i < ZoneArrayCount(mMeshes); ++i)
        {
            for (uint32_t v = 0; v < mMeshes[i].mVertexCount; ++v)
            {
                const glm::vec3 p = glm::make_vec3(mMeshes[i].mPositions + 3 * v);
                low = glm::min(low, p);
                high = glm::max(high, p);
            }
        }
        const glm::vec3 centre = (low + high) * 0.5f;
        const float radius = std::max(glm::length(high - low) * 0.5f, 1e-3f);
        const glm::mat4 view = glm::lookAt(centre + glm::vec3(0.0f, 0.0f, 2.5f * radius), centre, {0, 1, 0});
        return DrawRoot(view, glm::perspective(glm::radians(45.0f), 1.0f, 0.1f * radius, 10.0f * radius));
    }

    test::TempDir mDir;
    test::ScopedWorkingDir mCwd;
    std::unique_ptr<ZoneAllocator> mZone;
    SceneGraphNode mRoot;
    Mesh* mMeshes = nullptr;
    Texture* mTextures = nullptr;
    std::vector<std::string> mLog;
};

TEST_F(ModelGLTest, SpiderGivesOneMeshAndNodePerSceneMeshAndOneTexturePerMaterial)
{
    StageSpider();
    ASSERT_EQ(Load(), 0);

    EXPECT_TRUE(Contains(mLog, "[I]  [Mesh] models/sponza.obj loaded: contains 19 meshes"));
    EXPECT_EQ(ErrorLines(mLog), std::vector<std::string>());
    ASSERT_EQ(ZoneArrayCount(mMeshes), 19u);
    ASSERT_EQ(ZoneArrayCount(mTextures), 6u);
    ASSERT_EQ(mRoot.mChildren.size(), 1u + 19u);
    EXPECT_EQ(mRoot.mChildren[0].mMesh, nullptr);
    for (size_t i = 0; i < 19; ++i)
    {
        EXPECT_EQ(Node(i).mMesh, mMeshes + i);
        EXPECT_EQ(Node(i).mParent, &mRoot);
        EXPECT_GE(Node(i).mTextures[0], mTextures);
        EXPECT_LT(Node(i).mTextures[0], mTextures + 6);
        EXPECT_NE(mMeshes[i].mVao, 0u);
        ExpectIndicesInRange(mMeshes[i]);
    }
    // The first group, "HLeib01", uses the third material of spider.mtl, after the importer's default one.
    EXPECT_EQ(mMeshes[0].mName, "HLeib01");
    EXPECT_EQ(Node(0).mTextures[0], mTextures + 3);
    // Its Windows paths (".\SpiderTex.jpg") are found; only the default material has no texture.
    EXPECT_TRUE(Contains(mLog, "[I]  [Texture] \"./SpiderTex.jpg\" successfully loaded; mipmaps generated"));
    EXPECT_EQ(mTextures[0].mId, 0u);
    for (size_t m = 1; m < 6; ++m)
        EXPECT_NE(mTextures[m].mId, 0u) << "material " << m;
}

TEST_F(ModelGLTest, SpiderDrawsTextured)
{
    StageSpider();
    ASSERT_EQ(Load(), 0);
    const PictureStats stats = Measure(DrawFramed());
    // Framed, the spider covers about 8 % of the view (thin legs, wide gaps); 2 % leaves room for rasterisation.
    EXPECT_GT(stats.covered, 0.02);
    // Unlit, an untextured mesh is one flat white; its five JPEGs give thousands of colours (2739 when written).
    EXPECT_GT(stats.distinctColors, 256u);
}

TEST_F(ModelGLTest, ZoneHoldsEveryListedBlockUntilBothArraysAreDestroyed)
{
    StageSpider();
    ASSERT_EQ(Load(), 0);
    // The two arrays, then per mesh positions, colours, texture coordinates, normals, tangents, bitangents
    // and indices: every spider mesh has all seven.
    EXPECT_EQ(mZone->GetAllocCount(), 2u + 19u * 7u);
    Release();
    EXPECT_EQ(mZone->GetAllocCount(), 0u);
}

TEST_F(ModelGLTest, ModelWithoutMaterialLibraryLoadsWithoutTexture)
{
    StageModel(kObjModels + "WusonOBJ.obj");
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(ErrorLines(mLog), std::vector<std::string>());
    ASSERT_EQ(ZoneArrayCount(mMeshes), 1u);
    ASSERT_EQ(ZoneArrayCount(mTextures), 1u);
    EXPECT_EQ(mTextures[0].mId, 0u);
    // Slot 0 points into the array even though that texture has no name; the renderer draws it white.
    EXPECT_EQ(Node(0).mTextures[0], mTextures);
    const Mesh& mesh = mMeshes[0];
    EXPECT_NE(mesh.mTexCoords, nullptr);
    EXPECT_NE(mesh.mNormals, nullptr);
    EXPECT_NE(mesh.mTangents, nullptr);
    EXPECT_NE(mesh.mBitangents, nullptr);
    EXPECT_EQ(mesh.mIndexCount, 3u * 3732u);
    ExpectIndicesInRange(mesh);
}

// Names a parameterised case after its name field; PrintTo below gives ctest the same name instead of a byte dump.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

struct PolygonCase
{
    const char* name;
    const char* model;
    std::vector<std::string> besides;
    uint32_t triangles;
};

void PrintTo(const PolygonCase& c, std::ostream* out)
{
    *out << c.name;
}

class ModelPolygonTest : public ModelGLTest, public ::testing::WithParamInterface<PolygonCase>
{
};

// Quads and a 66-sided concave face come back as triangles, all indices within the mesh.
TEST_P(ModelPolygonTest, FacesArriveTriangulated)
{
    StageModel(kObjModels + GetParam().model, GetParam().besides);
    ASSERT_EQ(Load(), 0);
    ASSERT_EQ(ZoneArrayCount(mMeshes), 1u);
    EXPECT_EQ(mMeshes[0].mIndexCount, 3 * GetParam().triangles);
    ExpectIndicesInRange(mMeshes[0]);
    EXPECT_EQ(mMeshes[0].mTexCoords, nullptr); // neither model has texture coordinates
}

INSTANTIATE_TEST_SUITE_P(Models, ModelPolygonTest,
                         ::testing::Values(PolygonCase{"quads", "box.obj", {}, 6 * 2},
                                           PolygonCase{"polygon66", "concave_polygon.obj", {"concave_polygon.mtl"},
                                                       66 - 2}),
                         CaseName<PolygonCase>);

TEST_F(ModelGLTest, MissingMaterialLibraryIsTheImportersMatter)
{
    StageModel(kObjModels + "cube_mtllib_after_g.obj"); // names cube_mtllib_after_g.mat, which is nowhere
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(ErrorLines(mLog), std::vector<std::string>());
    ASSERT_EQ(ZoneArrayCount(mMeshes), 1u);
    EXPECT_EQ(mMeshes[0].mIndexCount, 36u);
    EXPECT_EQ(mRoot.mChildren.size(), 2u);
}

// A directory where the library should be is no library: the importer goes on as without one.
TEST_F(ModelGLTest, DirectoryNamedAsMaterialLibraryIsAMissingLibrary)
{
    StageModel(kFixtures + "vertex_colors.obj");
    Stage(kFixtures, "models/vertex_colors.mtl");
    Stage(kFixtures, "models/sponza.mtl"); // the importer's fallback name
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(ErrorLines(mLog), std::vector<std::string>());
    ASSERT_EQ(ZoneArrayCount(mMeshes), 1u);
}

struct ImportFailureCase
{
    const char* name;
    std::string model; // empty: no model file at all
    std::string reason;
    std::string library = {}; // staged as models/sponza.mtl when not empty
};

void PrintTo(const ImportFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class ModelImportFailureTest : public ModelGLTest, public ::testing::WithParamInterface<ImportFailureCase>
{
};

TEST_P(ModelImportFailureTest, LogsTheImportersReasonAndHandsNothingOut)
{
    if (!GetParam().model.empty())
        StageModel(GetParam().model);
    if (!GetParam().library.empty())
        Stage(GetParam().library, "models/sponza.mtl");
    const int descriptors = test::OpenDescriptorCount();
    EXPECT_EQ(Load(), -1);
    EXPECT_EQ(test::OpenDescriptorCount(), descriptors); // also where the importer leaves a stream open
    EXPECT_EQ(mLog, std::vector<std::string>{kImportError + GetParam().reason + " "});
    EXPECT_EQ(mMeshes, nullptr);
    EXPECT_EQ(mTextures, nullptr);
    EXPECT_EQ(mRoot.mChildren.size(), 1u);
    EXPECT_EQ(mZone->GetAllocCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Models, ModelImportFailureTest,
    ::testing::Values(ImportFailureCase{"malformed", kInvalidModels + "malformed.obj", "OBJ: Invalid face index."},
                      ImportFailureCase{"empty", kInvalidModels + "empty.obj", "OBJ-file is too small."},
                      ImportFailureCase{"missing", "", "Unable to open file \"models/sponza.obj\"."},
                      ImportFailureCase{"directory", kFixtures, "Unable to open file \"models/sponza.obj\"."},
                      ImportFailureCase{"short_library", kFixtures + "short_library.obj", "File is too small",
                                        kFixtures + "short_library.mtl"},
                      // The importer would write through a null material: the library is refused instead.
                      ImportFailureCase{"texture_before_newmtl", kFixtures + "texture_before_newmtl.obj",
                                        "material library \"models/sponza.mtl\", line 1: \"map_Kd\" comes before "
                                        "any newmtl",
                                        kFixtures + "texture_before_newmtl.mtl"}),
    CaseName<ImportFailureCase>);

TEST_F(ModelGLTest, TwoMeshesOfOneMaterialShareOneTexture)
{
    StageModel(kFixtures + "shared_material.obj", {"shared_material.mtl"});
    Stage(kFixtures + "checker.ppm", "textures/checker.ppm"); // named "textures\checker.ppm" in the library
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(ErrorLines(mLog), std::vector<std::string>());
    EXPECT_TRUE(Contains(mLog, "[I]  [Texture] \"textures/checker.ppm\" successfully loaded; mipmaps generated"));
    ASSERT_EQ(ZoneArrayCount(mMeshes), 2u);
    ASSERT_NE(Node(0).mTextures[0], nullptr);
    EXPECT_EQ(Node(0).mTextures[0], Node(1).mTextures[0]);
    EXPECT_NE(Node(0).mTextures[0]->mId, 0u);
}

TEST_F(ModelGLTest, SceneWithoutMeshesGivesAnEmptyMeshArrayAndNoNode)
{
    StageModel(kFixtures + "no_meshes.obj");
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(ErrorLines(mLog), std::vector<std::string>());
    EXPECT_TRUE(Contains(mLog, "[I]  [Mesh] models/sponza.obj loaded: contains 0 meshes"));
    ASSERT_NE(mMeshes, nullptr);
    EXPECT_EQ(ZoneArrayCount(mMeshes), 0u);
    ASSERT_NE(mTextures, nullptr);
    ASSERT_EQ(ZoneArrayCount(mTextures), 1u); // the importer's default material, which has no texture
    EXPECT_EQ(mTextures[0].mId, 0u);
    EXPECT_EQ(mRoot.mChildren.size(), 1u);
    EXPECT_EQ(mZone->GetAllocCount(), 2u); // the two arrays and nothing else
}

TEST_F(ModelGLTest, TextureCoordinatesAreChannelZeroUnflipped)
{
    StageModel(kFixtures + "shared_material.obj", {"shared_material.mtl"});
    ASSERT_EQ(Load(), 0);
    for (uint64_t i = 0; i < ZoneArrayCount(mMeshes); ++i)
    {
        const Mesh& mesh = mMeshes[i];
        ASSERT_NE(mesh.mTexCoords, nullptr);
        // The fixture maps the unit square at x, y onto u = 0.25 + x / 4, v = 0.75 + y / 4.
        for (uint32_t v = 0; v < mesh.mVertexCount; ++v)
        {
            EXPECT_FLOAT_EQ(mesh.mTexCoords[2 * v], 0.25f + 0.25f * mesh.mPositions[3 * v]);
            EXPECT_FLOAT_EQ(mesh.mTexCoords[2 * v + 1], 0.75f + 0.25f * mesh.mPositions[3 * v + 1]);
        }
    }
}

TEST_F(ModelGLTest, MaterialColourOverridesTheMeshsOwnColours)
{
    StageModel(kFixtures + "vertex_colors.obj", {"vertex_colors.mtl"});
    ASSERT_EQ(Load(), 0);
    ASSERT_EQ(ZoneArrayCount(mMeshes), 1u);
    const Mesh& mesh = mMeshes[0];
    ASSERT_EQ(mesh.mVertexCount, 3u);
    ASSERT_NE(mesh.mColors, nullptr);
    for (uint32_t v = 0; v < mesh.mVertexCount; ++v)
    {
        const std::vector<float> color(mesh.mColors + 4 * v, mesh.mColors + 4 * v + 4);
        EXPECT_EQ(color, (std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f})) << "vertex " << v;
    }
    EXPECT_EQ(mesh.mTexCoords, nullptr);
}

struct AllocationFailureCase
{
    const char* name;
    std::string model; // empty: one triangle named 1000 times, so three vertices and 3000 indices
    size_t heap;       // room for both arrays, not for the block that fails
    std::string error;
};

void PrintTo(const AllocationFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class ModelAllocationFailureTest : public ModelGLTest, public ::testing::WithParamInterface<AllocationFailureCase>
{
};

std::string RepeatedTriangle()
{
    std::string model = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int f = 0; f < 1000; ++f)
        model += "f 1 2 3\n";
    return model;
}

TEST_P(ModelAllocationFailureTest, NamesTheArrayAndKeepsBothArraysForTheCaller)
{
    if (GetParam().model.empty())
        mDir.Write("models/sponza.obj", RepeatedTriangle());
    else
        StageModel(GetParam().model);
    UseZone(GetParam().heap);
    EXPECT_EQ(Load(), -1);
    EXPECT_TRUE(Contains(mLog, "[E]  [Mesh] " + GetParam().error));
    ASSERT_NE(mMeshes, nullptr);
    ASSERT_NE(mTextures, nullptr);
    EXPECT_EQ(mRoot.mChildren.size(), 1u); // no node for the mesh that failed
    EXPECT_EQ(mMeshes[0].mAllocator, mZone.get());
    EXPECT_EQ(mMeshes[0].mIndices, nullptr);
    EXPECT_EQ(mMeshes[0].mVao, 0u); // never uploaded
    Release();
    EXPECT_EQ(mZone->GetAllocCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Models, ModelAllocationFailureTest,
    ::testing::Values(AllocationFailureCase{"indices", "", 4096, "Couldn't allocate memory for 3000 indices"},
                      AllocationFailureCase{"positions", kObjModels + "WusonOBJ.obj", 16384,
                                            "Couldn't allocate memory for 6311 positions"}),
    CaseName<AllocationFailureCase>);

struct PrimitiveCase
{
    const char* name;
    std::string model;
    uint32_t triangles;
};

void PrintTo(const PrimitiveCase& c, std::ostream* out)
{
    *out << c.name;
}

class ModelPrimitiveTest : public ModelGLTest, public ::testing::WithParamInterface<PrimitiveCase>
{
};

// Point and line faces are left out of the index array; only the triangles remain, and only they are drawn. A mesh
// without any faces gets an empty index array, so it is not drawn as a strip through its points either.
TEST_P(ModelPrimitiveTest, OnlyTrianglesReachTheIndexArray)
{
    StageModel(GetParam().model);
    ASSERT_EQ(Load(), 0);
    ASSERT_EQ(ZoneArrayCount(mMeshes), 1u);
    const Mesh& mesh = mMeshes[0];
    ASSERT_NE(mesh.mIndices, nullptr);
    EXPECT_EQ(mesh.mIndexCount, 3 * GetParam().triangles);
    ExpectIndicesInRange(mesh);

    const double covered = Measure(DrawFramed()).covered;
    if (GetParam().triangles == 0)
        EXPECT_EQ(covered, 0.0); // exact: not one pixel, where a strip through the points would cover some
    else
        EXPECT_GT(covered, 0.05); // the framed cube takes about a quarter of the view
}

INSTANTIATE_TEST_SUITE_P(Models, ModelPrimitiveTest,
                         ::testing::Values(PrimitiveCase{"mixed", kObjModels + "testmixed.obj", 12},
                                           PrimitiveCase{"points", kObjModels + "testpoints.obj", 0},
                                           PrimitiveCase{"lines", kObjModels + "testline.obj", 0},
                                           PrimitiveCase{"noFaces", kFixtures + "vertices_only.obj", 0}),
                         CaseName<PrimitiveCase>);

TEST_F(ModelGLTest, SponzaLoadsWholeAndDrawsTextured)
{
    if (!fs::exists(kSponza))
        GTEST_SKIP() << "the prepared Sponza atrium is not at " << kSponza;
    // Its library names its textures as "models/...", relative to where the program runs.
    Stage(fs::path(kSponza).parent_path(), "models");
    ASSERT_EQ(Load(), 0);
    // Every texture load either succeeds with its Info line or logs an Error: none may fail.
    EXPECT_EQ(ErrorLines(mLog), std::vector<std::string>());
    const Texture* const texturesBegin = mTextures;
    const Texture* const texturesEnd = texturesBegin + ZoneArrayCount(mTextures);
    const auto named = std::count_if(texturesBegin, texturesEnd, [](const Texture& t) { return t.mId != 0; });
    const auto loaded = std::count_if(mLog.begin(), mLog.end(), [](const std::string& line) {
        return line.find("successfully loaded; mipmaps generated") != std::string::npos;
    });
    EXPECT_GT(named, 0);
    EXPECT_EQ(named, loaded);
    const uint64_t count = ZoneArrayCount(mMeshes);
    ASSERT_GT(count, 0u);
    EXPECT_EQ(mRoot.mChildren.size(), 1u + count);
    for (uint64_t i = 0; i < count; ++i)
    {
        EXPECT_NE(mMeshes[i].mBuffers[MeshAttribute::Position], 0u) << mMeshes[i].mName;
        ExpectIndicesInRange(mMeshes[i]);
    }

    // The application's start: scale 0.075, eye 10 units up, looking level along +x down the atrium.
    mRoot.SetScale(glm::vec3(0.075f));
    const glm::vec3 eye(0.0f, 10.0f, 0.0f);
    const glm::mat4 view = glm::lookAt(eye, eye + glm::vec3(1.0f, 0.0f, 0.0f), {0, 1, 0});
    const PictureStats stats =
        Measure(DrawRoot(view, glm::perspective(glm::radians(45.0f), 1.0f, 1.0f, 500.0f)));
    // Inside the atrium the floor, columns and far wall fill the view; half keeps clear of the open roof.
    EXPECT_GT(stats.covered, 0.5);
    // Unlit, untextured geometry is one flat white; its pale stone textures give thousands of colours (7449 when
    // written).
    EXPECT_GT(stats.distinctColors, 1000u);
}
}
