/*
 * Translates SDL events into the engine's own records, so that code receiving them needs no SDL
 * constants. TranslateEvent picks the record type and fills the matching payload; small helpers
 * map keys, buttons, axes and touch phases. Scancodes go through a table built at compile time
 * from runs of consecutive codes, while buttons use a lookup or an offset. Input of a known kind
 * but with an unrecognised code still yields an event, carrying Unknown or Invalid, whereas an
 * unhandled event type yields -1.
 */
#include "Event.h"

#include <array>
#include <cstring>

namespace
{
// A run of consecutive scancodes mapping to consecutive key codes.
struct ScancodeRun
{
    uint32_t first;
    KeyCode code;
    uint32_t count;
};

// A run is valid only where SDL's numbering and KeyCode list the keys in the same order, so
// inserting or moving a KeyCode member can break one. The arrows take four entries because SDL
// numbers them right, left, down, up, the reverse of KeyCode.
constexpr ScancodeRun kScancodeRuns[] = {
    {SDL_SCANCODE_A, KeyCode::A, 26},
    {SDL_SCANCODE_1, KeyCode::Num1, 10}, // 1 to 9, then 0
    {SDL_SCANCODE_GRAVE, KeyCode::Grave, 1},
    {SDL_SCANCODE_MINUS, KeyCode::Minus, 5}, // - = [ ] backslash
    {SDL_SCANCODE_SEMICOLON, KeyCode::Semicolon, 2},
    {SDL_SCANCODE_COMMA, KeyCode::Comma, 3},
    {SDL_SCANCODE_F1, KeyCode::F1, 12},
    {SDL_SCANCODE_BACKSPACE, KeyCode::Backspace, 1},
    {SDL_SCANCODE_RETURN, KeyCode::Return, 1},
    {SDL_SCANCODE_SPACE, KeyCode::Space, 1},
    {SDL_SCANCODE_ESCAPE, KeyCode::Escape, 1},
    {SDL_SCANCODE_TAB, KeyCode::Tab, 1},
    {SDL_SCANCODE_CAPSLOCK, KeyCode::CapsLock, 1},
    {SDL_SCANCODE_LSHIFT, KeyCode::LeftShift, 1},
    {SDL_SCANCODE_LCTRL, KeyCode::LeftCtrl, 1},
    {SDL_SCANCODE_LGUI, KeyCode::LeftGui, 1},
    {SDL_SCANCODE_LALT, KeyCode::LeftAlt, 1},
    {SDL_SCANCODE_RSHIFT, KeyCode::RightShift, 1},
    {SDL_SCANCODE_RCTRL, KeyCode::RightCtrl, 1},
    {SDL_SCANCODE_RGUI, KeyCode::RightGui, 1},
    {SDL_SCANCODE_RALT, KeyCode::RightAlt, 1},
    {SDL_SCANCODE_APPLICATION, KeyCode::Application, 1},
    {SDL_SCANCODE_PRINTSCREEN, KeyCode::PrintScreen, 4}, // print screen, scroll lock, pause, insert
    {SDL_SCANCODE_DELETE, KeyCode::Delete, 1},
    {SDL_SCANCODE_HOME, KeyCode::Home, 1},
    {SDL_SCANCODE_END, KeyCode::End, 1},
    {SDL_SCANCODE_PAGEUP, KeyCode::PageUp, 1},
    {SDL_SCANCODE_PAGEDOWN, KeyCode::PageDown, 1},
    {SDL_SCANCODE_UP, KeyCode::Up, 1},
    {SDL_SCANCODE_DOWN, KeyCode::Down, 1},
    {SDL_SCANCODE_LEFT, KeyCode::Left, 1},
    {SDL_SCANCODE_RIGHT, KeyCode::Right, 1},
    {SDL_SCANCODE_NUMLOCKCLEAR, KeyCode::NumLock, 6}, // num lock, / * - + enter
    {SDL_SCANCODE_KP_PERIOD, KeyCode::KpPeriod, 1},
    {SDL_SCANCODE_KP_1, KeyCode::Kp1, 10}, // 1 to 9, then 0
    {SDL_SCANCODE_AC_BACK, KeyCode::Back, 1},
};

using KeyTable = std::array<KeyCode, SDL_SCANCODE_AC_BACK + 1>;

constexpr KeyTable BuildKeyTable()
{
    KeyTable table{};
    // A zeroed entry would read as KeyCode::A, whose value is 0, so the gaps between runs have to
    // be filled explicitly.
    for (KeyCode& code : table)
        code = KeyCode::Unknown;
    // For the run from SDL_SCANCODE_1 (30), i = 9 sets entry 39, the 0 key, to Num0.
    for (const ScancodeRun& run : kScancodeRuns)
        for (uint32_t i = 0; i < run.count; ++i)
            table[run.first + i] = static_cast<KeyCode>(static_cast<uint32_t>(run.code) + i);
    return table;
}

// Because this is evaluated at compile time, a run that reaches past the end of the table stops
// the build.
constexpr KeyTable kKeyTable = BuildKeyTable();

// Indexed by SDL's button number; the engine orders the pad before the menu buttons.
constexpr ControllerButton kControllerButtons[] = {
    ControllerButton::A,
    ControllerButton::B,
    ControllerButton::X,
    ControllerButton::Y,
    ControllerButton::Back,
    ControllerButton::Guide,
    ControllerButton::Start,
    ControllerButton::LeftStick,
    ControllerButton::RightStick,
    ControllerButton::LeftShoulder,
    ControllerButton::RightShoulder,
    ControllerButton::DPadUp,
    ControllerButton::DPadDown,
    ControllerButton::DPadLeft,
    ControllerButton::DPadRight,
};

MouseButton TranslateMouseButton(uint8_t button)
{
    // SDL counts buttons from 1: left 1 becomes 0 and right 3 becomes 2, matching MouseButton.
    // Zero is rejected first, as the subtraction would otherwise give -1.
    if (button < SDL_BUTTON_LEFT || button > SDL_BUTTON_X2)
        return MouseButton::Unknown;
    return static_cast<MouseButton>(button - SDL_BUTTON_LEFT);
}

ControllerButton TranslateControllerButton(uint8_t button)
{
    // The table has 15 entries, so a button numbered 15 or above is Invalid, while number 11 gives
    // DPadUp.
    if (button >= sizeof(kControllerButtons) / sizeof(kControllerButtons[0]))
        return ControllerButton::Invalid;
    return kControllerButtons[button];
}

ControllerAxis TranslateControllerAxis(uint8_t axis)
{
    if (axis > SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
        return ControllerAxis::Invalid;
    // A plain cast works because ControllerAxis lists its axes in SDL's order, 0 to 5; moving a
    // member would break it.
    return static_cast<ControllerAxis>(axis);
}

// No clamping, so -32768 gives slightly beyond -1; the Y axes flip so that up is positive.
float ScaleAxisValue(uint8_t axis, int16_t value)
{
    // Dividing by 32767 makes the largest positive reading exactly 1; a left stick Y of 32767,
    // pushed fully down, becomes -1.
    const float scaled = static_cast<float>(value) / 32767.0f;
    const bool flipped = axis == SDL_CONTROLLER_AXIS_LEFTY || axis == SDL_CONTROLLER_AXIS_RIGHTY;
    return flipped ? -scaled : scaled;
}

TouchPhase TranslateTouchPhase(uint32_t type)
{
    if (type == SDL_FINGERDOWN)
        return TouchPhase::Down;
    // Everything but down and up counts as motion, so callers must pass a finger event type.
    return type == SDL_FINGERUP ? TouchPhase::Up : TouchPhase::Motion;
}
}

KeyCode TranslateScancode(uint32_t scancode)
{
    // The last valid index is SDL_SCANCODE_AC_BACK; larger scancodes are refused here, and
    // unmapped ones inside the table already hold Unknown.
    return scancode < kKeyTable.size() ? kKeyTable[scancode] : KeyCode::Unknown;
}

int TranslateEvent(const SDL_Event* sdlEvent, Event* event)
{
    switch (sdlEvent->type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        event->type = EventType::Key;
        // Auto-repeated key downs pass through as further presses, as SDL's repeat field is not
        // looked at.
        event->key.released = sdlEvent->type == SDL_KEYUP;
        event->key.code = TranslateScancode(sdlEvent->key.keysym.scancode);
        return 0;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        event->type = EventType::MouseButton;
        event->mouseButton.released = sdlEvent->type == SDL_MOUSEBUTTONUP;
        event->mouseButton.button = TranslateMouseButton(sdlEvent->button.button);
        event->mouseButton.x = sdlEvent->button.x;
        event->mouseButton.y = sdlEvent->button.y;
        return 0;
    case SDL_MOUSEMOTION:
        event->type = EventType::MouseMotion;
        event->mouseMotion.x = sdlEvent->motion.x;
        event->mouseMotion.y = sdlEvent->motion.y;
        event->mouseMotion.xrel = sdlEvent->motion.xrel;
        event->mouseMotion.yrel = sdlEvent->motion.yrel;
        return 0;
    case SDL_MOUSEWHEEL:
        event->type = EventType::MouseWheel;
        event->mouseWheel.x = sdlEvent->wheel.x;
        event->mouseWheel.y = sdlEvent->wheel.y;
        return 0;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        event->type = EventType::Touch;
        event->touch.phase = TranslateTouchPhase(sdlEvent->type);
        event->touch.x = sdlEvent->tfinger.x;
        event->touch.y = sdlEvent->tfinger.y;
        event->touch.dx = sdlEvent->tfinger.dx;
        event->touch.dy = sdlEvent->tfinger.dy;
        return 0;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        event->type = EventType::ControllerButton;
        event->controllerButton.released = sdlEvent->type == SDL_CONTROLLERBUTTONUP;
        event->controllerButton.controller = sdlEvent->cbutton.which;
        event->controllerButton.button = TranslateControllerButton(sdlEvent->cbutton.button);
        return 0;
    case SDL_CONTROLLERAXISMOTION:
        event->type = EventType::ControllerAxis;
        event->controllerAxis.controller = sdlEvent->caxis.which;
        event->controllerAxis.axis = TranslateControllerAxis(sdlEvent->caxis.axis);
        event->controllerAxis.value = ScaleAxisValue(sdlEvent->caxis.axis, sdlEvent->caxis.value);
        return 0;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
        event->type = EventType::ControllerDevice;
        event->controllerDevice.removed = sdlEvent->type == SDL_CONTROLLERDEVICEREMOVED;
        event->controllerDevice.controller = sdlEvent->cdevice.which;
        return 0;
    case SDL_QUIT:
        // The whole record is cleared before the type is set, since the reverse order would wipe
        // the type.
        std::memset(event, 0, sizeof(*event));
        event->type = EventType::Quit;
        return 0;
    default:
        return -1;
    }
}
