#include "Mesh.h"

#include "Allocator.h"
#include "Logger.h"
#include "ZoneArray.h"

namespace
{
const char* const kTag = "Mesh";

// Binds a new buffer at the attribute's own location and points the attribute at it.
void UploadAttribute(GLuint* buffer, GLuint location, GLint components, uint32_t vertexCount, const float* data)
{
    glGenBuffers(1, buffer);
    glBindBuffer(GL_ARRAY_BUFFER, *buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount) * components * sizeof(float), data,
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, 0, nullptr);
}
}

Mesh::Mesh()
    : mAllocator(nullptr), mVao(0), mBuffers{}, mVertexCount(0), mIndexCount(0), mPositions(nullptr),
      mColors(nullptr), mTexCoords(nullptr), mNormals(nullptr), mTangents(nullptr), mBitangents(nullptr),
      mIndices(nullptr)
{
}

Mesh::~Mesh()
{
    if (mVao != 0)
    {
        glDeleteBuffers(kBufferCount, mBuffers);
        glDeleteVertexArrays(1, &mVao);
    }
    void* arrays[] = {mPositions, mColors, mTexCoords, mNormals, mTangents, mBitangents, mIndices};
    for (void* array : arrays)
        if (array != nullptr)
            mAllocator->Free(array);
}

int Mesh::Upload()
{
    // A repeated call keeps the object it made the first time instead of losing its name.
    if (mVao == 0)
        glGenVertexArrays(1, &mVao);
    glBindVertexArray(mVao);
    for (GLuint name : mBuffers)
    {
        if (glIsBuffer(name))
        {
            Logger::Instance()->Log(LogLevel::Error, kTag, "VBO name \"%d\" is an existing buffer",
                                    static_cast<int>(name));
            glBindVertexArray(0);
            return -1;
        }
    }

    struct Attribute
    {
        GLuint location;
        GLint components;
        const float* data;
    };
    const Attribute attributes[] = {
        {MeshAttribute::Position, 3, mPositions}, {MeshAttribute::Color, 4, mColors},
        {MeshAttribute::TexCoord, 2, mTexCoords}, {MeshAttribute::Normal, 3, mNormals},
        {MeshAttribute::Tangent, 3, mTangents},   {MeshAttribute::Bitangent, 3, mBitangents},
    };
    for (const Attribute& attribute : attributes)
        if (attribute.data != nullptr)
            UploadAttribute(&mBuffers[attribute.location], attribute.location, attribute.components, mVertexCount,
                            attribute.data);

    if (mIndices != nullptr)
    {
        // Bound while the vertex array object is, so the object records it.
        glGenBuffers(1, &mBuffers[kIndexBuffer]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mBuffers[kIndexBuffer]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mIndexCount) * sizeof(uint32_t), mIndices,
                     GL_STATIC_DRAW);
    }
    glBindVertexArray(0);
    return 0;
}

void Mesh::Draw()
{
    if (mVao == 0)
        return;
    glBindVertexArray(mVao);
    // Without colours the scene shader would read GL's generic (0, 0, 0, 1) and turn the albedo black; white
    // leaves the diffuse texture as it is.
    if (mBuffers[MeshAttribute::Color] == 0)
        glVertexAttrib4f(MeshAttribute::Color, 1.0f, 1.0f, 1.0f, 1.0f);
    if (mBuffers[kIndexBuffer] != 0)
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mIndexCount), GL_UNSIGNED_INT, nullptr);
    else
        glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(mVertexCount));
}

Mesh* CreateMeshArray(Allocator* allocator, uint64_t count)
{
    return CreateZoneArray<Mesh>(allocator, count);
}
