#pragma once
#include <glad/gl.h>

#include <cstddef>

// Index into Shader::mUniforms. The order is fixed: every owner uploads through these slots.
namespace ShaderUniform
{
enum : int
{
    ModelMatrix = 0,
    ViewMatrix,
    ProjMatrix,
    TexDiffuse,
    TexFontAtlas,
    TextColor,
    TexGPosition,
    TexGNormal,
    TexGAlbedo,
    SsaoEnabled,
    SsaoRadius,
    SsaoKernelSize,
    SsaoSamples,
    TexSsaoNoise,
    TexSsao,
    SingleChannel,
    AmbientFactor,
    Count,
};
}

// One linked GLSL program and the locations of the uniforms the engine knows by name (-1 where the program has
// no active uniform of that name). Built from a vertex and a fragment file; held by value, never copied.
class Shader
{
public:
    Shader();
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // Compiles both files, links them and looks the uniforms up. 0 when both stages compiled and the program
    // linked, -1 otherwise.
    int Load(const char* vertexPath, const char* fragmentPath);
    // Deletes the program (when there is one) and clears the name. Owners call it before their GL context goes.
    void Release();

    // Reads one file whole and compiles it as the given stage behind the version line. The shader name, or 0.
    static GLuint CompileFile(const char* path, GLenum stage);
    // Logs a GL info log, one Error line per non-empty line.
    static void PrintInfoLog(const char* log, size_t length);

    GLuint mProgram;
    GLint mUniforms[ShaderUniform::Count];
};
