/*
 * Checks the calling thread before notifyObservers copies or runs any observer.
 */
#include "app/Widgets.h"

#include "platform/Assert.h"
#include "platform/MainQueue.h"

namespace ardeno {

void assertMainThread(const char* what) {
#ifndef NDEBUG
    // The caller's phrase starts the message: "a model changed off the main thread: …".
    ARDENO_ASSERT(MainQueue::current().isMainThread(), "Widgets.h",
                  std::string(what) + " off the main thread: models belong to the main thread");
#else
    (void)what;
#endif
}

}  // namespace ardeno
