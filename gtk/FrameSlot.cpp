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
    const BitmapLayout& layout = frame.layout();
    const bool bgra =
        layout.byteOrder == ByteOrder::Little32 &&
        (layout.alphaInfo == AlphaInfo::PremultipliedFirst || layout.alphaInfo == AlphaInfo::NoneSkipFirst);
    GdkTexture* texture =
        gdk_memory_texture_new(frame.width(), frame.height(),
                               bgra ? GDK_MEMORY_B8G8R8A8_PREMULTIPLIED : GDK_MEMORY_R8G8B8A8_PREMULTIPLIED,
                               bytes, frame.bytesPerRow());
    g_bytes_unref(bytes);
    return Glib::wrap(texture);
}

Bitmap nativeOrderFrame(const Bitmap& frame) {
    const BitmapLayout& from = frame.layout();
    // Engine frames are opaque RGBA: straight or premultiplied alpha are the same bytes.
    const bool rgba = from.alphaInfo == AlphaInfo::Last || from.alphaInfo == AlphaInfo::PremultipliedLast ||
                      from.alphaInfo == AlphaInfo::NoneSkipLast;
    if (frame.empty() || !frame.data() || from.bitsPerPixel != 32 || from.bitsPerComponent != 8 || !rgba ||
        from.byteOrder != ByteOrder::Default)
        return frame;
    const std::size_t rowBytes = static_cast<std::size_t>(frame.width()) * 4;
    std::vector<std::uint8_t> pixels = takePixelBuffer(rowBytes * static_cast<std::size_t>(frame.height()));
    for (int y = 0; y < frame.height(); ++y) {
        const std::uint8_t* src = frame.data() + static_cast<std::size_t>(y) * from.bytesPerRow;
        std::uint8_t* dst = pixels.data() + static_cast<std::size_t>(y) * rowBytes;
        for (std::size_t x = 0; x < rowBytes; x += 4) {
            dst[x] = src[x + 2];
            dst[x + 1] = src[x + 1];
            dst[x + 2] = src[x];
            dst[x + 3] = src[x + 3];
        }
    }
    BitmapLayout layout = from;
    layout.bytesPerRow = rowBytes;
    layout.alphaInfo = AlphaInfo::PremultipliedFirst;
    layout.byteOrder = ByteOrder::Little32;
    return Bitmap(layout, std::move(pixels));
}

}  // namespace ardeno::gtk
