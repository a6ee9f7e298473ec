/*
 * Drives the input handlers of Vesperine with hand-made events and checks the movement inputs,
 * view angles, display mode and renderer switches they leave behind. Bindings derives from the
 * application, builds the few objects the handlers need and opens up the inherited members that
 * the tests read and set. Its helpers call the static handlers directly, so an effect is visible
 * as soon as the helper returns; only the Escape test goes through the event bus. Handlers change
 * the inputs and angles, while Turn and Move carry them on to the camera, which is why the tests
 * at the end call those two themselves.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "EventBus.h"
#include "Ombrelux.h"
#include "Vesperine.h"
#include "Window.h"
#include "ZoneAllocator.h"

namespace
{
// The application with a bus over a small zone, a 1440 x 900 window that is never opened and a renderer that is
// never initialised: enough for every handler that does not reach the GL side.
class Bindings : public Vesperine
{
public:
    // The order follows the dependencies: the bus is initialised with an allocator that is itself
    // initialised, and the renderer is built on the window.
    Bindings()
    {
        mAllocator = new ZoneAllocator(1 << 20);
        mAllocator->Init();
        mEventBus = new EventBus();
        mEventBus->Init(mAllocator);
        mWindow = new Window("Vesperine", 1440, 900, WindowMode::Windowed);
        mRenderer = new Ombrelux(mWindow);
    }
    // Shutdown runs at the end of each test here, so it has to cope with a window that was not
    // opened and a renderer that was not initialised.
    ~Bindings() override { Shutdown(); }

    Ombrelux& Renderer() { return *GetOmbrelux(); }

    // The handler is static and finds the application through its second argument, so this object
    // is passed along with the event.
    void Key(KeyCode code, bool down)
    {
        Event event = Make(EventType::Key);
        event.key.released = down ? 0 : 1;
        event.key.code = code;
        OnKey(&event, this);
    }
    void Press(KeyCode code)
    {
        Key(code, true);
        Key(code, false);
    }
    void Mouse(int xrel, int yrel)
    {
        Event event = Make(EventType::MouseMotion);
        event.mouseMotion.xrel = xrel;
        event.mouseMotion.yrel = yrel;
        OnMouseMotion(&event, this);
    }
    // Positions and deltas are fractions of the window, as SDL reports them for fingers. The
    // deltas default to zero, which suits a finger that is lifted without moving.
    void Touch(TouchPhase phase, float x, float y, float dx = 0.0f, float dy = 0.0f)
    {
        Event event = Make(EventType::Touch);
        event.touch.phase = phase;
        event.touch.x = x;
        event.touch.y = y;
        event.touch.dx = dx;
        event.touch.dy = dy;
        OnTouch(&event, this);
    }

    // Zeroing the record makes released 0, so a key event made here counts as a press until a
    // caller says otherwise. The Escape test relies on that.
    static Event Make(EventType type)
    {
        Event event;
        std::memset(&event, 0, sizeof(event));
        event.type = type;
        return event;
    }

    using Vesperine::Move;
    using Vesperine::Turn;
    using Vesperine::mCamera;
    using Vesperine::mDisplayMode;
    using Vesperine::mEventBus;
    using Vesperine::mForwardInput;
    using Vesperine::mPitch;
    using Vesperine::mPosition;
    using Vesperine::mPreviousPosition;
    using Vesperine::mRunning;
    using Vesperine::mStrafeInput;
    using Vesperine::mYaw;
};

TEST(InputBindings, ConstructionStartsLevelAtTheOrigin)
{
    Bindings app;
    EXPECT_EQ(app.mPosition, glm::vec3(0.0f));
    EXPECT_EQ(app.mPreviousPosition, glm::vec3(0.0f));
    EXPECT_EQ(app.mForwardInput, 0.0f);
    EXPECT_EQ(app.mStrafeInput, 0.0f);
    EXPECT_EQ(app.mPitch, 0.0f);
    EXPECT_EQ(app.mYaw, 0.0f);
    EXPECT_EQ(app.mDisplayMode, DisplayMode::Final);
    // The camera keeps its own yaw and starts at -90 although mYaw is 0. The two agree only after
    // Turn has copied the angle over.
    EXPECT_EQ(app.mCamera.mYaw, -90.0f);
}

TEST(InputBindings, MovementKeysSetTheirInputDownAndClearItUp)
{
    struct Case
    {
        KeyCode code;
        // Names the field to check, so one loop serves both inputs; app.*c.input reads it from the
        // current round's application.
        float Bindings::*input;
        float down;
    };
    const Case cases[] = {
        {KeyCode::W, &Bindings::mForwardInput, 1.0f},
        {KeyCode::S, &Bindings::mForwardInput, -1.0f},
        {KeyCode::A, &Bindings::mStrafeInput, -1.0f},
        {KeyCode::D, &Bindings::mStrafeInput, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.code));
        Bindings app;
        app.Key(c.code, true);
        EXPECT_EQ(app.*c.input, c.down);
        app.Key(c.code, true); // an auto-repeat writes the same again
        EXPECT_EQ(app.*c.input, c.down);
        app.Key(c.code, false);
        EXPECT_EQ(app.*c.input, 0.0f);
    }
}

// Inputs are assigned, not summed: S overwrites the 1 from W with -1, and releasing W writes 0
// without asking whether S is still down.
TEST(InputBindings, ReleasingWClearsForwardWhileSIsHeld)
{
    Bindings app;
    app.Key(KeyCode::W, true);
    app.Key(KeyCode::S, true);
    EXPECT_EQ(app.mForwardInput, -1.0f);
    app.Key(KeyCode::W, false);
    EXPECT_EQ(app.mForwardInput, 0.0f);
    app.Key(KeyCode::S, true); // only a further key-down of S brings it back
    EXPECT_EQ(app.mForwardInput, -1.0f);
}

// T and Back share one cycle of three modes, Final to Occlusion to GBuffer and round again, so the
// fourth press lands on Occlusion a second time.
TEST(InputBindings, DisplayModeCyclesWithTAndBack)
{
    Bindings app;
    const KeyCode keys[] = {KeyCode::T, KeyCode::Back, KeyCode::T, KeyCode::Back};
    const DisplayMode after[] = {DisplayMode::Occlusion, DisplayMode::GBuffer, DisplayMode::Final,
                                 DisplayMode::Occlusion};
    for (int i = 0; i < 4; ++i)
    {
        app.Key(keys[i], true);
        EXPECT_EQ(app.mDisplayMode, after[i]) << "press " << i;
        app.Key(keys[i], false); // a key of the press table does nothing when it goes up
        EXPECT_EQ(app.mDisplayMode, after[i]) << "release " << i;
    }
}

// O flips the occlusion and gives the blur the same new value, whatever it was: occlusion on with
// blur off ends with both off, and occlusion off with blur on ends with both on. P flips the blur
// alone.
TEST(InputBindings, OcclusionAndBlurSwitches)
{
    struct Case
    {
        bool ssao;
        bool blur;
        KeyCode key;
        bool ssaoAfter;
        bool blurAfter;
    };
    const Case cases[] = {
        {true, true, KeyCode::O, false, false},  {false, false, KeyCode::O, true, true},
        {true, false, KeyCode::O, false, false}, {false, true, KeyCode::O, true, true},
        {true, true, KeyCode::P, true, false},   {true, false, KeyCode::P, true, true},
        {false, false, KeyCode::P, false, false}, // P with the occlusion off does nothing
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "ssao " << c.ssao << " blur " << c.blur << " key "
                                          << static_cast<int>(c.key));
        Bindings app;
        app.Renderer().mSsaoEnabled = c.ssao;
        app.Renderer().mBlurEnabled = c.blur;
        app.Press(c.key);
        EXPECT_EQ(app.Renderer().mSsaoEnabled, c.ssaoAfter);
        EXPECT_EQ(app.Renderer().mBlurEnabled, c.blurAfter);
    }
}

TEST(InputBindings, OtherKeysChangeNothing)
{
    Bindings app;
    const KeyCode keys[] = {KeyCode::Q, KeyCode::Space, KeyCode::Up, KeyCode::Unknown};
    for (KeyCode key : keys)
        app.Press(key);
    // Going up, the press-table keys do nothing either.
    app.Key(KeyCode::Equals, false);
    app.Key(KeyCode::RightBracket, false);
    app.Key(KeyCode::Escape, false);
    EXPECT_EQ(app.mForwardInput, 0.0f);
    EXPECT_EQ(app.mStrafeInput, 0.0f);
    EXPECT_EQ(app.mDisplayMode, DisplayMode::Final);
    EXPECT_TRUE(app.Renderer().mSsaoEnabled);
    EXPECT_TRUE(app.Renderer().mBlurEnabled);
    // These are the renderer's starting values, so a change of defaults has to be made here too.
    EXPECT_EQ(app.Renderer().mKernelSize, 4u);
    EXPECT_EQ(app.Renderer().mAmbientFactor, 0.75f);
    EXPECT_EQ(app.Renderer().mRadius, 0.9f);
}

TEST(InputBindings, EscapePostsAQuitThatEndsTheRunInTheSameDispatch)
{
    Bindings app;
    app.mEventBus->Subscribe(EventType::Quit, Vesperine::OnQuit, &app);
    app.mEventBus->Subscribe(EventType::Key, Vesperine::OnKey, &app);
    // Set by hand, since no main loop is started in this test.
    app.mRunning = true;
    Event escape = Bindings::Make(EventType::Key);
    escape.key.code = KeyCode::Escape;
    app.mEventBus->Post(escape);
    // Post only queues the event, so nothing has been handled yet. During Dispatch the key handler
    // posts a Quit, and the bus must deliver that one before it returns for the next check to
    // hold.
    EXPECT_TRUE(app.mRunning);
    app.mEventBus->Dispatch();
    EXPECT_FALSE(app.mRunning);
}

// A movement of 10 counts right and 20 up gives yaw 1.0 and pitch 2.0. A yrel of -10000 asks for
// 1000 degrees and is held at 89.9.
TEST(InputBindings, MouseTurnsWithThePitchBounded)
{
    struct Case
    {
        int xrel;
        int yrel;
        float pitch;
        float yaw;
    };
    // Up (negative yrel) raises the pitch, right raises the yaw; 0.1 degree per count.
    const Case cases[] = {
        {10, -20, 2.0f, 1.0f}, {-50, 100, -10.0f, -5.0f}, {0, -10000, 89.9f, 0.0f}, {0, 10000, -89.9f, 0.0f},
    };
    for (const Case& c : cases)
    {
        Bindings app;
        app.Mouse(c.xrel, c.yrel);
        EXPECT_FLOAT_EQ(app.mPitch, c.pitch) << c.xrel << ", " << c.yrel;
        EXPECT_FLOAT_EQ(app.mYaw, c.yaw) << c.xrel << ", " << c.yrel;
    }
}

TEST(InputBindings, MouseYawGrowsWithoutBoundAndPitchStaysAtTheLimit)
{
    Bindings app;
    for (int i = 0; i < 100; ++i)
        app.Mouse(100, -100);
    // The limit itself is stored, so an exact comparison works. The yaw is a sum of 100 rounded
    // steps of about 10 degrees and needs a tolerance.
    EXPECT_EQ(app.mPitch, 89.9f);
    EXPECT_NEAR(app.mYaw, 1000.0f, 1e-2f);
}

// The handler checks the type itself and does not rely on being subscribed to motion events only.
// The payloads share storage, so without that check the 100s would turn the view by 10 degrees.
TEST(InputBindings, MouseHandlerIgnoresOtherEventTypes)
{
    Bindings app;
    Event event = Bindings::Make(EventType::Key);
    event.mouseMotion.xrel = 100; // bytes that a motion would read
    event.mouseMotion.yrel = 100;
    Vesperine::OnMouseMotion(&event, &app);
    EXPECT_EQ(app.mPitch, 0.0f);
    EXPECT_EQ(app.mYaw, 0.0f);
}

// In the first row x is pixel 360, so dx 0.1 times 30 gives strafe 3 and dy -0.05 times -30 gives
// forward 1.5. The third row has the same deltas at pixel 1080, where they become yaw 18 and pitch
// 9. The last row asks for a pitch of 180 and stops at 89.9.
TEST(InputBindings, TouchMotionMovesOnTheLeftAndTurnsOnTheRight)
{
    struct Case
    {
        float x;
        float dx;
        float dy;
        float forward;
        float strafe;
        float pitch;
        float yaw;
    };
    // Half of 1440 is 720: x = 0.5 is on it and moves; the gains are -30 / 30 and 180 degrees per span.
    const Case cases[] = {
        {0.25f, 0.1f, -0.05f, 1.5f, 3.0f, 0.0f, 0.0f},
        {0.5f, -0.2f, 0.1f, -3.0f, -6.0f, 0.0f, 0.0f},
        {0.75f, 0.1f, -0.05f, 0.0f, 0.0f, 9.0f, 18.0f},
        {0.9f, 0.0f, -1.0f, 0.0f, 0.0f, 89.9f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "x " << c.x);
        Bindings app;
        app.Touch(TouchPhase::Motion, c.x, 0.5f, c.dx, c.dy);
        EXPECT_FLOAT_EQ(app.mForwardInput, c.forward);
        EXPECT_FLOAT_EQ(app.mStrafeInput, c.strafe);
        EXPECT_FLOAT_EQ(app.mPitch, c.pitch);
        EXPECT_FLOAT_EQ(app.mYaw, c.yaw);
    }
}

// Keys set the inputs to 1 or -1, but a drag across the whole window sets 30, so code that reads
// them must not assume a unit range.
TEST(InputBindings, TouchMovementIsNotBounded)
{
    Bindings app;
    app.Touch(TouchPhase::Motion, 0.1f, 0.5f, 1.0f, -1.0f);
    EXPECT_EQ(app.mForwardInput, 30.0f);
    EXPECT_EQ(app.mStrafeInput, 30.0f);
}

// The upper end of a row is exclusive: a tap at pixel 29 switches the occlusion, and one at 30
// already belongs to the blur row, so the occlusion stays on and only the blur goes off.
TEST(InputBindings, TapRowsToggleTheSwitchesAndStopTheDrag)
{
    struct Case
    {
        bool ssao; // both switches start so
        float py;
        bool ssaoAfter;
        bool blurAfter;
    };
    // 900 pixels high; rows end below 30 (SSAO), 45 (blur), 60 (samples); further down only the drag stops.
    const Case cases[] = {{true, 0.0f, false, false},  {true, 29.0f, false, false}, {true, 30.0f, true, false},
                          {true, 44.0f, true, false},  {true, 60.0f, true, true},   {true, 450.0f, true, true},
                          {false, 10.0f, true, true},  {false, 35.0f, false, false}}; // blur row: only with SSAO on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "ssao " << c.ssao << " py " << c.py);
        Bindings app;
        app.Renderer().mSsaoEnabled = c.ssao;
        app.Renderer().mBlurEnabled = c.ssao;
        // This drag sets both inputs to 3, so the zeros checked below can only come from lifting
        // the finger.
        app.Touch(TouchPhase::Motion, 0.1f, 0.5f, 0.1f, -0.1f);
        app.Touch(TouchPhase::Up, 0.1f, c.py / 900.0f);
        EXPECT_EQ(app.Renderer().mSsaoEnabled, c.ssaoAfter);
        EXPECT_EQ(app.Renderer().mBlurEnabled, c.blurAfter);
        EXPECT_EQ(app.mForwardInput, 0.0f);
        EXPECT_EQ(app.mStrafeInput, 0.0f);
    }
}

// The middle is treated differently by the two phases: a motion at 0.5 counts as left and moves,
// but a lift at 0.5 does not count as left and so does not stop the drag. The height of 10 pixels
// would hit the occlusion row further left.
TEST(InputBindings, FingerUpOnOrRightOfTheHalfDoesNothing)
{
    const float xs[] = {0.5f, 0.8f};
    for (float x : xs)
    {
        Bindings app;
        app.Touch(TouchPhase::Motion, 0.1f, 0.5f, 0.1f, -0.1f);
        app.Touch(TouchPhase::Up, x, 10.0f / 900.0f);
        EXPECT_TRUE(app.Renderer().mSsaoEnabled) << x;
        EXPECT_FLOAT_EQ(app.mForwardInput, 3.0f) << x; // the eye keeps moving
        EXPECT_FLOAT_EQ(app.mStrafeInput, 3.0f) << x;
    }
}

TEST(InputBindings, FingerDownDoesNothing)
{
    Bindings app;
    // A height of 0.01 is pixel 9, inside the occlusion row, and the deltas are large, so a
    // handler that took this phase for a tap or a drag would show it.
    app.Touch(TouchPhase::Down, 0.1f, 0.01f, 0.5f, 0.5f);
    EXPECT_TRUE(app.Renderer().mSsaoEnabled);
    EXPECT_EQ(app.mForwardInput, 0.0f);
    EXPECT_EQ(app.mPitch, 0.0f);
}

TEST(InputBindings, ForwardFollowsThePitchedView)
{
    Bindings app;
    app.mPosition = app.mPreviousPosition = glm::vec3(0.0f, 10.0f, 0.0f);
    app.mPitch = 45.0f;
    // The pitch was written straight into the field, so Turn has to run before the first Move.
    app.Turn();
    app.Key(KeyCode::W, true);
    for (int frame = 0; frame < 30; ++frame)
        app.Move(16.0f);
    // Yaw 0 looks along +x; pitched up by 45 degrees the eye climbs as fast as it advances.
    EXPECT_GT(app.mPosition.y, 10.5f);
    EXPECT_NEAR(app.mPosition.y - 10.0f, app.mPosition.x, 1e-3f);
    EXPECT_NEAR(app.mPosition.z, 0.0f, 1e-4f);
    EXPECT_EQ(app.mCamera.mPosition, app.mPosition);
}

// The fields are set directly, past the limit in the mouse and touch handlers, so this tests the
// clamp in Turn itself. The yaw of 400 passes through without being wrapped to 40.
TEST(InputBindings, TurnClampsThePitchThatReachesTheCamera)
{
    Bindings app;
    app.mPitch = 120.0f;
    app.mYaw = 400.0f;
    app.Turn();
    EXPECT_EQ(app.mCamera.mPitch, 89.9f);
    EXPECT_EQ(app.mCamera.mYaw, 400.0f);
    app.mPitch = -95.0f;
    app.Turn();
    EXPECT_EQ(app.mCamera.mPitch, -89.9f);
}

// The two positions differ and W is held, so a step that ran despite the zero delta would have
// something to change. Both positions must stay as they are.
TEST(InputBindings, ZeroMovementDeltaSkipsTheStep)
{
    Bindings app;
    app.mPosition = glm::vec3(1.0f, 10.0f, 0.0f);
    app.mPreviousPosition = glm::vec3(0.5f, 10.0f, 0.0f);
    app.Key(KeyCode::W, true);
    app.Move(0.0f);
    EXPECT_EQ(app.mPosition, glm::vec3(1.0f, 10.0f, 0.0f));
    EXPECT_EQ(app.mPreviousPosition, glm::vec3(0.5f, 10.0f, 0.0f));
}
}
