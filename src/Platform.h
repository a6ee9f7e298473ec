#pragma once
// The few operating-system services the engine needs: console text attributes, the performance counter and the
// error message box. The console keeps a Windows-style attribute word (foreground in the low four bits: blue 1,
// green 2, red 4, intensity 8; background in the high four) and shows the foreground with ANSI colours on a terminal.

#include <cstdint>
#include <cstdio>

struct SDL_Window;

namespace Platform
{
// Reads the attribute word of the console behind the stream; false (and nothing read) when it is not a terminal.
bool GetConsoleTextAttribute(FILE* stream, uint16_t* attributes);

// Sets the attribute word and emits its foreground colour; false without effect when it is not a terminal.
bool SetConsoleTextAttribute(FILE* stream, uint16_t attributes);

// The ANSI escape sequence that shows a foreground attribute (low four bits), e.g. "\x1b[91m" for 12.
const char* AnsiForeground(uint16_t attributes);

int64_t QueryPerformanceCounter();
int64_t QueryPerformanceFrequency();

// A modal error box with an OK button, owned by the window when it is given, unowned otherwise.
void ShowErrorMessageBox(SDL_Window* owner, const char* message, const char* caption);
}
