/*
 * Load reads the whole file, has ImageTexture make a GL texture from the bytes and hands the name
 * to the caller's object, which then owns it.
 */
#include "Texture.h"

#include <vector>

#include "ImageTexture.h"
#include "Logger.h"
#include "WholeFile.h"

namespace
{
const char* const kTag = "Texture";
}

Texture::Texture() : mId(0)
{
}

Texture::~Texture()
{
    if (mId != 0)
        glDeleteTextures(1, &mId);
}

int Texture::Load(const char* path, Texture* texture)
{
    Logger* logger = Logger::Instance();
    std::vector<char> contents;
    if (ReadWholeFile(path, "texture", kTag, contents) != 0)
        return -1;

    // The buffer holds one byte beyond the image data, so the size passed on leaves it out.
    const GLuint name =
        ImageTexture::CreateFromMemory(reinterpret_cast<const unsigned char*>(contents.data()), contents.size() - 1);
    if (name == 0)
    {
        logger->Log(LogLevel::Error, kTag, "Error while loading texture \"%s\": %s", path, ImageTexture::LastResult());
        return -1;
    }
    texture->mId = name;
    logger->Log(LogLevel::Info, kTag, "\"%s\" successfully loaded; mipmaps generated", path);
    glBindTexture(GL_TEXTURE_2D, name);
    // This filter samples between mipmap levels and applies to the bound texture, hence the bind
    // just before.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    return 0;
}
