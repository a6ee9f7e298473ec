#include "Model.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "Allocator.h"
#include "Logger.h"
#include "Mesh.h"
#include "SDLIOSystem.h"
#include "SceneGraphNode.h"
#include "Texture.h"
#include "ZoneArray.h"

namespace
{
constexpr const char* kTag = "Mesh";
constexpr const char* kModelPath = "models/sponza.obj";
static_assert(kModelImportFlags == (aiProcess_CalcTangentSpace | aiProcess_JoinIdenticalVertices |
                                    aiProcess_Triangulate | aiProcess_GenSmoothNormals),
              "import flags");

// One attribute or index block of a mesh: count elements of width values each.
template <typename T>
T* AllocateElements(Allocator* allocator, uint32_t count, size_t width)
{
    // 1000 positions take 1000 * 3 * 4 = 12000 bytes. The block belongs to the mesh, whose
    // destructor frees it.
    return static_cast<T*>(allocator->Allocate(static_cast<size_t>(count) * width * sizeof(T), kZoneArrayTag));
}

// Logs which array of count elements could not be had.
bool Allocated(bool allocated, uint32_t count, const char* what)
{
    // Hands the test's result back, so a caller can log and branch in one condition.
    if (!allocated)
        Logger::Instance()->Log(LogLevel::Error, kTag, "Couldn't allocate memory for %d %s", static_cast<int>(count),
                                what);
    return allocated;
}

// Packs the vectors without padding, as Upload declares them to GL: vertex 2 fills floats 6 to 8.
void CopyVectors(const aiVector3D* source, uint32_t count, float* target)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        target[3 * i] = source[i].x;
        target[3 * i + 1] = source[i].y;
        target[3 * i + 2] = source[i].z;
    }
}

// Materials may store Windows paths; a backslash is a separator there, so it is one here.
void LoadDiffuseTexture(const aiMaterial* material, Texture* texture)
{
    aiString stored;
    // Looks up the material's first diffuse texture; the null arguments are details not asked for.
    // Without one, the texture stays as the array created it.
    if (aiGetMaterialTexture(material, aiTextureType_DIFFUSE, 0, &stored, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr) != aiReturn_SUCCESS)
        return;
    std::string path = stored.C_Str();
    std::replace(path.begin(), path.end(), '\\', '/');
    Texture::Load(path.c_str(), texture);
}

// Like the other copy steps, relies on mAllocator being set by FillMesh.
int CopyPositions(const aiMesh* source, Mesh* mesh)
{
    const uint32_t n = source->mNumVertices;
    mesh->mPositions = AllocateElements<float>(mesh->mAllocator, n, 3);
    if (!Allocated(mesh->mPositions != nullptr, n, "positions"))
        return -1;
    CopyVectors(source->mVertices, n, mesh->mPositions);
    return 0;
}

// The material's diffuse colour, when it has one, stands in for the mesh's own vertex colours.
int CopyColors(const aiMesh* source, const aiMaterial* material, Mesh* mesh)
{
    aiColor4D diffuse(0.0f, 0.0f, 0.0f, 0.0f);
    const bool found = aiGetMaterialColor(material, "$clr.diffuse", 0, 0, &diffuse) == aiReturn_SUCCESS;
    const uint32_t n = source->mNumVertices;
    // Leaving mColors null is a valid result: Mesh::Draw then supplies white.
    if (!found && (source->mColors[0] == nullptr || n == 0))
        return 0;
    mesh->mColors = AllocateElements<float>(mesh->mAllocator, n, 4);
    if (!Allocated(mesh->mColors != nullptr, n, "colors"))
        return -1;
    for (uint32_t i = 0; i < n; ++i)
    {
        // A material colour is repeated for every vertex, since the attribute is read per vertex.
        const aiColor4D& color = found ? diffuse : source->mColors[0][i];
        float* target = mesh->mColors + 4 * i;
        target[0] = color.r;
        target[1] = color.g;
        target[2] = color.b;
        target[3] = color.a;
    }
    return 0;
}

int CopyTexCoords(const aiMesh* source, Mesh* mesh)
{
    const uint32_t n = source->mNumVertices;
    if (source->mTextureCoords[0] == nullptr || n == 0)
        return 0;
    mesh->mTexCoords = AllocateElements<float>(mesh->mAllocator, n, 2);
    if (!Allocated(mesh->mTexCoords != nullptr, n, "texture coordinates"))
        return -1;
    for (uint32_t i = 0; i < n; ++i)
    {
        // The importer stores three components per coordinate; the mesh keeps the first two of
        // channel 0.
        mesh->mTexCoords[2 * i] = source->mTextureCoords[0][i].x;
        mesh->mTexCoords[2 * i + 1] = source->mTextureCoords[0][i].y;
    }
    return 0;
}

int CopyNormals(const aiMesh* source, Mesh* mesh)
{
    const uint32_t n = source->mNumVertices;
    if (source->mNormals == nullptr || n == 0)
        return 0;
    mesh->mNormals = AllocateElements<float>(mesh->mAllocator, n, 3);
    if (!Allocated(mesh->mNormals != nullptr, n, "normals"))
        return -1;
    CopyVectors(source->mNormals, n, mesh->mNormals);
    return 0;
}

int CopyTangentSpace(const aiMesh* source, Mesh* mesh)
{
    const uint32_t n = source->mNumVertices;
    // The two arrays are copied as a pair or not at all. The importer computes them from normals
    // and texture coordinates, so a mesh without texture coordinates can arrive here with neither.
    if (source->mTangents == nullptr || source->mBitangents == nullptr || n == 0)
        return 0;
    mesh->mTangents = AllocateElements<float>(mesh->mAllocator, n, 3);
    mesh->mBitangents = AllocateElements<float>(mesh->mAllocator, n, 3);
    // If just one block was refused, the other is already stored in the mesh and is freed with it.
    if (!Allocated(mesh->mTangents != nullptr && mesh->mBitangents != nullptr, n, "tangents/bitangents"))
        return -1;
    CopyVectors(source->mTangents, n, mesh->mTangents);
    CopyVectors(source->mBitangents, n, mesh->mBitangents);
    return 0;
}

// Only triangles reach GL: the importer leaves point and line faces as they are, and the mesh format has no room
// for them, so they are left out. The importer has already checked every index against the vertices.
bool IsTriangle(const aiFace& face)
{
    return face.mNumIndices == 3;
}

// Every mesh gets its triangles as indices, possibly none: drawn without indices, a mesh that has no faces (a
// point cloud) would become a triangle strip through its points, a surface the model does not have.
int CopyIndices(const aiMesh* source, Mesh* mesh)
{
    const aiFace* const begin = source->mFaces;
    const aiFace* const end = begin + source->mNumFaces; // mFaces is null only when there are none
    // Counted beforehand so that the block has the exact size: faces of 3, 2 and 3 indices give
    // two triangles and 6 indices.
    mesh->mIndexCount = 3 * static_cast<uint32_t>(std::count_if(begin, end, IsTriangle));
    mesh->mIndices = AllocateElements<uint32_t>(mesh->mAllocator, mesh->mIndexCount, 1);
    // A null block is a failure even for 0 indices, because Upload creates the index buffer only
    // when mIndices is set, and Draw picks a triangle strip without one.
    if (!Allocated(mesh->mIndices != nullptr, mesh->mIndexCount, "indices"))
        return -1;
    uint32_t* target = mesh->mIndices;
    for (const aiFace* face = begin; face != end; ++face)
    {
        // target moves on only with a copied triangle, so skipped faces leave no gaps.
        if (IsTriangle(*face))
            target = std::copy(face->mIndices, face->mIndices + 3, target);
    }
    return 0;
}

int FillMesh(Allocator* allocator, const aiMesh* source, const aiMaterial* material, Mesh* mesh)
{
    // Set before any copy step, since the steps allocate from it and the mesh destructor frees
    // through it.
    mesh->mAllocator = allocator;
    mesh->mName = source->mName.C_Str();
    mesh->mVertexCount = source->mNumVertices;
    // Stops at the first step that fails. Blocks copied until then stay in the mesh, and nothing
    // is uploaded.
    if (CopyPositions(source, mesh) != 0 || CopyColors(source, material, mesh) != 0 ||
        CopyTexCoords(source, mesh) != 0 || CopyNormals(source, mesh) != 0 || CopyTangentSpace(source, mesh) != 0 ||
        CopyIndices(source, mesh) != 0)
        return -1;
    return mesh->Upload();
}

void AddNode(SceneGraphNode* root, Mesh* mesh, Texture* diffuse)
{
    SceneGraphNode node(mesh, diffuse);
    // Set before push_back so that the node enters mChildren with its parent. The root must stay
    // at this address while its children point to it.
    node.mParent = root;
    root->mChildren.push_back(node);
}
}

int LoadModel(Allocator* allocator, SceneGraphNode* root, Mesh** meshes, Texture** textures)
{
    Assimp::Importer importer;
    SDLIOSystem* files = new SDLIOSystem(); // the importer's from here on; it lives as long as the importer
    importer.SetIOHandler(files);
    const aiScene* scene = importer.ReadFile(kModelPath, kModelImportFlags);
    if (scene == nullptr)
    {
        // The short read of a refused library is only how the import was stopped; the refusal says why.
        const char* reason = files->Refusal().empty() ? importer.GetErrorString() : files->Refusal().c_str();
        Logger::Instance()->Log(LogLevel::Error, kTag, "Error while loading \"%s\": %s ", kModelPath, reason);
        return -1;
    }
    Logger::Instance()->Log(LogLevel::Info, kTag, "%s loaded: contains %d meshes", kModelPath,
                            static_cast<int>(scene->mNumMeshes));

    *meshes = CreateMeshArray(allocator, scene->mNumMeshes);
    if (*meshes == nullptr)
        return -1;
    *textures = CreateZoneArray<Texture>(allocator, scene->mNumMaterials);
    if (*textures == nullptr)
        return -1;
    for (unsigned m = 0; m < scene->mNumMaterials; ++m)
        LoadDiffuseTexture(scene->mMaterials[m], *textures + m);

    for (unsigned i = 0; i < scene->mNumMeshes; ++i)
    {
        const aiMesh* source = scene->mMeshes[i];
        Mesh* mesh = *meshes + i;
        if (FillMesh(allocator, source, scene->mMaterials[source->mMaterialIndex], mesh) != 0)
            return -1;
        AddNode(root, mesh, *textures + source->mMaterialIndex);
    }
    return 0;
}
