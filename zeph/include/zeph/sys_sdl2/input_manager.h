#pragma once
// Named logical inputs bound to SDL scancodes, polled once per frame.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zeph {

class SysModule;

struct Input {
    explicit Input(const std::string& n) : name(n) {}
    bool justPressed() const { return count != 0 && prevCount == 0; }

    std::string name;
    int count = 0;     // bound keys down at the last update
    int prevCount = 0; // the same, one update earlier
};

class InputManager {
public:
    explicit InputManager(SysModule* sys);

    Input* addInput(const std::string& name);
    void mapScanCode(Input* input, int scancode);
    void update();

private:
    SysModule* _sys;
    std::vector<std::unique_ptr<Input>> _inputs;
    std::unordered_map<int, std::vector<Input*>> _scanCodes;
};

} // namespace zeph
