// Model loading through the project's file layer. The input is split at lines "@@sponza.mtl@@" and
// "@@texture@@" into up to three files, written where the viewer reads them in a working directory of the
// target's own: models/sponza.obj, models/sponza.mtl and models/texture (for a material's "map_Kd
// models/texture"). Whatever the files hold, the load ends, every zone block it handed out comes back, and no
// file stays open.

#include <glad/gl.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>

#include "FuzzCheck.h"
#include "Mesh.h"
#include "Model.h"
#include "OffscreenGL.h"
#include "SceneGraphNode.h"
#include "Texture.h"
#include "ZoneAllocator.h"
#include "ZoneArray.h"

namespace fs = std::filesystem;

namespace
{
const char* const kFiles[] = {"models/sponza.obj", "models/sponza.mtl", "models/texture"};
const char* const kSeparators[] = {"\n@@sponza.mtl@@\n", "\n@@texture@@\n"};

ZoneAllocator* gZone = nullptr;
fs::path gWorkDir;
fs::path gStartDir;

void RemoveWorkDir()
{
    std::error_code ignored;
    fs::remove_all(gWorkDir, ignored);
}

size_t OpenDescriptors()
{
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// The part of the input for each file; a file with no part is removed, so that none is left from an earlier
// input.
void WriteFiles(const std::string& input)
{
    size_t start = 0;
    for (size_t i = 0; i < 3; ++i)
    {
        if (start == std::string::npos)
        {
            fs::remove(kFiles[i]);
            continue;
        }
        const size_t end = i < 2 ? input.find(kSeparators[i], start) : std::string::npos;
        std::ofstream(kFiles[i], std::ios::binary | std::ios::trunc)
            << input.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? end : end + strlen(kSeparators[i]);
    }
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (CreateOffscreenGL(64, 64).context == nullptr)
    {
        fprintf(stderr, "no OpenGL context: %s\n", SDL_GetError());
        abort();
    }
    char pattern[] = "/tmp/ombrelux-model-fuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern) != nullptr);
    gWorkDir = pattern;
    atexit(RemoveWorkDir);
    fs::create_directories(gWorkDir / "models");
    gStartDir = fs::current_path();
    gZone = new ZoneAllocator(size_t(64) << 20);
    FUZZ_CHECK(gZone->Init() == 0);
    return 0;
}

// Only the load runs in the work folder: libFuzzer reads and writes its own files relative to where it started.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fs::current_path(gWorkDir);
    WriteFiles(std::string(reinterpret_cast<const char*>(data), size));
    const size_t descriptors = OpenDescriptors();
    SceneGraphNode root;
    Mesh* meshes = nullptr;
    Texture* textures = nullptr;
    LoadModel(gZone, &root, &meshes, &textures);
    root.mChildren.clear();
    DestroyZoneArray(gZone, meshes);
    DestroyZoneArray(gZone, textures);
    FUZZ_CHECK(gZone->GetAllocCount() == 0);
    FUZZ_CHECK(OpenDescriptors() == descriptors);
    fs::current_path(gStartDir);
    return 0;
}
