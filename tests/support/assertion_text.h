#pragma once
// Reading what a ZEPH_ASSERT that a piece of code trips says.
#include <functional>
#include <string>

#include "zeph/core/assert.h"

namespace vorn_test {

// Runs `f` and returns the message of the assertion it fails, or "" when it passes.
inline std::string assertionText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const zeph::AssertionFailedError& e) {
        return e.what();
    }
    return "";
}

// Runs `f` and returns the condition quoted in the message of the assertion it fails (the whole
// message when it quotes none), or "" when it passes.
inline std::string failedAssertion(const std::function<void()>& f)
{
    const std::string what = assertionText(f);
    const auto begin = what.find('\'');
    const auto end = what.rfind('\'');
    return begin == std::string::npos ? what : what.substr(begin + 1, end - begin - 1);
}

} // namespace vorn_test
