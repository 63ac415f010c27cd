/*
 * Formats a failed assertion as one line, such as "a.cpp:7: Assertion failed: 'p'."
 */
#include "zeph/core/assert.h"

#include <sstream>

namespace zeph {

std::string assertionMessage(const char* expr, const char* file, int line)
{
    std::ostringstream out;
    out << file << ':' << line << ": Assertion failed: '" << expr << "'.\n";
    return out.str();
}

} // namespace zeph
