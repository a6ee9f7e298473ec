/*
 * Feeds hand-built SDL events and raw scancodes to TranslateScancode and TranslateEvent and
 * compares the resulting records field by field. A key table of scancodes drives two of the
 * scancode tests: one walks its entries, the other uses it as the list of exceptions. The event
 * tests build a zeroed SDL event, set the fields of interest and pass it through Translate, which
 * starts from a record full of marker bytes and expects a return of 0. The last test calls
 * TranslateEvent directly, because there the expected result is -1 and an unchanged record.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "Event.h"

namespace
{
// One row of the key table: consecutive key codes from firstCode, with the scancodes in the same order.
struct KeyRow
{
    int firstCode;
    std::vector<uint32_t> scancodes;
};

// The position inside a row matters: scancode 30 opens the row that starts at 26, so it must give
// code 26, and scancode 38, eight places on, must give 34. A key inserted in the middle of the
// enumeration shifts firstCode in the rows after it.
const KeyRow kKeyRows[] = {
    {0, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}},
    {26, {30, 31, 32, 33, 34, 35, 36, 37, 38}},
    {35, {39}},
    {36, {53}},
    {37, {45, 46}},
    {39, {47, 48, 49}},
    {42, {51, 52}},
    {44, {54, 55, 56}},
    {47, {58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69}},
    {59, {42, 40, 44, 41, 43, 57}},
    {65, {225, 224, 227, 226}},
    {69, {229, 228, 231, 230}},
    {73, {101}},
    {74, {70, 71, 72, 73}},
    {78, {76, 74, 77, 75, 78}},
    {83, {82, 81, 80, 79}},
    {87, {83, 84, 85, 86, 87, 88}},
    {93, {99}},
    {94, {89, 90, 91, 92, 93, 94, 95, 96, 97}},
    {103, {98}},
    {104, {270}},
};

// One past the last listed code, 104. A new key in the table moves this number and the two totals
// of 105 in the first test along with it.
constexpr int kUnknownKey = 105;

// The fields a test does not set read as zero, so a result cannot depend on what was on the stack.
SDL_Event MakeSdlEvent(uint32_t type)
{
    SDL_Event sdlEvent;
    std::memset(&sdlEvent, 0, sizeof(sdlEvent));
    // Set after the memset, since type shares the union's first bytes and would be cleared with
    // them.
    sdlEvent.type = type;
    return sdlEvent;
}

// A record filled with a marker byte, so that untouched bytes show.
Event MarkedEvent()
{
    Event event;
    std::memset(&event, 0xAB, sizeof(event));
    return event;
}

// The check is an EXPECT because gtest's fatal ASSERT macros need a function that returns void. If
// the translation fails, the caller still gets a record, with marker bytes wherever nothing was
// written, and its own checks then fail too.
Event Translate(const SDL_Event& sdlEvent)
{
    Event event = MarkedEvent();
    EXPECT_EQ(TranslateEvent(&sdlEvent, &event), 0);
    return event;
}

// The controller number is fixed at 3, which the axis test expects back in the record.
SDL_Event AxisEvent(uint8_t axis, int16_t value)
{
    SDL_Event sdlEvent = MakeSdlEvent(SDL_CONTROLLERAXISMOTION);
    sdlEvent.caxis.which = 3;
    sdlEvent.caxis.axis = axis;
    sdlEvent.caxis.value = value;
    return sdlEvent;
}
}

TEST(TranslateScancodeTest, EveryRowOfTheKeyTable)
{
    std::set<int> codes;
    size_t mapped = 0;
    for (const KeyRow& row : kKeyRows)
    {
        for (size_t i = 0; i < row.scancodes.size(); ++i)
        {
            const int expected = row.firstCode + static_cast<int>(i);
            EXPECT_EQ(static_cast<int>(TranslateScancode(row.scancodes[i])), expected)
                << "scancode " << row.scancodes[i];
            codes.insert(expected);
            ++mapped;
        }
    }
    // mapped counts table entries and codes holds the distinct values, so equal totals rule out
    // overlapping rows. If the row at 26 started at 25 instead, code 25 would be inserted twice
    // and the set would end with 104 values.
    EXPECT_EQ(mapped, 105u);
    EXPECT_EQ(codes.size(), 105u) << "every code from 0 to 104 has exactly one scancode";
}

// The table works as an exclusion list here: a scancode that the translator maps but the table
// lacks fails this test. With 105 scancodes listed, 495 of the 600 tried must come back as
// unknown. The range runs past SDL_NUM_SCANCODES, so values outside SDL's own enumeration are
// covered as well.
TEST(TranslateScancodeTest, EverythingElseIsUnknown)
{
    std::set<uint32_t> listed;
    for (const KeyRow& row : kKeyRows)
        listed.insert(row.scancodes.begin(), row.scancodes.end());
    for (uint32_t scancode = 0; scancode < 600; ++scancode)
    {
        if (listed.count(scancode) == 0)
        {
            EXPECT_EQ(static_cast<int>(TranslateScancode(scancode)), kUnknownKey) << "scancode " << scancode;
        }
    }
}

// Uses enumerator names where the table uses numbers, which ties the two together. The values sit
// at edges: 3 is just below the first mapped scancode, 271 just above the last, and the non-US
// hash and backslash keys are gaps between mapped neighbours. 0xFFFFFFFF would turn into -1 in a
// signed comparison and slip under an upper bound check.
TEST(TranslateScancodeTest, Boundaries)
{
    const struct
    {
        uint32_t scancode;
        KeyCode code;
    } cases[] = {
        {0, KeyCode::Unknown},
        {3, KeyCode::Unknown},
        {SDL_SCANCODE_A, KeyCode::A},
        {SDL_SCANCODE_1, KeyCode::Num1},
        {SDL_SCANCODE_0, KeyCode::Num0},
        {SDL_SCANCODE_NONUSHASH, KeyCode::Unknown},
        {SDL_SCANCODE_NONUSBACKSLASH, KeyCode::Unknown},
        {SDL_SCANCODE_F13, KeyCode::Unknown},
        {SDL_SCANCODE_KP_1, KeyCode::Kp1},
        {SDL_SCANCODE_KP_0, KeyCode::Kp0},
        {SDL_SCANCODE_AC_SEARCH, KeyCode::Unknown},
        {SDL_SCANCODE_AC_BACK, KeyCode::Back},
        {SDL_SCANCODE_AC_FORWARD, KeyCode::Unknown},
        {271, KeyCode::Unknown},
        {SDL_NUM_SCANCODES, KeyCode::Unknown},
        {0xFFFFFFFFu, KeyCode::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslateScancode(c.scancode), c.code) << "scancode " << c.scancode;
}

TEST(TranslateEventTest, KeyDownAndUp)
{
    SDL_Event down = MakeSdlEvent(SDL_KEYDOWN);
    down.key.keysym.scancode = SDL_SCANCODE_A;
    down.key.repeat = 1; // a held key arrives as another press
    Event event = Translate(down);
    EXPECT_EQ(event.type, EventType::Key);
    EXPECT_EQ(event.key.released, 0);
    EXPECT_EQ(event.key.code, KeyCode::A);

    SDL_Event up = MakeSdlEvent(SDL_KEYUP);
    // Scancode 46 is the second entry of the row that starts at 37, so Equals has to be code 38.
    up.key.keysym.scancode = SDL_SCANCODE_EQUALS;
    event = Translate(up);
    EXPECT_EQ(event.type, EventType::Key);
    EXPECT_EQ(event.key.released, 1);
    EXPECT_EQ(event.key.code, KeyCode::Equals);
}

// SDL counts buttons from 1 and puts the middle one before the right one. Numbers outside 1 to 5
// still produce a mouse button event, with the button given as Unknown, so a reader of the record
// has to expect that value.
TEST(TranslateEventTest, MouseButtons)
{
    const struct
    {
        uint8_t sdlButton;
        MouseButton button;
    } cases[] = {
        {0, MouseButton::Unknown}, {1, MouseButton::Left},   {2, MouseButton::Middle},  {3, MouseButton::Right},
        {4, MouseButton::X1},      {5, MouseButton::X2},     {6, MouseButton::Unknown}, {255, MouseButton::Unknown},
    };
    for (const auto& c : cases)
    {
        for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP})
        {
            SDL_Event sdlEvent = MakeSdlEvent(type);
            sdlEvent.button.button = c.sdlButton;
            // A negative coordinate shows that the sign survives the copy into the record.
            sdlEvent.button.x = -12;
            sdlEvent.button.y = 900;
            const Event event = Translate(sdlEvent);
            EXPECT_EQ(event.type, EventType::MouseButton);
            EXPECT_EQ(event.mouseButton.released, type == SDL_MOUSEBUTTONUP ? 1 : 0);
            EXPECT_EQ(event.mouseButton.button, c.button) << "SDL button " << int(c.sdlButton);
            EXPECT_EQ(event.mouseButton.x, -12);
            EXPECT_EQ(event.mouseButton.y, 900);
        }
    }
}

// The four motion values all differ, so a mix-up of x with y or of position with relative movement
// shows.
TEST(TranslateEventTest, MouseMotionAndWheel)
{
    SDL_Event motion = MakeSdlEvent(SDL_MOUSEMOTION);
    motion.motion.x = 700;
    motion.motion.y = 450;
    motion.motion.xrel = -3;
    motion.motion.yrel = 5;
    Event event = Translate(motion);
    EXPECT_EQ(event.type, EventType::MouseMotion);
    EXPECT_EQ(event.mouseMotion.x, 700);
    EXPECT_EQ(event.mouseMotion.y, 450);
    EXPECT_EQ(event.mouseMotion.xrel, -3);
    EXPECT_EQ(event.mouseMotion.yrel, 5);

    SDL_Event wheel = MakeSdlEvent(SDL_MOUSEWHEEL);
    wheel.wheel.x = -1;
    wheel.wheel.y = 2;
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED; // reported as SDL gives it, never inverted
    event = Translate(wheel);
    EXPECT_EQ(event.type, EventType::MouseWheel);
    EXPECT_EQ(event.mouseWheel.x, -1);
    EXPECT_EQ(event.mouseWheel.y, 2);
}

TEST(TranslateEventTest, TouchPhases)
{
    const struct
    {
        uint32_t type;
        TouchPhase phase;
    } cases[] = {
        {SDL_FINGERUP, TouchPhase::Up},
        {SDL_FINGERDOWN, TouchPhase::Down},
        {SDL_FINGERMOTION, TouchPhase::Motion},
    };
    for (const auto& c : cases)
    {
        SDL_Event sdlEvent = MakeSdlEvent(c.type);
        // These fractions are exact in binary, which is why the checks below can compare floats
        // with EXPECT_EQ.
        sdlEvent.tfinger.x = 0.25f;
        sdlEvent.tfinger.y = 0.75f;
        sdlEvent.tfinger.dx = -0.5f;
        sdlEvent.tfinger.dy = 0.125f;
        const Event event = Translate(sdlEvent);
        EXPECT_EQ(event.type, EventType::Touch);
        EXPECT_EQ(event.touch.phase, c.phase);
        EXPECT_EQ(event.touch.x, 0.25f);
        EXPECT_EQ(event.touch.y, 0.75f);
        EXPECT_EQ(event.touch.dx, -0.5f);
        EXPECT_EQ(event.touch.dy, 0.125f);
    }
}

// MISC1 directly follows the last mapped button in SDL's numbering, so it tests the upper edge of
// the range. An unmapped button is still reported as a controller button event, marked Invalid,
// and not refused with -1.
TEST(TranslateEventTest, ControllerButtons)
{
    const struct
    {
        uint8_t sdlButton;
        ControllerButton button;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_A, ControllerButton::A},
        {SDL_CONTROLLER_BUTTON_B, ControllerButton::B},
        {SDL_CONTROLLER_BUTTON_X, ControllerButton::X},
        {SDL_CONTROLLER_BUTTON_Y, ControllerButton::Y},
        {SDL_CONTROLLER_BUTTON_BACK, ControllerButton::Back},
        {SDL_CONTROLLER_BUTTON_GUIDE, ControllerButton::Guide},
        {SDL_CONTROLLER_BUTTON_START, ControllerButton::Start},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, ControllerButton::LeftStick},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, ControllerButton::RightStick},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, ControllerButton::LeftShoulder},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, ControllerButton::RightShoulder},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, ControllerButton::DPadUp},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, ControllerButton::DPadDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, ControllerButton::DPadLeft},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, ControllerButton::DPadRight},
        {SDL_CONTROLLER_BUTTON_MISC1, ControllerButton::Invalid},
        {255, ControllerButton::Invalid}, // SDL_CONTROLLER_BUTTON_INVALID as SDL stores it
    };
    for (const auto& c : cases)
    {
        for (uint32_t type : {SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP})
        {
            SDL_Event sdlEvent = MakeSdlEvent(type);
            sdlEvent.cbutton.which = 7;
            sdlEvent.cbutton.button = c.sdlButton;
            const Event event = Translate(sdlEvent);
            EXPECT_EQ(event.type, EventType::ControllerButton);
            EXPECT_EQ(event.controllerButton.released, type == SDL_CONTROLLERBUTTONUP ? 1 : 0);
            EXPECT_EQ(event.controllerButton.controller, 7);
            EXPECT_EQ(event.controllerButton.button, c.button) << "SDL button " << int(c.sdlButton);
        }
    }
}

// Values are divided by 32767, so -32768 gives -1.0000305 and a reader must not assume a result
// within -1 to 1. The two Y axes also change sign: 16384 on RIGHTY becomes -0.50001526, while the
// same value on RIGHTX stays positive. Axis numbers from 6 up are reported as Invalid, with the
// value scaled and the sign kept.
TEST(TranslateEventTest, ControllerAxesAndScaling)
{
    const struct
    {
        uint8_t sdlAxis;
        int16_t sdlValue;
        ControllerAxis axis;
        float value;
    } cases[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, -32768, ControllerAxis::LeftX, -1.0000305f},
        {SDL_CONTROLLER_AXIS_LEFTX, 32767, ControllerAxis::LeftX, 1.0f},
        {SDL_CONTROLLER_AXIS_LEFTY, -32768, ControllerAxis::LeftY, 1.0000305f},
        {SDL_CONTROLLER_AXIS_LEFTY, 32767, ControllerAxis::LeftY, -1.0f},
        {SDL_CONTROLLER_AXIS_RIGHTX, 16384, ControllerAxis::RightX, 0.50001526f},
        {SDL_CONTROLLER_AXIS_RIGHTY, 16384, ControllerAxis::RightY, -0.50001526f},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0, ControllerAxis::TriggerLeft, 0.0f},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, ControllerAxis::TriggerRight, 1.0f},
        {6, 100, ControllerAxis::Invalid, 100.0f / 32767.0f},
        {255, 100, ControllerAxis::Invalid, 100.0f / 32767.0f},
    };
    for (const auto& c : cases)
    {
        const Event event = Translate(AxisEvent(c.sdlAxis, c.sdlValue));
        EXPECT_EQ(event.type, EventType::ControllerAxis);
        EXPECT_EQ(event.controllerAxis.controller, 3);
        EXPECT_EQ(event.controllerAxis.axis, c.axis) << "SDL axis " << int(c.sdlAxis);
        EXPECT_FLOAT_EQ(event.controllerAxis.value, c.value)
            << "SDL axis " << int(c.sdlAxis) << " value " << c.sdlValue;
    }
    // Pins the number behind the last valid axis, so reordering or extending the enumeration ahead
    // of it fails here.
    EXPECT_EQ(static_cast<int>(ControllerAxis::TriggerRight), 5);
}

// SDL fills which with a device index when a controller is added and with an instance id when one
// is removed. Both arrive unchanged in the same field, so a reader has to look at removed to know
// which kind of number it holds.
TEST(TranslateEventTest, ControllerDevices)
{
    for (uint32_t type : {SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEREMOVED})
    {
        SDL_Event sdlEvent = MakeSdlEvent(type);
        sdlEvent.cdevice.which = 2;
        const Event event = Translate(sdlEvent);
        EXPECT_EQ(event.type, EventType::ControllerDevice);
        EXPECT_EQ(event.controllerDevice.removed, type == SDL_CONTROLLERDEVICEREMOVED ? 1 : 0);
        EXPECT_EQ(event.controllerDevice.controller, 2);
    }
}

TEST(TranslateEventTest, QuitHasAnAllZeroPayload)
{
    const Event event = Translate(MakeSdlEvent(SDL_QUIT));
    EXPECT_EQ(event.type, EventType::Quit);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&event);
    // The loop starts at 1 because byte 0 holds the type. Translate filled the record with 0xAB
    // beforehand, so zeros here mean that the translation wrote them.
    for (size_t i = 1; i < sizeof(event); ++i)
        EXPECT_EQ(bytes[i], 0) << "byte " << i;
}

// Several of these types are close relatives of handled ones, such as the remapped notice beside
// added and removed, so matching whole families of events would fail here.
TEST(TranslateEventTest, OtherKindsGiveMinusOneAndLeaveTheEvent)
{
    const uint32_t others[] = {SDL_WINDOWEVENT,       SDL_CONTROLLERDEVICEREMAPPED, SDL_TEXTINPUT, SDL_JOYAXISMOTION,
                               SDL_JOYBUTTONDOWN,     SDL_CONTROLLERTOUCHPADDOWN,   SDL_DROPFILE,  SDL_USEREVENT,
                               SDL_APP_TERMINATING};
    const Event marked = MarkedEvent();
    for (uint32_t type : others)
    {
        const SDL_Event sdlEvent = MakeSdlEvent(type);
        // A fresh copy for each type keeps a stray write in one round from hiding or causing a
        // failure in the next.
        Event event = marked;
        EXPECT_EQ(TranslateEvent(&sdlEvent, &event), -1) << "SDL type 0x" << std::hex << type;
        EXPECT_EQ(std::memcmp(&event, &marked, sizeof(event)), 0) << "SDL type 0x" << std::hex << type;
    }
}
