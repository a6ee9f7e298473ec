#pragma once
#include <glm/glm.hpp>

#include <cstddef>
#include <vector>

class Mesh;
class Texture;

// A node of the transform tree: a mesh and its textures (neither owned), a scale, the local matrix relative to
// the parent and the world matrix derived from it, and the children by value.
class SceneGraphNode
{
public:
    static constexpr size_t kTextureSlots = 32; // slot 0 is the diffuse texture

    SceneGraphNode();
    SceneGraphNode(Mesh* mesh, Texture* diffuse);
    // Duplicates the whole subtree; the copied children point at their new parent.
    SceneGraphNode(const SceneGraphNode& source);
    SceneGraphNode& operator=(const SceneGraphNode&) = delete;
    virtual ~SceneGraphNode();

    // world = parent world x local, then the children, top-down.
    virtual void Update();
    // Draws this node's own mesh, if any; no textures, no uniforms, no children.
    virtual void Draw();
    // Gives the node and its whole subtree the same scale; matrices are not touched.
    void SetScale(const glm::vec3& scale);

    SceneGraphNode* mParent;
    Mesh* mMesh;
    std::vector<Texture*> mTextures;
    glm::vec3 mScale;
    glm::mat4 mWorld;
    glm::mat4 mLocal;
    std::vector<SceneGraphNode> mChildren;
};
