#pragma once
// What a player does and sees on the test's X display: real key presses through the X server
// (XTest, by xdotool) and the pixels of a window as the server shows them.
#include <SDL.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vorn_test {

struct Pixel {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::string toString(const Pixel& p);
inline void PrintTo(const Pixel& p, std::ostream* out) { *out << toString(p); }

// Waits for a window with exactly this title, focuses it and presses key (an X keysym name
// such as "space"); keyUp releases it again. False when xdotool failed or timed out.
bool keyDownInWindow(const std::string& title, const std::string& key);
bool keyUp(const std::string& key);
// Waits (up to its own timeout) until a window with this title exists.
bool waitForWindow(const std::string& title);

// The window's contents on the X server, rows top first; empty when it cannot be read.
std::vector<Pixel> captureWindow(SDL_Window* window, int* width, int* height);

// The window's _NET_WM_ICON property as the X server holds it: width, height, then one ARGB
// number per pixel; empty when there is none.
std::vector<unsigned long> windowIcon(SDL_Window* window);

} // namespace vorn_test
