/*
 * Load turns two source files into one program: it compiles each file, attaches what compiled,
 * links, caches the uniform locations, then drops the stage objects so that just the program
 * remains. Failures are logged where they happen and show in the final result. Everything that
 * talks to GL here needs a current context, apart from Release, which checks for one.
 */
#include "Shader.h"

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "Logger.h"
#include "WholeFile.h"

namespace
{
const char* const kTag = "Shader";
// GLSL wants #version ahead of all other code, so this goes in as the first source string; a
// version line in a file would come too late.
const char* const kVersionPrefix = "#version 330 core\n\n";
constexpr int kStageSlots = 5; // one per stage the name table knows

// The order must match ShaderUniform, because Load uses one index for both the name and its slot.
// The array uniform is looked up by its first element.
const char* const kUniformNames[ShaderUniform::Count] = {
    "modelMatrix",    "viewMatrix",   "projMatrix", "texDiffuse",    "texFontAtlas",  "textColor",
    "texGPosition",   "texGNormal",   "texGAlbedo", "ssaoEnabled",   "ssaoRadius",    "ssaoKernelSize",
    "ssaoSamples[0]", "texSSAONoise", "texSSAO",    "singleChannel", "ambientFactor",
};

const char* StageName(GLenum stage)
{
    switch (stage)
    {
    case GL_FRAGMENT_SHADER:
        return "Fragment";
    case GL_VERTEX_SHADER:
        return "Vertex";
    case GL_GEOMETRY_SHADER:
        return "Geometry";
    case GL_TESS_EVALUATION_SHADER:
        return "Tesselation Evaluation";
    case GL_TESS_CONTROL_SHADER:
        return "Tesselation Control";
    default:
        return "Unknown";
    }
}

// Fetches an info log of the given length through getLog and prints it; nothing when GL reports no log.
template <typename GetLog>
void PrintLogOf(GLuint object, GLint length, GetLog getLog)
{
    if (length <= 0)
        return;
    // GL's length includes the terminating zero, so the buffer has room for it.
    std::vector<char> log(static_cast<size_t>(length), '\0');
    getLog(object, length, nullptr, log.data());
    Shader::PrintInfoLog(log.data(), log.size());
}

void DetachAll(GLuint program)
{
    // Zero is not a shader name, so slots that GL leaves unfilled are skipped below.
    GLuint attached[kStageSlots] = {};
    GLsizei count = 0;
    glGetAttachedShaders(program, kStageSlots, &count, attached);
    for (GLuint shader : attached)
        if (shader != 0)
            glDetachShader(program, shader);
}
}

Shader::Shader() : mProgram(0)
{
    // Uploads to -1 do nothing, so an unloaded record is harmless to use.
    for (GLint& location : mUniforms)
        location = -1;
}

Shader::~Shader()
{
    Release();
}

void Shader::Release()
{
    // Without a current context the program already ended with its context: only the name goes.
    if (mProgram != 0 && SDL_GL_GetCurrentContext() != nullptr)
        glDeleteProgram(mProgram);
    // Clearing the name makes a second call harmless, such as the destructor's after an owner has
    // already released the program.
    mProgram = 0;
}

int Shader::Load(const char* vertexPath, const char* fragmentPath)
{
    Logger* logger = Logger::Instance();
    mProgram = glCreateProgram();

    // A slot left at 0 means no stage: either unused or failed to compile. The loops below skip
    // it.
    GLuint stages[kStageSlots] = {};
    stages[0] = CompileFile(vertexPath, GL_VERTEX_SHADER);
    stages[1] = CompileFile(fragmentPath, GL_FRAGMENT_SHADER);
    for (GLuint stage : stages)
        if (stage != 0)
            glAttachShader(mProgram, stage);

    // Linking is tried even when a stage is missing; the return value still reports that as
    // failure.
    glLinkProgram(mProgram);
    GLint linked = GL_FALSE;
    glGetProgramiv(mProgram, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
        logger->Log(LogLevel::Error, kTag, "Error linking shader program");
        GLint length = 0;
        glGetProgramiv(mProgram, GL_INFO_LOG_LENGTH, &length);
        PrintLogOf(mProgram, length, glGetProgramInfoLog);
    }
    else
    {
        // Locations can be asked for only once the link has succeeded; after a failed link
        // mUniforms is left as it was.
        for (int i = 0; i < ShaderUniform::Count; ++i)
            mUniforms[i] = glGetUniformLocation(mProgram, kUniformNames[i]);
        logger->Log(LogLevel::Info, kTag, "Shader program successfully linked");
    }

    // Deleting a shader that is still attached only marks it for deletion, so detaching first lets
    // it go at once. The linked program no longer needs it.
    DetachAll(mProgram);
    for (GLuint stage : stages)
        if (stage != 0)
            glDeleteShader(stage);
    // A driver may link the one stage that compiled; such a program draws nothing sound, so it is no success.
    const bool complete = stages[0] != 0 && stages[1] != 0;
    return linked == GL_TRUE && complete ? 0 : -1;
}

GLuint Shader::CompileFile(const char* path, GLenum stage)
{
    Logger* logger = Logger::Instance();
    GLuint shader = 0;
    {
        // The file's text lives only until the compile has been issued.
        std::vector<char> text;
        if (ReadWholeFile(path, "shader", kTag, text) != 0)
            return 0;
        shader = glCreateShader(stage);
        const char* sources[2] = {kVersionPrefix, text.data()};
        // With no lengths given, GL reads each string up to its terminating zero, so the text must
        // end in one.
        glShaderSource(shader, 2, sources, nullptr);
        glCompileShader(shader);
    }

    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE)
    {
        logger->Log(LogLevel::Error, kTag, "Error compiling \"%s\"", path);
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        PrintLogOf(shader, length, glGetShaderInfoLog);
        // The caller gets 0 and could not delete the failed object, so it goes here, after its log
        // has been read.
        glDeleteShader(shader);
        return 0;
    }
    logger->Log(LogLevel::Info, kTag, "%s shader \"%s\" successfully compiled", StageName(stage), path);
    return shader;
}

void Shader::PrintInfoLog(const char* log, size_t length)
{
    Logger* logger = Logger::Instance();
    logger->Log(LogLevel::Error, kTag, "OpenGL error log:");
    // The cut at the first zero byte keeps the terminator out of the last line; length bounds the
    // search if there is none.
    const std::string text(log, strnlen(log, length));
    size_t start = 0;
    // For "a\n\nb" the ranges are 0 to 1, 2 to 2 and 3 to 4: the empty middle one is skipped, and
    // a last line without a newline still prints.
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            logger->Log(LogLevel::Error, kTag, "    %s", text.substr(start, end - start).c_str());
        start = end + 1;
    }
}
