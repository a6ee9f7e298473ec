#pragma once
#include <cstdint>

#include <SDL.h>
#include <glm/glm.hpp>

#include "Shader.h"

class DynamicText;
class SceneGraphNode;
class Window;

// The engine's OpenGL side: the context on the window, the fixed state every pass relies on, the view and
// projection matrices, the current program, scene-tree drawing and text drawn in window pixels.
class Renderer
{
public:
    explicit Renderer(Window* window);
    virtual ~Renderer();

    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    virtual int Init();
    virtual void SetView(const glm::mat4& view);
    virtual void SetProjection(const glm::mat4& projection);
    virtual void UseShader(Shader* shader);
    virtual void DrawScene(const SceneGraphNode& node);
    virtual void Clear();

    // Draws the text with its top-left corner at window pixel (x, y) of the configured window size.
    void DrawText(const DynamicText& text, int x, int y, const glm::vec4& colour);

protected:
    Window* mWindow;
    SDL_GLContext mContext;
    uint32_t mWhiteTexture;
    glm::mat4 mView;
    glm::mat4 mProjection;
    Shader* mCurrentShader;
    Shader mTextShader;

    // Makes the program current and sets one of its matrix uniforms (a ShaderUniform index).
    static void UploadMatrix(const Shader& shader, int uniform, const glm::mat4& matrix);

private:
    void CreateWhiteTexture();
};
