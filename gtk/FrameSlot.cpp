#include "gtk/FrameSlot.h"

#include <gdk/gdk.h>

#include <cstdlib>
#include <string_view>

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

namespace {

// Whether GTK draws with its software (cairo) renderer: the program picks it where GL is software.
bool drawsWithCairo() {
    const char* renderer = std::getenv("GSK_RENDERER");
    return renderer && std::string_view(renderer) == "cairo";
}

// The GDK format of a 32-bit frame, by its byte order and its alpha. An opaque frame (its alpha
// byte 255, to skip) is the same bytes straight or premultiplied, so it goes in the form the
// renderer takes cheaply: GTK 4.8's cairo renderer converts straight 8-bit RGBA or BGRA in a plain
// loop but every premultiplied format by way of floats, several times slower, while its GL renderer
// uploads premultiplied ones as they are and converts straight ones.
GdkMemoryFormat memoryFormatFor(const BitmapLayout& layout) {
    const bool bgra = layout.byteOrder == ByteOrder::Little32;
    bool premultiplied = false;
    switch (layout.alphaInfo) {
        case AlphaInfo::PremultipliedFirst:
        case AlphaInfo::PremultipliedLast:
            premultiplied = true;
            break;
        case AlphaInfo::NoneSkipFirst:
        case AlphaInfo::NoneSkipLast:
            premultiplied = !drawsWithCairo();
            break;
        default:
            break;
    }
    if (premultiplied) return bgra ? GDK_MEMORY_B8G8R8A8_PREMULTIPLIED : GDK_MEMORY_R8G8B8A8_PREMULTIPLIED;
    return bgra ? GDK_MEMORY_B8G8R8A8 : GDK_MEMORY_R8G8B8A8;
}

}  // namespace

Glib::RefPtr<Gdk::Texture> textureForFrame(const Bitmap& frame) {
    if (frame.empty() || !frame.data()) return {};
    auto* owner = new Bitmap(frame);
    GBytes* bytes = g_bytes_new_with_free_func(
        owner->data(), owner->byteCount(), [](gpointer data) { delete static_cast<Bitmap*>(data); }, owner);
    GdkTexture* texture = gdk_memory_texture_new(frame.width(), frame.height(),
                                                 memoryFormatFor(frame.layout()), bytes, frame.bytesPerRow());
    g_bytes_unref(bytes);
    return Glib::wrap(texture);
}

}  // namespace ardeno::gtk
