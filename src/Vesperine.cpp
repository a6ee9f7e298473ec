#include "Vesperine.h"

#include <SDL.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cstring>

#include "EventBus.h"
#include "FrameRate.h"
#include "Logger.h"
#include "Mesh.h"
#include "Model.h"
#include "Movement.h"
#include "Ombrelux.h"
#include "Overlay.h"
#include "Texture.h"
#include "Timer.h"
#include "Window.h"
#include "ZoneArray.h"

namespace
{
const char* const kTag = "Game";
constexpr float kPitchLimit = 89.9f;
constexpr float kMouseDegreesPerCount = 0.1f;
constexpr float kTouchDegreesPerSpan = 180.0f;
// Negative because dy grows downwards: an upward drag with dy = -0.05 gives a forward input of
// 1.5, where the W key gives 1.
constexpr float kTouchForwardGain = -30.0f;
constexpr float kTouchStrafeGain = 30.0f;
constexpr float kSettingStep = 0.05f;
constexpr uint32_t kMinKernelSize = 4;
constexpr float kMaxRadius = 5.0f;
constexpr float kMaxAmbientFactor = 1.0f;
// Tap rows under the overlay lines: SSAO (with the frame-rate line above it), blur, samples.
constexpr float kSsaoRowBottom = 30.0f;
constexpr float kBlurRowBottom = 45.0f;
constexpr float kSamplesRowBottom = 60.0f;

// Keeps every pitch that reaches the camera strictly inside the range its basis is defined for.
float ClampPitch(float pitch)
{
    // A NaN fails this comparison and comes out as the upper limit.
    pitch = pitch < kPitchLimit ? pitch : kPitchLimit;
    return pitch > -kPitchLimit ? pitch : -kPitchLimit;
}

// One step of a setting that wraps to the far end when it leaves low..high; values on a bound stay.
float StepWrapped(float value, float step, float low, float high)
{
    // Wrapping lands on the bound itself and drops the remainder: with bounds 0 and 1, 1.0 + 0.05
    // gives 0, and 0 - 0.05 gives 1.
    const float next = value + step;
    if (next > high)
        return low;
    if (next < low)
        return high;
    return next;
}

// Taps can only step upwards, so a doubling past the largest size starts again at 4. The keys stop
// at the ends instead.
uint32_t NextTappedKernelSize(uint32_t size)
{
    const uint32_t next = 2 * size;
    return next > Ombrelux::kMaxKernelSize ? kMinKernelSize : next;
}

Vesperine* App(void* context)
{
    return static_cast<Vesperine*>(context);
}

// Passed to InitRendering as the factory for the renderer; the cast in GetOmbrelux depends on the
// type made here.
Renderer* CreateOmbrelux(Window* window)
{
    return new Ombrelux(window);
}
}

Vesperine::Vesperine()
    : Engine("Vesperine"), mMeshes(nullptr), mTextures(nullptr), mPreviousPosition(0.0f), mPosition(0.0f),
      mForwardInput(0.0f), mStrafeInput(0.0f), mPitch(0.0f), mYaw(0.0f), mDisplayMode(DisplayMode::Final)
{
}

Vesperine::~Vesperine() = default;

int Vesperine::Init(int flags)
{
    const int result = Engine::Init(flags & ~Subsystem::Rendering);
    if (result != 0)
        return result;
    // Without any one of these the viewer has nothing to draw on or with.
    const int needed = Subsystem::Memory | Subsystem::EventBus | Subsystem::Window | Subsystem::Rendering;
    if ((flags & needed) != needed)
    {
        mLogger->Log(LogLevel::Error, kTag, "The viewer needs the memory, event bus, window and rendering subsystems");
        return -1;
    }
    // Swap interval 0: frames follow each other as fast as they are made.
    if (InitRendering(CreateOmbrelux, 0) != 0)
        return -1;
    if (LoadShaders() != 0)
        return -1;
    if (LoadModel(mAllocator, &mRoot, &mMeshes, &mTextures) != 0)
    {
        mLogger->ShowErrorBox(mWindow->mSdlWindow, "Couldn't load models/sponza.obj", "Error loading model");
        return -1;
    }
    mRoot.mLocal = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f));
    mRoot.SetScale(glm::vec3(kSceneScale));
    mRoot.Update();
    mPosition = glm::vec3(0.0f, 10.0f, 0.0f);
    mPreviousPosition = mPosition;
    return 0;
}

int Vesperine::LoadShaders()
{
    // Loading stops at the first failure, so 0 means that all three programs are ready.
    if (mSceneShader.Load("shaders/Scene.vert", "shaders/Scene.frag") != 0)
        return -1;
    if (mTextureShader.Load("shaders/Texture.vert", "shaders/Texture.frag") != 0)
        return -1;
    return mLightingShader.Load("shaders/SSAO.vert", "shaders/Lighting.frag");
}

void Vesperine::Shutdown()
{
    // Meshes, textures and programs hold GL objects of the renderer's context, and the engine checks that every
    // zone block is back: both need this before the engine goes.
    DestroyZoneArray(mAllocator, mMeshes);
    DestroyZoneArray(mAllocator, mTextures);
    // Releasing here, while the context still exists, leaves the member destructors no program to
    // delete later.
    mLightingShader.Release();
    mTextureShader.Release();
    mSceneShader.Release();
    Engine::Shutdown();
}

void Vesperine::Run()
{
    Prepare();
    // Being local, the overlay is destroyed when Run returns, so what it took from the allocator
    // does not have to outlast the loop.
    Overlay overlay(mAllocator);
    overlay.Init(mWindow->GetDisplayDpi());
    // Each timer has its own mark, because GetDeltaMs moves it. One timer read in both places
    // would split the frame's time between movement and frame rate.
    Timer movementTimer;
    Timer frameTimer;
    FrameRate frameRate;
    while (mRunning)
    {
        // Events come first, so that input affects the frame about to be drawn. A quit clears
        // mRunning, but the current pass still draws and swaps before the loop ends.
        mEventBus->Dispatch();
        // Move uses the direction vectors left by the previous Turn; Turn then applies the new
        // angles before the view matrix is built.
        Move(movementTimer.GetDeltaMs());
        Turn();
        Render(overlay, frameRate.GetAverage());
        Swap();
        frameRate.AddFrame(frameTimer.GetDeltaMs());
    }
}

glm::mat4 Vesperine::Projection(float aspect)
{
    return glm::perspective(glm::radians(45.0f), aspect, 1.0f, 500.0f);
}

void Vesperine::Prepare()
{
    mRunning = true;
    SDL_SetRelativeMouseMode(SDL_TRUE);
    mRenderer->UseShader(&mSceneShader);
    const float aspect = static_cast<float>(mWindow->mWidth) / static_cast<float>(mWindow->mHeight);
    mRenderer->SetProjection(Projection(aspect));
    mEventBus->Subscribe(EventType::Quit, OnQuit, this);
    mEventBus->Subscribe(EventType::Key, OnKey, this);
    mEventBus->Subscribe(EventType::MouseMotion, OnMouseMotion, this);
    mEventBus->Subscribe(EventType::Touch, OnTouch, this);
}

void Vesperine::Move(float deltaMs)
{
    // Front carries the pitch, so forward movement follows the view up and down.
    const glm::vec3 acceleration = mForwardInput * mCamera.mFront * Movement::kAcceleration +
                                   mStrafeInput * mCamera.mRight * Movement::kAcceleration;
    // Step changes mPosition in place, so the camera takes its copy afterwards.
    Movement::Step(mPosition, mPreviousPosition, acceleration, deltaMs);
    mCamera.mPosition = mPosition;
}

void Vesperine::Turn()
{
    mCamera.mPitch = ClampPitch(mPitch);
    mCamera.mYaw = mYaw;
    // The vectors are derived from the angles, so this must follow both assignments.
    mCamera.UpdateVectors();
}

void Vesperine::DrawGeometry()
{
    // lookAt wants a target point, not a direction, so the front vector is added to the position.
    mRenderer->SetView(glm::lookAt(mCamera.mPosition, mCamera.mPosition + mCamera.mFront, mCamera.mUp));
    mRenderer->Clear();
    mRenderer->DrawScene(mRoot);
}

void Vesperine::DrawPasses()
{
    Ombrelux* renderer = GetOmbrelux();
    // Occlusion is made before it is blurred, and both before the pass that puts a picture on
    // screen. Either step is skipped when its flag is off, whatever the display mode.
    if (renderer->mSsaoEnabled)
        renderer->SSAOPass();
    if (renderer->mBlurEnabled)
        renderer->BlurPass();
    switch (mDisplayMode)
    {
    case DisplayMode::Final:
        renderer->LightingPass();
        break;
    case DisplayMode::GBuffer:
        // The argument selects the debug picture: false for the G-buffer, true for the occlusion.
        renderer->DebugViewPass(false);
        break;
    case DisplayMode::Occlusion:
        renderer->DebugViewPass(true);
        break;
    }
}

void Vesperine::Render(Overlay& overlay, float framesPerSecond)
{
    DrawGeometry();
    DrawPasses();
    // The overlay comes after the passes so that its text lies on top of the picture.
    overlay.Update(*GetOmbrelux(), framesPerSecond);
    overlay.Draw(*mRenderer);
}

void Vesperine::Swap()
{
    SDL_GL_SwapWindow(mWindow->mSdlWindow);
}

Ombrelux* Vesperine::GetOmbrelux() const
{
    // Init put an Ombrelux there; nothing replaces it.
    return static_cast<Ombrelux*>(mRenderer);
}

// Blur follows SSAO both ways: switching SSAO back on also switches blur on, even if it had been
// turned off separately.
void Vesperine::ToggleSsao()
{
    Ombrelux* renderer = GetOmbrelux();
    const bool wasEnabled = renderer->mSsaoEnabled;
    renderer->mSsaoEnabled = !wasEnabled;
    renderer->mBlurEnabled = !wasEnabled;
}

void Vesperine::ToggleBlur()
{
    Ombrelux* renderer = GetOmbrelux();
    // With SSAO off the request is ignored, so this toggle cannot leave blur running on its own.
    if (renderer->mSsaoEnabled)
        renderer->mBlurEnabled = !renderer->mBlurEnabled;
}

void Vesperine::OnQuit(const Event*, void* context)
{
    App(context)->mRunning = false;
}

void Vesperine::OnKey(const Event* event, void* context)
{
    Vesperine* app = App(context);
    const KeyEvent& key = event->key;
    // A press that changes a setting ends here. Releases skip this test and go on to the movement
    // handler, which needs them to set an input back to zero.
    if (key.released == 0 && app->OnKeyPressed(key.code))
        return;
    app->OnMovementKey(key.code, key.released == 0);
}

bool Vesperine::OnKeyPressed(KeyCode code)
{
    Ombrelux* renderer = GetOmbrelux();
    switch (code)
    {
    case KeyCode::Escape:
        // Escape goes through the bus instead of clearing mRunning directly, so it takes the same
        // route as any other quit event.
        PostQuit();
        return true;
    case KeyCode::O:
        ToggleSsao();
        return true;
    case KeyCode::P:
        ToggleBlur();
        return true;
    case KeyCode::T:
    case KeyCode::Back:
        CycleDisplayMode();
        return true;
    case KeyCode::Equals:
        // A size that would pass the maximum is refused, not clamped, and the key still counts as
        // handled.
        if (2 * renderer->mKernelSize <= Ombrelux::kMaxKernelSize)
            renderer->SetKernelSize(2 * renderer->mKernelSize);
        return true;
    case KeyCode::Minus:
        // From 8 the half is 4 and is accepted; from 4 it would be 2, below the minimum, so
        // nothing changes.
        if (renderer->mKernelSize / 2 >= kMinKernelSize)
            renderer->SetKernelSize(renderer->mKernelSize / 2);
        return true;
    case KeyCode::RightBracket:
        renderer->SetAmbientFactor(StepWrapped(renderer->mAmbientFactor, kSettingStep, 0.0f, kMaxAmbientFactor));
        return true;
    case KeyCode::LeftBracket:
        renderer->SetAmbientFactor(StepWrapped(renderer->mAmbientFactor, -kSettingStep, 0.0f, kMaxAmbientFactor));
        return true;
    case KeyCode::Apostrophe:
        renderer->SetRadius(StepWrapped(renderer->mRadius, kSettingStep, 0.0f, kMaxRadius));
        return true;
    case KeyCode::Semicolon:
        renderer->SetRadius(StepWrapped(renderer->mRadius, -kSettingStep, 0.0f, kMaxRadius));
        return true;
    default:
        return false;
    }
}

void Vesperine::OnMovementKey(KeyCode code, bool down)
{
    switch (code)
    {
    case KeyCode::W:
        // W and S share one signed input: the latest press decides the direction, and releasing
        // either one sets it to zero. A and D work the same way for strafing.
        mForwardInput = down ? 1.0f : 0.0f;
        break;
    case KeyCode::S:
        mForwardInput = down ? -1.0f : 0.0f;
        break;
    case KeyCode::A:
        mStrafeInput = down ? -1.0f : 0.0f;
        break;
    case KeyCode::D:
        mStrafeInput = down ? 1.0f : 0.0f;
        break;
    default:
        break;
    }
}

void Vesperine::PostQuit()
{
    Event quit;
    // A quit uses just the type, but the event is posted whole, so the rest gets defined values
    // too.
    std::memset(&quit, 0, sizeof(quit));
    quit.type = EventType::Quit;
    mEventBus->Post(quit);
}

void Vesperine::CycleDisplayMode()
{
    // The order is Final, Occlusion, GBuffer and back to Final; the last step is the default case.
    switch (mDisplayMode)
    {
    case DisplayMode::Final:
        mDisplayMode = DisplayMode::Occlusion;
        break;
    case DisplayMode::Occlusion:
        mDisplayMode = DisplayMode::GBuffer;
        break;
    default:
        mDisplayMode = DisplayMode::Final;
        break;
    }
}

void Vesperine::OnMouseMotion(const Event* event, void* context)
{
    if (event->type != EventType::MouseMotion)
        return;
    Vesperine* app = App(context);
    const MouseMotionEvent& motion = event->mouseMotion;
    // yrel grows downwards, hence the minus: moving up by 20 counts raises the pitch by 2 degrees.
    // Clamping the stored value keeps motion past the limit from piling up, so moving back takes
    // effect at once.
    app->mPitch = ClampPitch(app->mPitch - static_cast<float>(motion.yrel) * kMouseDegreesPerCount);
    app->mYaw = app->mYaw + static_cast<float>(motion.xrel) * kMouseDegreesPerCount;
}

void Vesperine::OnTouch(const Event* event, void* context)
{
    Vesperine* app = App(context);
    const TouchEvent& touch = event->touch;
    // Touch positions are fractions of the window and become pixels here, the unit of the tap
    // rows.
    const float px = static_cast<float>(app->mWindow->mWidth) * touch.x;
    const float py = static_cast<float>(app->mWindow->mHeight) * touch.y;
    const float half = static_cast<float>(app->mWindow->mWidth / 2);
    if (touch.phase == TouchPhase::Motion)
    {
        // The side is judged by where the finger is now, not where it went down: the right half
        // turns the view, the left half moves the viewer.
        if (px > half)
        {
            // A dy of 0.1 lowers the pitch by 18 degrees.
            app->mPitch = ClampPitch(app->mPitch - touch.dy * kTouchDegreesPerSpan);
            app->mYaw = app->mYaw + touch.dx * kTouchDegreesPerSpan;
        }
        else
        {
            // The input is set, not added to, and stays in force until another event changes it.
            app->mForwardInput = touch.dy * kTouchForwardGain;
            app->mStrafeInput = touch.dx * kTouchStrafeGain;
        }
    }
    else if (touch.phase == TouchPhase::Up && px < half)
    {
        app->OnTap(py);
    }
}

void Vesperine::OnTap(float py)
{
    Ombrelux* renderer = GetOmbrelux();
    // The rows are tested from the top, so each one starts where the previous ends: 29 toggles
    // SSAO, 30 toggles blur, 45 steps the samples, and 60 or more changes no setting.
    if (py < kSsaoRowBottom)
        ToggleSsao();
    else if (py < kBlurRowBottom)
        ToggleBlur();
    else if (py < kSamplesRowBottom)
        renderer->SetKernelSize(NextTappedKernelSize(renderer->mKernelSize));
    // The finger that goes up here also ends its drag, whatever row it was on.
    mForwardInput = 0.0f;
    mStrafeInput = 0.0f;
}
