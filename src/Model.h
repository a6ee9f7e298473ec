#pragma once
// Loads "models/sponza.obj" into zone arrays of meshes and textures and one scene node per mesh under the root.

class Allocator;
class Mesh;
class SceneGraphNode;
class Texture;

// 0 on success, -1 after logging the cause. *meshes and *textures are overwritten (never freed) once their arrays
// exist; everything handed out stays with the caller, also on failure.
int LoadModel(Allocator* allocator, SceneGraphNode* root, Mesh** meshes, Texture** textures);
