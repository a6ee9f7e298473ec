// ombrelux_use_model [--scene | --as-is] [--z-up] MODEL FOLDER
// Reads any model assimp reads and writes it into FOLDER as the viewer's model: sponza.obj, sponza.mtl and every
// texture, placed in view (with --z-up, a model whose up is +z turned upright first). A line a step on standard
// output; on failure one line on standard error and exit 1.
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "CaselessIOSystem.h"
#include "Model.h"
#include "ModelPlacement.h"
#include "ModelTextures.h"
#include "ObjWriter.h"

namespace fs = std::filesystem;

namespace
{
// What the viewer asks of the importer, so that the written model is what it would load; then the node
// transforms baked into the vertices (an OBJ has no node tree) and v counted from the top, as the viewer samples
// its textures (the first row uploaded is the top one, and assimp holds v counted from the bottom for every format,
// glTF's top-down v included, which it turns round on import).
constexpr unsigned kImportFlags = kModelImportFlags | aiProcess_PreTransformVertices | aiProcess_FlipUVs;

// The files of the viewer's model, and the note that scripts/use-model.sh adds beside them.
const char* const kModelFile = "sponza.obj";
const char* const kLibraryFile = "sponza.mtl";
const char* const kSourceNote = "SOURCE.txt";

int Fail(const std::string& message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "use-model: %s\n", message.c_str());
    return 1;
}

const char* ModeName(PlacementMode mode)
{
    switch (mode)
    {
    case PlacementMode::Object:
        return "placed as an object";
    case PlacementMode::Scene:
        return "placed as a walk-in scene";
    case PlacementMode::AsIs:
        break;
    }
    return "kept as it is";
}

void ReportPlacement(PlacementMode mode, const Placement& placement, const Bounds& placed)
{
    const Bounds world{placed.min * kSceneScale, placed.max * kSceneScale};
    const glm::vec3 size = world.max - world.min;
    std::printf("use-model: %s: scale %.6g, %.3g x %.3g x %.3g in the world, from (%.3g, %.3g, %.3g) to "
                "(%.3g, %.3g, %.3g); the eye is at (0, %g, 0) looking along +x\n",
                ModeName(mode), placement.scale, size.x, size.y, size.z, world.min.x, world.min.y, world.min.z,
                world.max.x, world.max.y, world.max.z, kEyeHeight);
}

// One line for the meshes, one for the materials.
void ReportMeshes(const std::string& model, const aiScene& scene, const WrittenModel& counts)
{
    std::printf("use-model: read %s\nuse-model: %u meshes, %u triangles", model.c_str(), counts.meshes,
                counts.triangles);
    if (counts.dropped > 0)
        std::printf(" (%u point and line faces left out: the viewer draws triangles only)", counts.dropped);
    std::printf("\nuse-model: %u materials\n", scene.mNumMaterials);
}

// Places the model by mode and writes it; 0, or 1 after the failure's line.
int PlaceAndWrite(const aiScene& scene, const Bounds& bounds, PlacementMode mode,
                  const std::vector<std::string>& textures, const std::string& folder, const WrittenModel& counts)
{
    const Placement placement = PlaceModel(bounds, mode);
    const Bounds placed = PlacedBounds(bounds, placement);
    ReportPlacement(mode, placement, placed);
    const bool object = mode == PlacementMode::Object;
    const Bounds floor = FloorUnder(placed);
    if (object)
        std::printf("use-model: on a floor %g world units across, %g below the eye\n",
                    (floor.max.x - floor.min.x) * kSceneScale, kEyeHeight - floor.min.y * kSceneScale);
    if (!WriteObjModel(scene, placement, object ? &floor : nullptr, textures, folder, kModelFile, kLibraryFile))
        return Fail("cannot write the model into " + folder);
    std::printf("use-model: written %s (%u meshes, %u triangles) and %s (%u materials)\n", kModelFile,
                counts.meshes, counts.triangles, kLibraryFile, scene.mNumMaterials + (object ? 1 : 0));
    return 0;
}

int UseModel(const std::string& model, const std::string& folder, PlacementMode mode, bool zUp)
{
    std::error_code error;
    if (!fs::exists(model, error))
        return Fail(model + " does not exist");
    if (!fs::is_regular_file(model, error))
        return Fail(model + " is not a file");
    // Read where the file really is, so that what it names is looked for beside it and nowhere else.
    const fs::path real = fs::canonical(model, error);
    if (error)
        return Fail("cannot open " + model + ": " + error.message());
    const std::string modelFolder = real.parent_path().string();
    Assimp::Importer importer;
    importer.SetIOHandler(new CaselessIOSystem(modelFolder)); // the importer's from here on
    if (zUp)
    {
        // Turned about x as the vertices are baked, normals with them: the source's +z becomes the viewer's +y.
        importer.SetPropertyBool(AI_CONFIG_PP_PTV_ADD_ROOT_TRANSFORMATION, true);
        importer.SetPropertyMatrix(AI_CONFIG_PP_PTV_ROOT_TRANSFORMATION,
                                   aiMatrix4x4(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1));
    }
    const aiScene* scene = importer.ReadFile(real.string(), kImportFlags);
    if (scene == nullptr)
        return Fail("assimp cannot read " + model + ": " + importer.GetErrorString());
    WrittenModel counts;
    const Bounds bounds = TriangleBounds(*scene, counts);
    if (scene->mNumMeshes == 0)
        return Fail(model + " holds no meshes");
    if (counts.triangles == 0)
        return Fail(model + " has no triangles to show, only points and lines");
    if (counts.broken > 0)
        return Fail(model + " has " + std::to_string(counts.broken) + " triangle corners at infinity or not a number");
    // Nothing is said before this point: a model that cannot be used gets the one line of its failure.
    ReportMeshes(model, *scene, counts);
    TextureCounts textures;
    std::vector<std::string> names;
    if (!BringTextures(*scene, modelFolder, folder, {kModelFile, kLibraryFile, kSourceNote}, names, textures))
        return Fail("cannot write the textures into " + folder);
    std::printf("use-model: textures: %d found beside the model, %d embedded written out, %d converted to PNG, "
                "%d missing\n",
                textures.found, textures.embedded, textures.converted, textures.missing);
    return PlaceAndWrite(*scene, bounds, mode, names, folder, counts);
}
}

int main(int argc, char** argv)
{
    PlacementMode mode = PlacementMode::Object;
    bool zUp = false;
    int at = 1;
    for (; at < argc && argv[at][0] == '-' && argc - at > 2; ++at)
    {
        if (std::strcmp(argv[at], "--scene") == 0)
            mode = PlacementMode::Scene;
        else if (std::strcmp(argv[at], "--as-is") == 0)
            mode = PlacementMode::AsIs;
        else if (std::strcmp(argv[at], "--z-up") == 0)
            zUp = true;
        else
            break;
    }
    if (argc - at != 2)
        return Fail("usage: ombrelux_use_model [--scene | --as-is] [--z-up] MODEL FOLDER");
    // An absolute output folder: the paths given to ImageMagick then never start as an option or a coder does.
    return UseModel(argv[at], fs::absolute(argv[at + 1]).string(), mode, zUp);
}
