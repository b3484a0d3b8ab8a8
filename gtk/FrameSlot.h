// Frames from the engine to the screen. The engine presents on its processing queue; the slot
// keeps only the newest frame not yet shown and wakes the main thread once for it, so a slow
// main thread drops frames instead of queueing them, and the processing queue never waits on it.
#pragma once

#include <gdkmm/texture.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/Image.h"

namespace ardeno::gtk {

class FrameSlot {
public:
    // onFrame runs on the main queue with the newest frame, once per wake-up.
    explicit FrameSlot(std::function<void(const Bitmap&)> onFrame);
    ~FrameSlot();
    FrameSlot(const FrameSlot&) = delete;
    FrameSlot& operator=(const FrameSlot&) = delete;

    // Any thread (the processing queue). Replaces a frame not yet taken.
    void put(const Bitmap& frame);

    // Frames handed to the main thread, and frames replaced before it took them.
    std::uint64_t delivered() const;
    std::uint64_t dropped() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The frame as a GDK memory texture over the same pixels (no copy), in the format its layout says:
// RGBA as the engine presents them, or B, G, R, A (32-bit little-endian, alpha first); straight or
// premultiplied as the frame declares. The pixels go back to the engine's buffer pool when GTK
// releases the texture.
Glib::RefPtr<Gdk::Texture> textureForFrame(const Bitmap& frame);

}  // namespace ardeno::gtk
