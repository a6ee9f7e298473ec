/*
 * Runs InputDriver against SDL's virtual joysticks and checks its return value, its log lines and
 * which controller sits in which slot. Two SDL functions are defined again in this binary and pass
 * calls on to the real ones unless a global tells them to fail, which gives the tests error paths
 * that virtual devices do not offer. A test attaches its devices and sets those globals before it
 * calls Init, because Init is where the scan happens. TearDown resets the globals and shuts the
 * subsystems down, so no device carries over.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>

#include <string>
#include <vector>

#include "InputDriver.h"
#include "TestSupport.h"

namespace
{
// Device index whose opening fails; -1 matches no device.
int gFailingIndex = -1;
// Subsystem flags to refuse; 0 lets each call through.
Uint32 gRefusedSubsystems = 0;
}

// Lets a test refuse a subsystem; everything else goes on to SDL.
extern "C" int SDL_InitSubSystem(Uint32 flags)
{
    using InitFunction = int (*)(Uint32);
    // RTLD_NEXT looks past this binary's own definition; a plain lookup could find this function
    // again and recurse without end. The static keeps the address after the first call.
    static const auto real = reinterpret_cast<InitFunction>(dlsym(RTLD_NEXT, "SDL_InitSubSystem"));
    // One shared bit is enough to refuse the whole call.
    if ((flags & gRefusedSubsystems) != 0)
    {
        SDL_SetError("No controller support here");
        return -1;
    }
    return real(flags);
}

// Virtual joysticks always open, so this binary's own definition stands in front of SDL's to make one index fail.
extern "C" SDL_GameController* SDL_GameControllerOpen(int index)
{
    using OpenFunction = SDL_GameController* (*)(int);
    static const auto real = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "SDL_GameControllerOpen"));
    if (index == gFailingIndex)
    {
        // The driver's warning quotes SDL's error text, so the test can expect exactly this
        // string.
        SDL_SetError("Device is busy");
        return nullptr;
    }
    return real(index);
}

namespace
{
// SDL's virtual joysticks stand in for real devices; one of type game controller is recognised as one.
class InputDriverTest : public ::testing::Test
{
protected:
    // Starting from zero joysticks means that attached devices get the indices 0, 1, 2 in the
    // order of the Attach calls, which the tests count on.
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        ASSERT_EQ(SDL_NumJoysticks(), 0) << "these tests expect no real joystick";
    }
    // The driver leaves the controller subsystem running; quitting the joysticks detaches the virtual ones.
    void TearDown() override
    {
        gFailingIndex = -1;
        gRefusedSubsystems = 0;
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    // The type decides whether SDL treats the device as a game controller. A failed ASSERT in here
    // leaves only this helper, not the test that called it.
    static void Attach(SDL_JoystickType type)
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = static_cast<Uint16>(type);
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        ASSERT_GE(SDL_JoystickAttachVirtualEx(&desc), 0) << SDL_GetError();
    }

    // Compares devices by instance id, since a slot number and a device index need not agree.
    static SDL_JoystickID InstanceOf(SDL_GameController* controller)
    {
        return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    }

    // SDL finds a controller by instance id only while it is open, so this asks without opening
    // anything.
    static bool IsOpen(int index)
    {
        return SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(index)) != nullptr;
    }
};

// Tests compare this with the complete captured log, so an extra line fails them too.
std::vector<std::string> CountLine(int count)
{
    return {"[I]  [InputDriver] Found " + std::to_string(count) + " game controller(s)"};
}
}

TEST_F(InputDriverTest, NoJoysticks)
{
    InputDriver driver;
    test::LogCapture capture;
    EXPECT_EQ(driver.Init(), 0);
    EXPECT_EQ(capture.Lines(), CountLine(0));
    for (size_t slot = 0; slot < InputDriver::kMaxControllers; ++slot)
        EXPECT_EQ(driver.GetController(slot), nullptr) << "slot " << slot;
    EXPECT_NE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
}

TEST_F(InputDriverTest, PlainJoysticksAreSkippedAndTheControllerTakesTheFirstSlot)
{
    Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK);
    Attach(SDL_JOYSTICK_TYPE_UNKNOWN);
    Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    InputDriver driver;
    test::LogCapture capture;
    ASSERT_EQ(driver.Init(), 0);
    EXPECT_EQ(capture.Lines(), CountLine(1));
    ASSERT_NE(driver.GetController(0), nullptr);
    // The controller has device index 2 but sits in slot 0: slots fill in order of success and
    // skipped devices leave no gap.
    EXPECT_EQ(InstanceOf(driver.GetController(0)), SDL_JoystickGetDeviceInstanceID(2));
    for (size_t slot = 1; slot < InputDriver::kMaxControllers; ++slot)
        EXPECT_EQ(driver.GetController(slot), nullptr) << "slot " << slot;
}

TEST_F(InputDriverTest, OnlyTheFirstFourIndicesAreScanned)
{
    for (int i = 0; i < 5; ++i)
        Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    // Allocated on the heap so that the destructor can run in the middle of the test, while the
    // devices are still attached and IsOpen can ask about them.
    auto* driver = new InputDriver;
    test::LogCapture capture;
    ASSERT_EQ(driver->Init(), 0);
    EXPECT_EQ(capture.Lines(), CountLine(4));
    for (size_t slot = 0; slot < InputDriver::kMaxControllers; ++slot)
    {
        ASSERT_NE(driver->GetController(slot), nullptr) << "slot " << slot;
        EXPECT_EQ(InstanceOf(driver->GetController(slot)), SDL_JoystickGetDeviceInstanceID(static_cast<int>(slot)));
    }
    EXPECT_EQ(driver->GetController(InputDriver::kMaxControllers), nullptr);
    EXPECT_FALSE(IsOpen(4)) << "index 4 is beyond the scan";

    delete driver;
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(IsOpen(i)) << "the destructor closes index " << i;
}

// The limit counts device indices, not controllers found, so index 4 stays out of reach even with
// the slots empty.
TEST_F(InputDriverTest, AControllerBehindFourPlainJoysticksIsNeverOpened)
{
    for (int i = 0; i < 4; ++i)
        Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK);
    Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    InputDriver driver;
    test::LogCapture capture;
    ASSERT_EQ(driver.Init(), 0);
    EXPECT_EQ(capture.Lines(), CountLine(0));
    EXPECT_EQ(driver.GetController(0), nullptr);
    EXPECT_FALSE(IsOpen(4));
}

// One failure does not stop the scan or fail Init. Indices 0 and 2 end up in slots 0 and 1, and
// the count in the log covers only the two that opened.
TEST_F(InputDriverTest, AControllerThatFailsToOpenIsWarnedAboutAndLeavesItsSlotFree)
{
    for (int i = 0; i < 3; ++i)
        Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    gFailingIndex = 1;
    InputDriver driver;
    test::LogCapture capture;
    ASSERT_EQ(driver.Init(), 0);
    const std::vector<std::string> expected = {"[W]  [InputDriver] Couldn't open game controller 1: Device is busy",
                                               CountLine(2)[0]};
    EXPECT_EQ(capture.Lines(), expected);
    ASSERT_NE(driver.GetController(0), nullptr);
    ASSERT_NE(driver.GetController(1), nullptr);
    EXPECT_EQ(InstanceOf(driver.GetController(0)), SDL_JoystickGetDeviceInstanceID(0));
    EXPECT_EQ(InstanceOf(driver.GetController(1)), SDL_JoystickGetDeviceInstanceID(2));
    EXPECT_EQ(driver.GetController(2), nullptr);
}

TEST_F(InputDriverTest, ControllerSubsystemThatDoesNotStartIsAnErrorAndOpensNothing)
{
    Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    // Set after SetUp, and only for the controller flag, so the joystick subsystem and the
    // attached device are there and only the driver's own start fails.
    gRefusedSubsystems = SDL_INIT_GAMECONTROLLER;
    InputDriver driver;
    test::LogCapture capture;
    EXPECT_EQ(driver.Init(), -1);
    const std::vector<std::string> expected = {
        "[E]  [InputDriver] Couldn't initialize input subsystem: No controller support here"};
    EXPECT_EQ(capture.Lines(), expected);
    for (size_t slot = 0; slot < InputDriver::kMaxControllers; ++slot)
        EXPECT_EQ(driver.GetController(slot), nullptr) << "slot " << slot;
    EXPECT_FALSE(IsOpen(0));
}
