#pragma once
// Brings the diffuse texture of every material into the output folder, in a format the viewer reads.

#include <string>
#include <vector>

struct aiScene;

struct TextureCounts
{
    int found = 0;     // external files found and copied
    int embedded = 0;  // embedded textures written out
    int converted = 0; // of those, turned into PNG
    int missing = 0;   // not found, or not readable even by ImageMagick
};

// For material m, names[m] becomes the file name in outputFolder that its map_Kd names, or empty when the
// material has no diffuse texture. A texture that is missing keeps the name it would have had, so the viewer
// names it when it logs the miss. Prints a line for each texture converted or missing. false when a file could
// not be written into outputFolder. No texture is given a name in reserved, case ignored.
bool BringTextures(const aiScene& scene, const std::string& modelFolder, const std::string& outputFolder,
                   const std::vector<std::string>& reserved, std::vector<std::string>& names, TextureCounts& counts);
