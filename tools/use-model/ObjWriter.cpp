#include "ObjWriter.h"

#include <assimp/material.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include <glm/common.hpp>

#include "TexturePath.h"

namespace
{
// A floor of warm grey stone, told apart from a grey model by its tint.
constexpr float kFloorColour[3] = {0.6f, 0.55f, 0.5f};

bool IsTriangle(const aiFace& face)
{
    return face.mNumIndices == 3;
}

unsigned TriangleCount(const aiMesh& mesh)
{
    unsigned n = 0;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f)
        n += IsTriangle(mesh.mFaces[f]) ? 1 : 0;
    return n;
}

std::string MaterialName(const aiScene& scene, unsigned m)
{
    return "m" + std::to_string(m) + "_" + PlainFileName(scene.mMaterials[m]->GetName().C_Str());
}

// The base colour where the material is PBR, else the diffuse colour; white when it has neither.
aiColor4D DiffuseColour(const aiMaterial& material)
{
    aiColor4D colour(1.0f, 1.0f, 1.0f, 1.0f);
    if (material.Get(AI_MATKEY_BASE_COLOR, colour) != aiReturn_SUCCESS)
        material.Get(AI_MATKEY_COLOR_DIFFUSE, colour);
    return colour;
}

void WriteLibrary(std::FILE* out, const aiScene& scene, const std::vector<std::string>& textures, bool floor)
{
    // Nothing but comments may come before the first material: the viewer refuses anything else there.
    std::fprintf(out, "# Written by scripts/use-model.sh\n");
    for (unsigned m = 0; m < scene.mNumMaterials; ++m)
    {
        const aiColor4D colour = DiffuseColour(*scene.mMaterials[m]);
        std::fprintf(out, "\nnewmtl %s\nKd %.6g %.6g %.6g\n", MaterialName(scene, m).c_str(), colour.r, colour.g,
                     colour.b);
        if (!textures[m].empty())
            std::fprintf(out, "map_Kd models/%s\n", textures[m].c_str());
    }
    if (floor)
        std::fprintf(out, "\nnewmtl floor\nKd %.6g %.6g %.6g\n", kFloorColour[0], kFloorColour[1], kFloorColour[2]);
}

struct Counters
{
    unsigned positions = 0;
    unsigned coordinates = 0;
    unsigned normals = 0;
};

void WriteMesh(std::FILE* out, const aiScene& scene, unsigned index, const Placement& placement, Counters& at)
{
    const aiMesh& mesh = *scene.mMeshes[index];
    // Numbered, so that a mesh without a name has one too.
    std::fprintf(out, "\no %u_%s\nusemtl %s\n", index, PlainFileName(mesh.mName.C_Str()).c_str(),
                 MaterialName(scene, mesh.mMaterialIndex).c_str());
    for (unsigned i = 0; i < mesh.mNumVertices; ++i)
    {
        const aiVector3D& p = mesh.mVertices[i];
        std::fprintf(out, "v %.9g %.9g %.9g\n", p.x * placement.scale + placement.offset.x,
                     p.y * placement.scale + placement.offset.y, p.z * placement.scale + placement.offset.z);
    }
    const aiVector3D* uv = mesh.mTextureCoords[0];
    for (unsigned i = 0; uv != nullptr && i < mesh.mNumVertices; ++i)
        std::fprintf(out, "vt %.9g %.9g\n", uv[i].x, uv[i].y);
    const aiVector3D* n = mesh.mNormals;
    for (unsigned i = 0; n != nullptr && i < mesh.mNumVertices; ++i)
        std::fprintf(out, "vn %.9g %.9g %.9g\n", n[i].x, n[i].y, n[i].z);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f)
    {
        const aiFace& face = mesh.mFaces[f];
        if (!IsTriangle(face))
            continue;
        std::fprintf(out, "f");
        for (unsigned k = 0; k < 3; ++k)
        {
            const unsigned i = face.mIndices[k] + 1;
            std::fprintf(out, " %u", at.positions + i);
            if (uv != nullptr || n != nullptr)
                std::fprintf(out, "/");
            if (uv != nullptr)
                std::fprintf(out, "%u", at.coordinates + i);
            if (n != nullptr)
                std::fprintf(out, "/%u", at.normals + i);
        }
        std::fprintf(out, "\n");
    }
    at.positions += mesh.mNumVertices;
    at.coordinates += uv != nullptr ? mesh.mNumVertices : 0;
    at.normals += n != nullptr ? mesh.mNumVertices : 0;
}

void WriteFloor(std::FILE* out, const Bounds& floor, const Counters& at)
{
    const float y = floor.min.y;
    std::fprintf(out, "\no floor\nusemtl floor\n");
    std::fprintf(out, "v %.9g %.9g %.9g\nv %.9g %.9g %.9g\nv %.9g %.9g %.9g\nv %.9g %.9g %.9g\n", floor.min.x, y,
                 floor.min.z, floor.min.x, y, floor.max.z, floor.max.x, y, floor.max.z, floor.max.x, y, floor.min.z);
    std::fprintf(out, "vn 0 1 0\n");
    const unsigned p = at.positions, n = at.normals + 1;
    // Counter-clockwise seen from above, so the face's own normal points up as well.
    std::fprintf(out, "f %u//%u %u//%u %u//%u\nf %u//%u %u//%u %u//%u\n", p + 1, n, p + 2, n, p + 3, n, p + 1, n,
                 p + 3, n, p + 4, n);
}

bool Close(std::FILE* out)
{
    const bool failed = std::ferror(out) != 0;
    return std::fclose(out) == 0 && !failed;
}
}

Bounds TriangleBounds(const aiScene& scene, WrittenModel& counts)
{
    const float big = std::numeric_limits<float>::max();
    Bounds bounds{glm::vec3(big), glm::vec3(-big)};
    for (unsigned i = 0; i < scene.mNumMeshes; ++i)
    {
        const aiMesh& mesh = *scene.mMeshes[i];
        const unsigned triangles = TriangleCount(mesh);
        counts.meshes += triangles > 0 ? 1 : 0;
        counts.triangles += triangles;
        counts.dropped += mesh.mNumFaces - triangles;
        for (unsigned f = 0; f < mesh.mNumFaces; ++f)
        {
            if (!IsTriangle(mesh.mFaces[f]))
                continue;
            for (unsigned k = 0; k < 3; ++k)
            {
                const aiVector3D& p = mesh.mVertices[mesh.mFaces[f].mIndices[k]];
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                {
                    ++counts.broken;
                    continue;
                }
                bounds.min = glm::min(bounds.min, glm::vec3(p.x, p.y, p.z));
                bounds.max = glm::max(bounds.max, glm::vec3(p.x, p.y, p.z));
            }
        }
    }
    return bounds;
}

bool WriteObjModel(const aiScene& scene, const Placement& placement, const Bounds* floor,
                   const std::vector<std::string>& textures, const std::string& folder, const std::string& objName,
                   const std::string& mtlName)
{
    std::FILE* library = std::fopen((folder + "/" + mtlName).c_str(), "w");
    if (library == nullptr)
        return false;
    WriteLibrary(library, scene, textures, floor != nullptr);
    if (!Close(library))
        return false;
    std::FILE* out = std::fopen((folder + "/" + objName).c_str(), "w");
    if (out == nullptr)
        return false;
    std::fprintf(out, "# Written by scripts/use-model.sh\nmtllib %s\n", mtlName.c_str());
    Counters at;
    for (unsigned i = 0; i < scene.mNumMeshes; ++i)
    {
        if (TriangleCount(*scene.mMeshes[i]) > 0)
            WriteMesh(out, scene, i, placement, at);
    }
    if (floor != nullptr)
        WriteFloor(out, *floor, at);
    return Close(out);
}
