#pragma once
// Writes an imported scene as the viewer's model: an OBJ and its material library.

#include <string>
#include <vector>

#include "ModelPlacement.h"

struct aiScene;

struct WrittenModel
{
    unsigned meshes = 0;    // meshes with at least one triangle
    unsigned triangles = 0; // triangles written
    unsigned dropped = 0;   // point and line faces left out: the viewer draws triangles only
    unsigned broken = 0;    // triangle corners at infinity or not a number
};

// What the model's triangles span, in source units; counts its meshes and triangles.
Bounds TriangleBounds(const aiScene& scene, WrittenModel& counts);

// Writes folder/objName, naming the library mtlName beside it (material m with the texture textures[m] under
// "models/"), every position placed, texture coordinates as the scene holds them. With a floor, a square of
// its own grey material is added at floor's height. false when a file could not be written.
bool WriteObjModel(const aiScene& scene, const Placement& placement, const Bounds* floor,
                   const std::vector<std::string>& textures, const std::string& folder, const std::string& objName,
                   const std::string& mtlName);
