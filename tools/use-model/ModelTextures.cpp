#include "ModelTextures.h"

#include <assimp/material.h>
#include <assimp/scene.h>
#include <assimp/texture.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "TexturePath.h"
#include "image/ImageDecoder.h"

namespace fs = std::filesystem;

namespace
{
// The largest side the viewer's GL (llvmpipe) takes; a texture is read by the viewer's own decoders to know
// whether it can be kept as it is.
constexpr int kMaxTextureSide = 16384;

struct TextureSource
{
    std::vector<unsigned char> bytes; // the encoded file, or raw BGRA texels when width > 0
    int width = 0;
    int height = 0;
    std::string name; // the file name it goes under
    std::string from; // what to call it in messages
};

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool ReadFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithExtension(const std::string& name, const std::string& extension)
{
    const size_t dot = name.find_last_of('.');
    return (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + extension;
}

// A name no other texture of this model has taken, case ignored (the output may go to a caseless file system).
std::string UniqueName(const std::string& wanted, std::set<std::string>& taken)
{
    std::string name = wanted.empty() ? "texture" : wanted;
    for (int n = 2; taken.count(Lower(name)) != 0; ++n)
    {
        const size_t dot = wanted.find_last_of('.');
        const std::string stem = dot == std::string::npos ? wanted : wanted.substr(0, dot);
        const std::string extension = dot == std::string::npos ? "" : wanted.substr(dot);
        name = stem + "-" + std::to_string(n) + extension;
    }
    taken.insert(Lower(name));
    return name;
}

void EmbeddedSource(const aiTexture& texture, unsigned index, TextureSource& source)
{
    // The hint fills its array when it is as long as it may be: no terminating zero then.
    const std::string hint(texture.achFormatHint, strnlen(texture.achFormatHint, HINTMAXTEXTURELEN));
    const std::string stored = BaseName(texture.mFilename.C_Str());
    const std::string name = stored.empty() ? "embedded-" + std::to_string(index) : stored;
    // An extension, by which a picture the viewer does not read is named to ImageMagick.
    const bool named = name.find('.') != std::string::npos;
    source.name = PlainFileName(named || hint.empty() ? name : name + "." + hint);
    source.from = "embedded texture " + std::to_string(index);
    if (texture.mHeight == 0)
    {
        // Compressed: mWidth is the size of the file in bytes.
        const unsigned char* data = reinterpret_cast<const unsigned char*>(texture.pcData);
        source.bytes.assign(data, data + texture.mWidth);
        return;
    }
    source.width = static_cast<int>(texture.mWidth);
    source.height = static_cast<int>(texture.mHeight);
    const unsigned char* texels = reinterpret_cast<const unsigned char*>(texture.pcData);
    source.bytes.assign(texels, texels + 4ull * texture.mWidth * texture.mHeight);
}

bool Readable(const std::vector<unsigned char>& bytes, std::string& reason)
{
    DecodedImage image;
    return DecodeImage(bytes.data(), bytes.size(), kMaxTextureSide, image, reason) == 0;
}

// ImageMagick's convert, without a shell in between; its own messages are not the user's concern here.
bool Convert(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "convert");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        std::freopen("/dev/null", "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ImageMagick's coder for a picture of this file name: raster formats only, named by the extension. Detecting
// the format from the content would let a model's "texture" be a vector drawing or script (SVG, MVG, MSL, TEXT)
// that reads or writes other files. Empty when the extension names none of them.
std::string RasterCoder(const std::string& name)
{
    static const std::map<std::string, std::string> kCoders = {
        {"avif", "avif"}, {"bmp", "bmp"},   {"dds", "dds"}, {"exr", "exr"},   {"gif", "gif"}, {"hdr", "hdr"},
        {"heic", "heic"}, {"icb", "icb"},   {"ico", "ico"}, {"j2k", "j2k"},   {"jp2", "jp2"}, {"jpe", "jpeg"},
        {"jpeg", "jpeg"}, {"jpg", "jpeg"},  {"pam", "pam"}, {"pbm", "pbm"},   {"pcx", "pcx"}, {"pgm", "pgm"},
        {"png", "png"},   {"pnm", "pnm"},   {"ppm", "ppm"}, {"psd", "psd"},   {"ras", "sun"}, {"rgb", "sgi"},
        {"sgi", "sgi"},   {"sun", "sun"},   {"tga", "tga"}, {"tif", "tiff"},  {"tiff", "tiff"}, {"vda", "vda"},
        {"vst", "vst"},   {"webp", "webp"}, {"xpm", "xpm"}};
    const size_t dot = name.find_last_of('.');
    const auto coder = dot == std::string::npos ? kCoders.end() : kCoders.find(Lower(name.substr(dot + 1)));
    return coder == kCoders.end() ? std::string() : coder->second;
}

// Converts the texture to the PNG file output, through an input file of ours in folder. ImageMagick is told the
// input's layout, never left to guess it (folder is absolute: no path here starts as an option or a coder).
bool ConvertToPng(const TextureSource& source, const std::string& coder, const std::string& folder,
                  const std::string& output, bool& written)
{
    const std::string input = folder + "/.convert-input";
    std::vector<std::string> arguments;
    if (source.width > 0)
        arguments = {"-size", std::to_string(source.width) + "x" + std::to_string(source.height), "-depth", "8"};
    arguments.push_back(coder + ":" + input);
    arguments.push_back("png:" + output);
    const bool stored = WriteFile(input, source.bytes);
    written = written && stored;
    const bool done = stored && Convert(arguments);
    std::error_code error;
    fs::remove(input, error);
    return done;
}

// Writes the texture into folder; the file name it went under, or empty when it could not be made readable.
// written turns false when a file could not be written at all.
std::string WriteTexture(TextureSource& source, const std::string& folder, std::set<std::string>& taken,
                         TextureCounts& counts, bool& written)
{
    std::string reason = "raw texels";
    if (source.width == 0 && Readable(source.bytes, reason))
    {
        const std::string name = UniqueName(source.name, taken);
        written = written && WriteFile(folder + "/" + name, source.bytes);
        return name;
    }
    const std::string coder = source.width > 0 ? "bgra" : RasterCoder(source.name);
    const std::string name = UniqueName(WithExtension(source.name, ".png"), taken);
    const bool done = !coder.empty() && ConvertToPng(source, coder, folder, folder + "/" + name, written);
    if (!done)
    {
        std::printf("use-model: warning: %s (%s) cannot be read by the viewer, nor converted by ImageMagick%s\n",
                    source.from.c_str(), reason.c_str(),
                    coder.empty() ? " (it is given raster formats only, named by their extension)" : "");
        taken.erase(Lower(name));
        return std::string();
    }
    std::printf("use-model: %s converted to PNG with ImageMagick (the viewer does not read it: %s)\n",
                source.from.c_str(), reason.c_str());
    ++counts.converted;
    return name;
}

// The path of material m's diffuse texture as the model stores it (the base colour's where the material is PBR),
// or empty when it has none.
std::string DiffuseTexturePath(const aiScene& scene, unsigned m)
{
    aiString path;
    const aiMaterial* material = scene.mMaterials[m];
    if (material->GetTexture(aiTextureType_DIFFUSE, 0, &path) == aiReturn_SUCCESS ||
        material->GetTexture(aiTextureType_BASE_COLOR, 0, &path) == aiReturn_SUCCESS)
        return path.C_Str();
    return std::string();
}

// Reads the file that the stored path names, found beside the model; false, with a warning, when there is none.
bool ExternalSource(const std::string& modelFolder, const std::string& stored, TextureSource& source)
{
    bool outside = false;
    const std::string found = ResolveTexturePath(modelFolder, stored, &outside);
    // Named as the file is, when there is one.
    source.name = PlainFileName(BaseName(found.empty() ? stored : found));
    source.from = found.empty() ? stored : found;
    if (!found.empty() && ReadFile(found, source.bytes))
        return true;
    const char* const why = outside ? "lies outside the model's folder, and is not read (copy it beside the model)"
                                    : "not found beside the model";
    std::printf("use-model: warning: texture %s %s; its meshes will be white\n", stored.c_str(), why);
    return false;
}

// The file name in outputFolder that the texture stored in a material goes under.
std::string BringTexture(const aiScene& scene, const std::string& stored, const std::string& modelFolder,
                         const std::string& outputFolder, std::set<std::string>& taken, TextureCounts& counts,
                         bool& written)
{
    TextureSource source;
    std::string name;
    const aiTexture* embedded = scene.GetEmbeddedTexture(stored.c_str());
    if (embedded != nullptr)
    {
        aiTexture** const begin = scene.mTextures;
        const auto index = std::find(begin, begin + scene.mNumTextures, embedded) - begin;
        EmbeddedSource(*embedded, static_cast<unsigned>(index), source);
        name = WriteTexture(source, outputFolder, taken, counts, written);
        counts.embedded += name.empty() ? 0 : 1;
    }
    else if (ExternalSource(modelFolder, stored, source))
    {
        name = WriteTexture(source, outputFolder, taken, counts, written);
        counts.found += name.empty() ? 0 : 1;
    }
    if (!name.empty())
        return name;
    ++counts.missing;
    return UniqueName(source.name, taken);
}
}

bool BringTextures(const aiScene& scene, const std::string& modelFolder, const std::string& outputFolder,
                   const std::vector<std::string>& reserved, std::vector<std::string>& names, TextureCounts& counts)
{
    bool written = true;
    names.assign(scene.mNumMaterials, std::string());
    std::map<std::string, std::string> done; // stored path -> file name, so a shared texture is written once
    std::set<std::string> taken;
    for (const std::string& name : reserved)
        taken.insert(Lower(name));
    for (unsigned m = 0; m < scene.mNumMaterials; ++m)
    {
        const std::string stored = DiffuseTexturePath(scene, m);
        if (stored.empty())
            continue;
        if (done.count(stored) == 0)
            done[stored] = BringTexture(scene, stored, modelFolder, outputFolder, taken, counts, written);
        names[m] = done[stored];
    }
    return written;
}
