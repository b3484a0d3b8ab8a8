/*
 * Ends the process on a broken internal assumption after writing the reason to stderr, and builds
 * printf-style strings for such messages.
 */
#include "platform/Assert.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace ardeno {

void fail(const char* sourceFile, const std::string& message) {
    std::fprintf(stderr, "*** Assertion failure in %s: %s\n", sourceFile, message.c_str());
    std::fflush(stderr);
    std::abort();
}

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
    // writing pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // The extra byte is for vsnprintf's terminator, which lands on the string's own.
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    va_end(args);
    return out;
}

}  // namespace ardeno
