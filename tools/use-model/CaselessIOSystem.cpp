#include "CaselessIOSystem.h"

#include "TexturePath.h"

CaselessIOSystem::CaselessIOSystem(const std::string& modelFolder) : mModelFolder(modelFolder)
{
}

bool CaselessIOSystem::Exists(const char* file) const
{
    return !ResolveTexturePath(mModelFolder, file).empty();
}

Assimp::IOStream* CaselessIOSystem::Open(const char* file, const char* mode)
{
    const std::string found = ResolveTexturePath(mModelFolder, file);
    return found.empty() ? nullptr : DefaultIOSystem::Open(found.c_str(), mode);
}
