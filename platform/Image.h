// Platform image types: a Bitmap (pixels plus the layout that describes them) and an Image
// (a bitmap with a scale factor and an orientation tag). The layout fields mirror what a
// platform bitmap describes, because the picture source decides from them whether the bytes
// can go to the GPU unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ardeno {

// Where the alpha component sits, and whether colour is premultiplied by it.
enum class AlphaInfo {
    None,                // no alpha channel
    PremultipliedLast,   // RGBA, premultiplied
    PremultipliedFirst,  // ARGB, premultiplied
    Last,                // RGBA, straight
    First,               // ARGB, straight
    NoneSkipLast,        // RGBX
    NoneSkipFirst,       // XRGB
    Only,                // alpha only
};

// How components are packed into words. Default means byte order as listed by AlphaInfo.
enum class ByteOrder { Default, Little16, Big16, Little32, Big32 };

struct BitmapLayout {
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    int bitsPerComponent = 8;
    int bitsPerPixel = 32;
    AlphaInfo alphaInfo = AlphaInfo::Last;
    ByteOrder byteOrder = ByteOrder::Default;
    bool floatComponents = false;
};

// A pixel buffer of `bytes` bytes, recycled from a bitmap that has gone when one of that size is
// waiting, else new. Fresh pages of a large buffer are expensive to fault in (tens of milliseconds
// for a 12-megapixel frame), and the editor reads back and decodes frames of the same few sizes
// over and over. The contents are unspecified.
std::vector<std::uint8_t> takePixelBuffer(std::size_t bytes);
// Lets go of every recycled buffer waiting to be taken (on a low-memory warning); returns the
// bytes given back.
std::size_t releaseIdlePixelBuffers();

// An owning pixel buffer with its layout. Copies share the (immutable once made) pixels; when the
// last copy goes, large buffers are kept for takePixelBuffer.
class Bitmap {
public:
    Bitmap() = default;
    Bitmap(const BitmapLayout& layout, std::vector<std::uint8_t> pixels);

    // Straight-alpha RGBA bytes, row stride width * 4: the layout readback produces.
    static Bitmap rgba(int width, int height, std::vector<std::uint8_t> pixels);
    // A zero-filled RGBA bitmap.
    static Bitmap rgba(int width, int height);

    const BitmapLayout& layout() const { return layout_; }
    int width() const { return layout_.width; }
    int height() const { return layout_.height; }
    std::size_t bytesPerRow() const { return layout_.bytesPerRow; }
    bool empty() const { return layout_.width <= 0 || layout_.height <= 0; }

    const std::uint8_t* data() const { return pixels_ ? pixels_->data() : nullptr; }
    std::size_t byteCount() const { return pixels_ ? pixels_->size() : 0; }
    // Mutable access copies the pixels first if another Bitmap shares them.
    std::uint8_t* mutableData();

    const std::uint8_t* row(int y) const {
        return data() + static_cast<std::size_t>(y) * layout_.bytesPerRow;
    }

    // The same pixels as straight-alpha RGBA, stride width * 4, whatever the layout.
    // Supports 8-bit layouts (1, 3 or 4 components); other layouts return an empty bitmap.
    Bitmap toRGBA() const;
    // Whether every pixel is fully opaque; a layout whose alpha cannot be read counts as not.
    bool isOpaque() const;

private:
    BitmapLayout layout_;
    std::shared_ptr<std::vector<std::uint8_t>> pixels_;
};

// The platform's image orientation tags (values as stored by the photo platform).
enum class ImageOrientation : int {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
    UpMirrored = 4,
    DownMirrored = 5,
    LeftMirrored = 6,
    RightMirrored = 7,
};

class Image {
public:
    Image() = default;
    Image(Bitmap bitmap, double scale = 1.0, ImageOrientation orientation = ImageOrientation::Up)
        : bitmap_(std::move(bitmap)), scale_(scale), orientation_(orientation) {}

    const Bitmap& bitmap() const { return bitmap_; }
    double scale() const { return scale_; }
    ImageOrientation imageOrientation() const { return orientation_; }
    bool empty() const { return bitmap_.empty(); }

    // Size in points as the platform reports it: the bitmap size divided by the scale, with
    // width and height swapped for the four sideways orientations.
    double width() const;
    double height() const;

    // Empty when the decode was clean; otherwise a short reason the picture may be damaged
    // (the decoder filled in what it could not read). Whoever shows the photo says so.
    std::string decodeWarning;

private:
    Bitmap bitmap_;
    double scale_ = 1.0;
    ImageOrientation orientation_ = ImageOrientation::Up;
};

}  // namespace ardeno
