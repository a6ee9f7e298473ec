#pragma once
#include <cstdint>

#include <glm/glm.hpp>

#include "Camera.h"
#include "Engine.h"
#include "Event.h"
#include "SceneGraphNode.h"
#include "Shader.h"

class Mesh;
class Ombrelux;
class Overlay;
class Texture;

// What a frame shows; the T and Back keys cycle Final, Occlusion, GBuffer, Final.
enum class DisplayMode : int32_t
{
    Final = 0,     // the lit image
    GBuffer = 1,   // the four-quadrant buffer view
    Occlusion = 2, // the occlusion buffer full screen
};

// The viewer application: brings the engine up with its own SSAO renderer, loads its programs and the model,
// flies the camera from keyboard, mouse and touch, and draws the settings overlay every frame.
class Vesperine : public Engine
{
public:
    Vesperine();
    ~Vesperine() override;

    // 0 when everything came up; -1 otherwise (the engine's result passed on), with what exists left for Shutdown.
    int Init(int flags) override;
    // The frame loop; runs until a Quit event has been handled, then releases the overlay.
    void Run() override;
    // Returns the model's arrays and the application's programs, then takes the engine down.
    void Shutdown() override;

    // Event-bus handlers; the context is the application.
    static void OnQuit(const Event* event, void* context);
    static void OnKey(const Event* event, void* context);
    static void OnMouseMotion(const Event* event, void* context);
    static void OnTouch(const Event* event, void* context);

    // Occlusion on or off, with the blur following it.
    void ToggleSsao();

    // The viewer's lens for a picture of the given width / height, and the scale its scene is drawn at: what a
    // measurement of its pictures must use too.
    static glm::mat4 Projection(float aspect);
    static constexpr float kSceneScale = 0.075f;

protected:
    // The steps of Run, in their order; split so that each can be driven and measured on its own.
    void Prepare();
    void Move(float deltaMs);
    void Turn();
    // The whole picture of a frame: geometry, the passes the settings and the display mode ask for, the overlay.
    void Render(Overlay& overlay, float framesPerSecond);
    void DrawGeometry();
    void DrawPasses();
    void Swap();

    Ombrelux* GetOmbrelux() const;

    Shader mSceneShader;
    Shader mTextureShader;
    Shader mLightingShader;
    SceneGraphNode mRoot;
    Mesh* mMeshes;
    Texture* mTextures;
    Camera mCamera;
    glm::vec3 mPreviousPosition;
    glm::vec3 mPosition;
    float mForwardInput;
    float mStrafeInput;
    float mPitch;
    float mYaw;
    DisplayMode mDisplayMode;

private:
    int LoadShaders();
    // The press table; false when the key is not in it.
    bool OnKeyPressed(KeyCode code);
    void OnMovementKey(KeyCode code, bool down);
    void OnTap(float py);
    void PostQuit();
    void CycleDisplayMode();
    // The blur follows its switch only while the occlusion is on.
    void ToggleBlur();
};
