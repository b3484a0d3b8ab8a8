// The one assertion helper for internal-consistency failures: logs the fixed message with the
// source file it names, then aborts. Only programming errors come here; anything a user or a
// file can cause is an Error value instead.
#pragma once

#include <string>

namespace ardeno {

[[noreturn]] void fail(const char* sourceFile, const std::string& message);

// printf-style formatting for the messages that carry a number ("Incomplete filter FBO: %d").
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ardeno

#define ARDENO_ASSERT(condition, sourceFile, message) \
    do {                                              \
        if (!(condition)) ::ardeno::fail((sourceFile), (message)); \
    } while (0)
