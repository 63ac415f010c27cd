#pragma once
// Assertions that stay on in every build and throw instead of aborting.
#include <stdexcept>
#include <string>

namespace zeph {

class AssertionFailedError : public std::logic_error {
public:
    explicit AssertionFailedError(const std::string& message) : std::logic_error(message) {}
};

// "file:line: Assertion failed: 'expr'.\n"
std::string assertionMessage(const char* expr, const char* file, int line);

} // namespace zeph

#define ZEPH_ASSERT(expr)                                                                      \
    do {                                                                                       \
        if (!static_cast<bool>(expr))                                                          \
            throw ::zeph::AssertionFailedError(::zeph::assertionMessage(#expr, __FILE__, __LINE__)); \
    } while (false)
