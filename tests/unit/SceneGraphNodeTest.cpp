/*
 * Checks scene nodes that hold their children by value: their defaults, how world matrices and
 * scales pass down the tree, copying and drawing. Since children live in vectors, copying a node
 * or growing a vector puts nodes at new addresses, and the tests check that parent pointers
 * follow. World matrices are computed by Update, so the tests set local matrices first and then
 * call it on the root. Meshes and textures are only pointed to, and a mesh that counts draws makes
 * a GL context unnecessary.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <memory>

#include "Mesh.h"
#include "SceneGraphNode.h"
#include "Texture.h"

namespace
{
// A mesh that counts its draws instead of reaching GL.
class CountingMesh : public Mesh
{
public:
    void Draw() override { ++mDraws; }
    int mDraws = 0;
};

glm::mat4 Translation(float x, float y, float z)
{
    return glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z));
}

// A root with two children; the first child has one grandchild.
struct Tree
{
    Tree()
    {
        // This one node is copied into the vector twice, so the two children are separate nodes
        // that share a mesh and a texture.
        SceneGraphNode child(&mesh, &texture);
        child.mParent = &root;
        root.mChildren.push_back(child);
        root.mChildren.push_back(child);
        SceneGraphNode grandchild(&mesh, nullptr);
        // The address is taken only once both children are in place, since the second push_back
        // may have moved the first child.
        grandchild.mParent = &root.mChildren[0];
        root.mChildren[0].mChildren.push_back(grandchild);
    }
    // The mesh and texture are declared before root, so they are destroyed after the nodes that
    // point to them.
    CountingMesh mesh;
    Texture texture;
    SceneGraphNode root;
};
}

TEST(SceneGraphNode, StartsEmptyWithThirtyTwoSlotsAndOnlyTheDiffuseOneSet)
{
    CountingMesh mesh;
    Texture texture;
    const SceneGraphNode empty, bare(&mesh, nullptr), textured(&mesh, &texture);
    for (const SceneGraphNode* node : {&empty, &bare, &textured})
    {
        EXPECT_EQ(node->mParent, nullptr);
        ASSERT_EQ(node->mTextures.size(), 32u);
        // Starts at 1 because slot 0 differs between the three nodes and is checked after the
        // loop.
        for (size_t slot = 1; slot < node->mTextures.size(); ++slot)
            EXPECT_EQ(node->mTextures[slot], nullptr) << "slot " << slot;
        EXPECT_EQ(node->mScale, glm::vec3(1.0f));
        EXPECT_EQ(node->mWorld, glm::mat4(1.0f));
        EXPECT_EQ(node->mLocal, glm::mat4(1.0f));
        EXPECT_TRUE(node->mChildren.empty());
    }
    EXPECT_EQ(empty.mMesh, nullptr);
    EXPECT_EQ(empty.mTextures[0], nullptr);
    EXPECT_EQ(bare.mMesh, &mesh);
    EXPECT_EQ(bare.mTextures[0], nullptr);
    EXPECT_EQ(textured.mTextures[0], &texture);
}

TEST(SceneGraphNode, UpdateComposesParentWorldWithLocalTopDown)
{
    Tree tree;
    SceneGraphNode& child = tree.root.mChildren[0];
    SceneGraphNode& grandchild = child.mChildren[0];
    tree.root.Update();
    EXPECT_EQ(tree.root.mWorld, glm::mat4(1.0f));

    // The rotation makes the order of multiplication matter; with translations alone, parent times
    // local and local times parent would be equal.
    const glm::mat4 rootLocal = glm::rotate(Translation(1, 2, 3), 0.5f, glm::vec3(0, 1, 0));
    tree.root.mLocal = rootLocal;
    child.mLocal = glm::scale(Translation(0, 0, 5), glm::vec3(2.0f));
    grandchild.mLocal = Translation(4, 0, 0);
    tree.root.Update();
    EXPECT_EQ(tree.root.mWorld, rootLocal);
    EXPECT_EQ(child.mWorld, rootLocal * child.mLocal);
    // The product groups from the left, as parent world times local does at each level. The
    // comparison is exact, so another grouping could fail by a rounding difference.
    EXPECT_EQ(grandchild.mWorld, rootLocal * child.mLocal * grandchild.mLocal);
    EXPECT_EQ(tree.root.mChildren[1].mWorld, rootLocal);

    // Nothing follows a changed local matrix until the next Update.
    const glm::mat4 before = child.mWorld;
    child.mLocal = Translation(9, 9, 9);
    EXPECT_EQ(child.mWorld, before);
}

TEST(SceneGraphNode, SetScaleReachesTheSubtreeOnlyAndLeavesMatrices)
{
    Tree tree;
    // Gives the nodes a world matrix other than the identity, so the check below can tell that
    // SetScale left it alone.
    tree.root.mLocal = Translation(1, 0, 0);
    tree.root.Update();
    // Three different components, so a swapped axis or a single value used for all of them would
    // show.
    const glm::vec3 scale(0.075f, 0.5f, 2.0f);
    tree.root.mChildren[0].SetScale(scale);
    EXPECT_EQ(tree.root.mScale, glm::vec3(1.0f));
    EXPECT_EQ(tree.root.mChildren[1].mScale, glm::vec3(1.0f));
    EXPECT_EQ(tree.root.mChildren[0].mScale, scale);
    EXPECT_EQ(tree.root.mChildren[0].mChildren[0].mScale, scale);
    EXPECT_EQ(tree.root.mChildren[0].mWorld, Translation(1, 0, 0));

    tree.root.SetScale(scale);
    EXPECT_EQ(tree.root.mScale, scale);
    EXPECT_EQ(tree.root.mChildren[1].mScale, scale);
}

TEST(SceneGraphNode, CopyIsAnIndependentSubtreeSharingMeshAndTextures)
{
    Tree tree;
    tree.root.mLocal = Translation(0, 3, 0);
    // Held by pointer so that the copy can be destroyed by itself, before the original is checked
    // again.
    auto copy = std::make_unique<SceneGraphNode>(tree.root);
    ASSERT_EQ(copy->mChildren.size(), 2u);
    ASSERT_EQ(copy->mChildren[0].mChildren.size(), 1u);
    EXPECT_EQ(copy->mLocal, tree.root.mLocal);
    EXPECT_EQ(copy->mChildren[0].mMesh, &tree.mesh);
    EXPECT_EQ(copy->mChildren[0].mTextures[0], &tree.texture);
    // The copied children hang from the copy, each level from its own new parent.
    EXPECT_EQ(copy->mChildren[0].mParent, copy.get());
    EXPECT_EQ(copy->mChildren[1].mParent, copy.get());
    EXPECT_EQ(copy->mChildren[0].mChildren[0].mParent, &copy->mChildren[0]);

    copy->mChildren[0].mLocal = Translation(7, 0, 0);
    copy->Update();
    // The two translations add up to (7, 3, 0), the root's part having been copied from the
    // original.
    EXPECT_EQ(copy->mChildren[0].mWorld, Translation(0, 3, 0) * Translation(7, 0, 0));
    // From here on the original must work without the copy; a child shared between them would now
    // be gone or carry the copy's matrix.
    copy.reset();

    tree.root.Update();
    EXPECT_EQ(tree.root.mChildren[0].mLocal, glm::mat4(1.0f));
    EXPECT_EQ(tree.root.mChildren[0].mWorld, Translation(0, 3, 0));
    EXPECT_EQ(tree.root.mChildren[0].mChildren[0].mParent, &tree.root.mChildren[0]);
}

TEST(SceneGraphNode, ParentPointersSurviveAGrowingChildVector)
{
    Tree tree;
    SceneGraphNode extra;
    extra.mParent = &tree.root;
    // Growing from 2 to 18 children makes the vector reallocate, which moves the first child and
    // with it the parent of the grandchild.
    for (int i = 0; i < 16; ++i)
        tree.root.mChildren.push_back(extra);
    // Taken after the growth, since a reference from before it would dangle.
    const SceneGraphNode& moved = tree.root.mChildren[0];
    EXPECT_EQ(moved.mParent, &tree.root);
    EXPECT_EQ(moved.mChildren[0].mParent, &moved);

    tree.root.mLocal = Translation(0, 0, 1);
    tree.root.mChildren[0].mLocal = Translation(0, 2, 0);
    tree.root.Update();
    // The grandchild's own local matrix is still the identity, so its world is its parent's, a
    // translation by (0, 2, 1).
    EXPECT_EQ(moved.mChildren[0].mWorld, Translation(0, 0, 1) * Translation(0, 2, 0));
}

TEST(SceneGraphNode, DrawDrawsOnlyTheNodesOwnMesh)
{
    Tree tree;
    // The root has no mesh, so this call also covers a null one, while the children's mesh must
    // stay undrawn.
    tree.root.Draw();
    EXPECT_EQ(tree.mesh.mDraws, 0);
    tree.root.mChildren[0].Draw();
    // The grandchild uses the same mesh, so a Draw that went down the tree would count 2.
    EXPECT_EQ(tree.mesh.mDraws, 1);
}
