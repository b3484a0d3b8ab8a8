#include "gtk/FrameSlot.h"

#include <gdk/gdk.h>

#include "platform/MainQueue.h"

namespace ardeno::gtk {

struct FrameSlot::State {
    std::mutex mutex;
    std::optional<Bitmap> frame;
    bool wakeUpPending = false;
    bool closed = false;
    std::uint64_t delivered = 0, dropped = 0;
    std::function<void(const Bitmap&)> onFrame;
};

FrameSlot::FrameSlot(std::function<void(const Bitmap&)> onFrame) : state_(std::make_shared<State>()) {
    state_->onFrame = std::move(onFrame);
}

FrameSlot::~FrameSlot() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->frame.reset();
}

void FrameSlot::put(const Bitmap& frame) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed) return;
        if (state_->frame) ++state_->dropped;
        state_->frame = frame;
        if (state_->wakeUpPending) return;
        state_->wakeUpPending = true;
    }
    MainQueue::current().post([weak = std::weak_ptr<State>(state_)] {
        auto state = weak.lock();
        if (!state) return;
        std::optional<Bitmap> frame;
        {
            std::lock_guard lock(state->mutex);
            state->wakeUpPending = false;
            if (state->closed || !state->frame) return;
            frame = std::move(state->frame);
            state->frame.reset();
            ++state->delivered;
        }
        state->onFrame(*frame);
    });
}

std::uint64_t FrameSlot::delivered() const {
    std::lock_guard lock(state_->mutex);
    return state_->delivered;
}

std::uint64_t FrameSlot::dropped() const {
    std::lock_guard lock(state_->mutex);
    return state_->dropped;
}

Glib::RefPtr<Gdk::Texture> textureForFrame(const Bitmap& frame) {
    if (frame.empty() || !frame.data()) return {};
    auto* owner = new Bitmap(frame);
    GBytes* bytes = g_bytes_new_with_free_func(
        owner->data(), owner->byteCount(), [](gpointer data) { delete static_cast<Bitmap*>(data); }, owner);
    GdkTexture* texture = gdk_memory_texture_new(
        frame.width(), frame.height(), GDK_MEMORY_R8G8B8A8_PREMULTIPLIED, bytes, frame.bytesPerRow());
    g_bytes_unref(bytes);
    return Glib::wrap(texture);
}

}  // namespace ardeno::gtk
