#pragma once
#include <cstdint>

#include <SDL.h>

// The engine's own event vocabulary; handlers never see an SDL type.

enum class EventType : uint8_t
{
    Key = 1,
    MouseButton = 2,
    MouseMotion = 3,
    MouseWheel = 4,
    Touch = 5,
    ControllerButton = 6,
    ControllerAxis = 7,
    ControllerDevice = 8,
    Quit = 11,
};

// Physical key positions, whatever the keyboard layout.
enum class KeyCode : uint8_t
{
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9, Num0,
    Grave, Minus, Equals, LeftBracket, RightBracket, Backslash, Semicolon, Apostrophe, Comma, Period, Slash,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Backspace, Return, Space, Escape, Tab, CapsLock,
    LeftShift, LeftCtrl, LeftGui, LeftAlt, RightShift, RightCtrl, RightGui, RightAlt,
    Application, PrintScreen, ScrollLock, Pause, Insert, Delete, Home, End, PageUp, PageDown,
    Up, Down, Left, Right,
    NumLock, KpDivide, KpMultiply, KpMinus, KpPlus, KpEnter, KpPeriod,
    Kp1, Kp2, Kp3, Kp4, Kp5, Kp6, Kp7, Kp8, Kp9, Kp0,
    Back,
    Unknown,
};

enum class MouseButton : uint8_t
{
    Left,
    Middle,
    Right,
    X1,
    X2,
    Unknown,
};

enum class TouchPhase : uint8_t
{
    Up,
    Down,
    Motion,
};

enum class ControllerButton : uint8_t
{
    A, B, X, Y,
    DPadUp, DPadDown, DPadLeft, DPadRight,
    Back, Guide, Start,
    LeftShoulder, RightShoulder, LeftStick, RightStick,
    Invalid,
};

enum class ControllerAxis : uint8_t
{
    LeftX,
    LeftY,
    RightX,
    RightY,
    TriggerLeft,
    TriggerRight,
    Invalid,
};

struct KeyEvent
{
    uint8_t released; // 1 when the key went up
    KeyCode code;
};

struct MouseButtonEvent
{
    uint8_t released;
    MouseButton button;
    int32_t x; // window coordinates
    int32_t y;
};

struct MouseMotionEvent
{
    int32_t x;
    int32_t y;
    int32_t xrel; // since the previous motion event
    int32_t yrel;
};

struct MouseWheelEvent
{
    int32_t x;
    int32_t y;
};

struct TouchEvent
{
    TouchPhase phase;
    float x; // 0..1 over the touch surface
    float y;
    float dx; // -1..1
    float dy;
};

struct ControllerButtonEvent
{
    uint8_t released;
    int32_t controller; // SDL joystick instance id
    ControllerButton button;
};

struct ControllerAxisEvent
{
    int32_t controller; // SDL joystick instance id
    ControllerAxis axis;
    float value; // sticks -1..1 with up positive, triggers 0..1
};

struct ControllerDeviceEvent
{
    uint8_t removed;
    int32_t controller; // device index on arrival, instance id on removal
};

// Only the payload of the record's own type holds a defined value; Quit has none and is all zero.
struct Event
{
    EventType type;
    union
    {
        KeyEvent key;
        MouseButtonEvent mouseButton;
        MouseMotionEvent mouseMotion;
        MouseWheelEvent mouseWheel;
        TouchEvent touch;
        ControllerButtonEvent controllerButton;
        ControllerAxisEvent controllerAxis;
        ControllerDeviceEvent controllerDevice;
    };
};
static_assert(sizeof(Event) == 24, "an event record is 24 bytes");

// 0 when the SDL event is of a kind the engine knows and the event has been written; -1 otherwise, with the event
// left untouched.
int TranslateEvent(const SDL_Event* sdlEvent, Event* event);

KeyCode TranslateScancode(uint32_t scancode);
