#include "CaselessIOSystem.h"

#include "TexturePath.h"

CaselessIOSystem::CaselessIOSystem(const std::string& modelFolder) : mModelFolder(modelFolder)
{
}

bool CaselessIOSystem::Exists(const char* file) const
{
    return DefaultIOSystem::Exists(Resolve(file).c_str());
}

Assimp::IOStream* CaselessIOSystem::Open(const char* file, const char* mode)
{
    return DefaultIOSystem::Open(Resolve(file).c_str(), mode);
}

std::string CaselessIOSystem::Resolve(const char* file) const
{
    if (DefaultIOSystem::Exists(file))
        return file;
    const std::string found = ResolveTexturePath(mModelFolder, file);
    return found.empty() ? std::string(file) : found;
}
