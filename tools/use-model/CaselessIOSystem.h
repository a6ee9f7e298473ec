#pragma once
// The importer's file access for a downloaded model: a file that the model names (a material library, a binary
// buffer) is found as a texture is, with backslashes as separators and in another case when the exact name is
// missing. Only files within the model's folder are opened, whatever path the model names.

#include <assimp/DefaultIOSystem.h>

#include <string>

class CaselessIOSystem : public Assimp::DefaultIOSystem
{
public:
    explicit CaselessIOSystem(const std::string& modelFolder);
    bool Exists(const char* file) const override;
    Assimp::IOStream* Open(const char* file, const char* mode) override;

private:
    std::string mModelFolder;
};
