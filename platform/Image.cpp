/*
 * Manages the memory behind bitmaps and reads their 8-bit layouts. Bitmap copies share one pixel
 * vector until mutableData needs to write; when the last owner lets go, a custom deleter hands the
 * vector to a process-wide pool, from which takePixelBuffer serves later requests of the same
 * size. channelsFor translates a layout into byte positions, on which isOpaque and toRGBA both
 * rest. Image adds scale and orientation to give sizes in points.
 */
#include "platform/Image.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <mutex>

namespace ardeno {

namespace {

// Asks for transparent huge pages over the whole 2 MiB-aligned part of a large buffer that has
// not been touched yet. Faulting in fresh memory a 4 KiB page at a time costs about 14 µs a page
// here (over 150 ms for a 12-megapixel RGBA frame); in 2 MiB pages the same costs a few ms. The
// system decides whether to honour it; without huge pages nothing changes.
void adviseHugePages(void* data, std::size_t bytes) {
    constexpr std::uintptr_t kHugePage = 2u << 20;
    if (bytes < 2 * kHugePage) return;
    // Rounds the start up and the end down, so only whole huge pages inside the buffer are named:
    // 8 MiB starting at 3 MiB gives 4..10 MiB. The call is a hint, so its result is ignored.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// A few recently released large buffers, bounded in count and bytes.
class PixelBufferPool {
public:
    static PixelBufferPool& shared() {
        // Never destroyed, so bitmaps released while the process exits can still return their
        // buffers.
        static PixelBufferPool* pool = new PixelBufferPool();  // lives as long as the process
        return *pool;
    }
    // Only an exact size match is reused. A recycled buffer still holds its old pixels, whereas a
    // fresh one is zeroed, so callers must write every byte or clear it themselves. The lock ends
    // before a fresh allocation, which would otherwise hold up other threads.
    std::vector<std::uint8_t> take(std::size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            for (auto it = buffers_.begin(); it != buffers_.end(); ++it)
                if (it->size() == bytes) {
                    std::vector<std::uint8_t> found = std::move(*it);
                    heldBytes_ -= found.size();
                    buffers_.erase(it);
                    return found;
                }
        }
        std::vector<std::uint8_t> fresh;
        // Reserve, advise, then resize: resizing writes every page, and the advice helps only
        // before they are touched.
        fresh.reserve(bytes);
        adviseHugePages(fresh.data(), bytes);
        fresh.resize(bytes);
        return fresh;
    }
    // Newest buffers go to the front and the oldest are dropped from the back. With
    // 48,000,000-byte frames six fit the byte limit, so the count evicts at the seventh; at
    // 100,000,000 bytes the byte limit already evicts at the fourth.
    void give(std::vector<std::uint8_t>&& buffer) {
        if (buffer.size() < kMinimumBytes) return;
        std::lock_guard lock(mutex_);
        buffers_.push_front(std::move(buffer));
        heldBytes_ += buffers_.front().size();
        while (buffers_.size() > kMaximumBuffers || heldBytes_ > kMaximumBytes) {
            heldBytes_ -= buffers_.back().size();
            buffers_.pop_back();
        }
    }

    std::size_t clear() {
        // Declared before the lock, so it is destroyed after the mutex is released and the memory
        // is freed without blocking other threads.
        std::deque<std::vector<std::uint8_t>> released;
        std::lock_guard lock(mutex_);
        released.swap(buffers_);
        const std::size_t bytes = heldBytes_;
        heldBytes_ = 0;
        return bytes;
    }

private:
    static constexpr std::size_t kMinimumBytes = 1 << 20;
    static constexpr std::size_t kMaximumBuffers = 6;
    static constexpr std::size_t kMaximumBytes = 320u << 20;
    std::mutex mutex_;
    std::deque<std::vector<std::uint8_t>> buffers_;
    std::size_t heldBytes_ = 0;
};

// The deleter runs when the last sharing Bitmap goes. It moves the storage out before deleting the
// vector object; a buffer the pool declines is freed by that delete.
std::shared_ptr<std::vector<std::uint8_t>> recycledOnRelease(std::vector<std::uint8_t> pixels) {
    return std::shared_ptr<std::vector<std::uint8_t>>(new std::vector<std::uint8_t>(std::move(pixels)),
                                                      [](std::vector<std::uint8_t>* v) {
                                                          PixelBufferPool::shared().give(std::move(*v));
                                                          delete v;
                                                      });
}

}  // namespace

std::vector<std::uint8_t> takePixelBuffer(std::size_t bytes) { return PixelBufferPool::shared().take(bytes); }

std::size_t releaseIdlePixelBuffers() { return PixelBufferPool::shared().clear(); }

Bitmap::Bitmap(const BitmapLayout& layout, std::vector<std::uint8_t> pixels)
    : layout_(layout), pixels_(recycledOnRelease(std::move(pixels))) {}

Bitmap Bitmap::rgba(int width, int height, std::vector<std::uint8_t> pixels) {
    BitmapLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bytesPerRow = static_cast<std::size_t>(width) * 4;
    return Bitmap(layout, std::move(pixels));
}

Bitmap Bitmap::rgba(int width, int height) {
    std::vector<std::uint8_t> pixels = takePixelBuffer(static_cast<std::size_t>(width) * height * 4);
    // Needed because the buffer may be a recycled one with an earlier picture in it.
    std::fill(pixels.begin(), pixels.end(), std::uint8_t{0});
    return rgba(width, height, std::move(pixels));
}

// Copy on write: when other bitmaps share the pixels, this one moves to a private copy and they
// keep the old data. Pointers fetched from this bitmap before the call may therefore refer to the
// shared buffer.
std::uint8_t* Bitmap::mutableData() {
    if (!pixels_) return nullptr;
    if (pixels_.use_count() > 1) {
        std::vector<std::uint8_t> copy = takePixelBuffer(pixels_->size());
        std::copy(pixels_->begin(), pixels_->end(), copy.begin());
        pixels_ = recycledOnRelease(std::move(copy));
    }
    return pixels_->data();
}

namespace {

// Byte positions of R, G, B, A (-1: absent) inside one pixel of an 8-bit layout.
struct Channels {
    int r, g, b, a;
    bool premultiplied;
};

bool channelsFor(const BitmapLayout& l, Channels& c) {
    if (l.bitsPerComponent != 8 || l.floatComponents) return false;
    const int n = l.bitsPerPixel / 8;
    if (n == 1) {
        // One-byte pixels read the same byte for red, green and blue, which yields grey; for
        // alpha-only data that byte is the alpha.
        c = {0, 0, 0, l.alphaInfo == AlphaInfo::Only ? 0 : -1, false};
        return true;
    }
    if (n == 3) {
        c = {0, 1, 2, -1, false};
        return true;
    }
    if (n != 4) return false;
    const bool first = l.alphaInfo == AlphaInfo::First || l.alphaInfo == AlphaInfo::PremultipliedFirst ||
                       l.alphaInfo == AlphaInfo::NoneSkipFirst;
    const bool hasAlpha = l.alphaInfo != AlphaInfo::NoneSkipFirst && l.alphaInfo != AlphaInfo::NoneSkipLast &&
                          l.alphaInfo != AlphaInfo::None;
    const bool premultiplied =
        l.alphaInfo == AlphaInfo::PremultipliedFirst || l.alphaInfo == AlphaInfo::PremultipliedLast;
    // Byte positions in big-endian (memory) order first; a little-endian 32-bit word reverses them.
    int r = first ? 1 : 0, g = first ? 2 : 1, b = first ? 3 : 2, a = first ? 0 : 3;
    // PremultipliedFirst starts as A, R, G, B at 0, 1, 2, 3; reversed, R is 2, G is 1, B is 0 and
    // A is 3, which is B, G, R, A in memory.
    if (l.byteOrder == ByteOrder::Little32) {
        r = 3 - r;
        g = 3 - g;
        b = 3 - b;
        a = 3 - a;
    } else if (l.byteOrder == ByteOrder::Little16 || l.byteOrder == ByteOrder::Big16) {
        return false;
    }
    c = {r, g, b, hasAlpha ? a : -1, premultiplied};
    return true;
}

}  // namespace

bool Bitmap::isOpaque() const {
    Channels c{};
    // A layout that cannot be read counts as not opaque.
    if (!channelsFor(layout_, c)) return false;
    if (c.a < 0) return true;
    const auto stride = static_cast<std::size_t>(layout_.bitsPerPixel / 8);
    // Four-byte pixels go eight bytes at a time: two alphas against a mask of them.
    const std::uint64_t alphas = stride == 4 && std::endian::native == std::endian::little
                                     ? (0xFFull << (8 * c.a)) | (0xFFull << (8 * (c.a + 4)))
                                     : 0;
    // With alpha at byte 3 the mask is 0xFF000000FF000000. The second loop continues from the same
    // x, so it takes the last pixel of an odd width, or the whole row when the mask is 0.
    for (int y = 0; y < height(); ++y) {
        const std::uint8_t* p = row(y);
        std::size_t x = 0;
        if (alphas != 0)
            for (; x + 2 <= static_cast<std::size_t>(width()); x += 2) {
                std::uint64_t word;
                std::memcpy(&word, p + x * 4, sizeof word);
                if ((word & alphas) != alphas) return false;
            }
        for (; x < static_cast<std::size_t>(width()); ++x)
            if (p[x * stride + static_cast<std::size_t>(c.a)] != 255) return false;
    }
    return true;
}

Bitmap Bitmap::toRGBA() const {
    Channels c{};
    if (empty() || !data() || !channelsFor(layout_, c)) return {};
    // Already in that layout: share the pixels rather than copy a whole frame.
    if (layout_.alphaInfo == AlphaInfo::Last && layout_.bitsPerPixel == 32 &&
        layout_.byteOrder == ByteOrder::Default &&
        layout_.bytesPerRow == static_cast<std::size_t>(width()) * 4)
        return *this;
    const int w = width(), h = height(), n = layout_.bitsPerPixel / 8;
    std::vector<std::uint8_t> out = takePixelBuffer(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = row(y);
        std::uint8_t* dst = out.data() + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x, src += n, dst += 4) {
            const int a = c.a >= 0 ? src[c.a] : 255;
            std::uint8_t r = src[c.r], g = src[c.g], b = src[c.b];
            // An alpha-only pixel has no colour, so it becomes black at that alpha.
            if (n == 1 && c.a == 0) r = g = b = 0;
            // Undoes premultiplication, rounding to nearest: 100 at alpha 200 gives (25500 + 100)
            // / 200 = 128. The cap at 255 covers colours larger than their alpha. Alpha 0 is
            // skipped, which also avoids dividing by zero.
            if (c.premultiplied && a > 0 && a < 255) {
                auto un = [a](int v) {
                    return static_cast<std::uint8_t>(std::min(255, (v * 255 + a / 2) / a));
                };
                r = un(r);
                g = un(g);
                b = un(b);
            }
            dst[0] = r;
            dst[1] = g;
            dst[2] = b;
            dst[3] = static_cast<std::uint8_t>(a);
        }
    }
    return rgba(w, h, std::move(out));
}

// Size in points as shown: a 4000 x 3000 bitmap tagged Right at scale 2 is 1500 wide and 2000
// high. The sideways tags here and in height() must match isSideways in platform/Drawing.cpp.
double Image::width() const {
    const bool sideways = orientation_ == ImageOrientation::Left || orientation_ == ImageOrientation::Right ||
                          orientation_ == ImageOrientation::LeftMirrored ||
                          orientation_ == ImageOrientation::RightMirrored;
    return (sideways ? bitmap_.height() : bitmap_.width()) / scale_;
}

double Image::height() const {
    const bool sideways = orientation_ == ImageOrientation::Left || orientation_ == ImageOrientation::Right ||
                          orientation_ == ImageOrientation::LeftMirrored ||
                          orientation_ == ImageOrientation::RightMirrored;
    return (sideways ? bitmap_.width() : bitmap_.height()) / scale_;
}

}  // namespace ardeno
