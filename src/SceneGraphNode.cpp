/*
 * World matrices flow down the tree through the parent pointers, so those must be right before
 * Update runs.
 */
#include "SceneGraphNode.h"

#include "Mesh.h"

SceneGraphNode::SceneGraphNode()
    : mParent(nullptr), mMesh(nullptr), mTextures(kTextureSlots, nullptr), mScale(1.0f), mWorld(1.0f), mLocal(1.0f)
{
}

SceneGraphNode::SceneGraphNode(Mesh* mesh, Texture* diffuse) : SceneGraphNode()
{
    mMesh = mesh;
    mTextures[0] = diffuse;
}

// Copying mChildren runs this constructor for each child, so deeper levels are already relinked
// and the loop fixes just the direct children. The copy itself keeps the source's parent.
SceneGraphNode::SceneGraphNode(const SceneGraphNode& source)
    : mParent(source.mParent), mMesh(source.mMesh), mTextures(source.mTextures), mScale(source.mScale),
      mWorld(source.mWorld), mLocal(source.mLocal), mChildren(source.mChildren)
{
    // The copies must not point back into the source tree, which may go away first.
    for (SceneGraphNode& child : mChildren)
        child.mParent = this;
}

SceneGraphNode::~SceneGraphNode() = default;

void SceneGraphNode::Update()
{
    // The parent's mWorld must be current: Update on an inner node does not refresh its ancestors.
    mWorld = mParent != nullptr ? mParent->mWorld * mLocal : mLocal;
    for (SceneGraphNode& child : mChildren)
        child.Update();
}

void SceneGraphNode::Draw()
{
    if (mMesh != nullptr)
        mMesh->Draw();
}

void SceneGraphNode::SetScale(const glm::vec3& scale)
{
    mScale = scale;
    for (SceneGraphNode& child : mChildren)
        child.SetScale(scale);
}
