#pragma once
#include <glad/gl.h>

#include <cstdint>
#include <string>

class Allocator;

// Vertex attribute locations of a mesh; also the vertex inputs of the scene shaders.
namespace MeshAttribute
{
enum : GLuint
{
    Position = 0,
    Color = 1,
    TexCoord = 2,
    Normal = 3,
    Tangent = 4,
    Bitangent = 5,
    Count,
};
}

// One drawable piece of a model: separate float arrays in zone memory (kept after the upload), one GL buffer per
// attribute behind a vertex array object, and optional 32-bit triangle indices.
class Mesh
{
public:
    static constexpr int kBufferCount = 7;
    static constexpr int kIndexBuffer = 6; // slot of the index buffer in mBuffers

    Mesh();
    virtual ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Draws with whatever program is bound: triangles when indexed, one triangle strip otherwise.
    virtual void Draw();
    // Creates the GL objects from the filled arrays. 0, or -1 after logging.
    int Upload();

    Allocator* mAllocator;
    std::string mName;
    GLuint mVao;
    GLuint mBuffers[kBufferCount];
    uint32_t mVertexCount;
    uint32_t mIndexCount;
    float* mPositions;  // 3 per vertex
    float* mColors;     // 4 per vertex, or null
    float* mTexCoords;  // 2 per vertex, or null
    float* mNormals;    // 3 per vertex, or null
    float* mTangents;   // 3 per vertex, or null
    float* mBitangents; // 3 per vertex, or null
    uint32_t* mIndices; // mIndexCount, or null
};

// A zone array (ZoneArray.h) of count default meshes; null when the allocator has no room. Destroy it with
// DestroyZoneArray.
Mesh* CreateMeshArray(Allocator* allocator, uint64_t count);
