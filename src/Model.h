#pragma once
// Loads "models/sponza.obj" into zone arrays of meshes and textures and one scene node per mesh under the root.

// What the importer is asked for: the tangent space, shared vertices, triangles and smooth normals
// (aiProcess_CalcTangentSpace | aiProcess_JoinIdenticalVertices | aiProcess_Triangulate | aiProcess_GenSmoothNormals).
constexpr unsigned kModelImportFlags = 0x4B;

class Allocator;
class Mesh;
class SceneGraphNode;
class Texture;

// 0 on success, -1 after logging the cause. *meshes and *textures are overwritten (never freed) once their arrays
// exist; everything handed out stays with the caller, also on failure.
int LoadModel(Allocator* allocator, SceneGraphNode* root, Mesh** meshes, Texture** textures);
