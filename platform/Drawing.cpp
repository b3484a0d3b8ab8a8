/*
 * Turns, mirrors, scales and composites bitmaps along two separate paths. Orientation changes
 * without scaling copy whole pixels through an integer PixelMap and keep the source layout.
 * Whatever scales, blends or fills goes through drawOnCanvas, which lends cairo a zeroed pixel
 * vector and returns it as a premultiplied BGRA Bitmap. There, paintOriented wraps the input in a
 * SourceSurface and combines orientation and scale in one cairo transform. The integer map and the
 * cairo matrix describe the same eight orientations in opposite directions, so a change to one has
 * to be matched in the other.
 */
#include "platform/Drawing.h"

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "platform/Assert.h"

namespace ardeno {

// The word shifts below put alpha in the top byte, which is the fourth byte in memory only on a
// little-endian machine; the Little32 layout tag relies on that.
static_assert(std::endian::native == std::endian::little, "cairo ARGB32 is described as little-endian words here");

namespace {

constexpr const char* kSourceFile = "platform/Drawing";
// cairo refuses image surfaces with a side beyond this.
constexpr int kCairoMaxSide = 32767;

// Where destination pixel (x, y) reads from in a stored w x h bitmap, for each orientation tag:
// xs = ax*x + bx*y + cx, ys = ay*x + by*y + cy.
struct PixelMap {
    long ax, bx, cx, ay, by, cy;
};

// w and h are the stored size, not the output size. For a 4 x 3 bitmap tagged Right, destination
// (0, 0) gives xs = 0 and ys = 3 - 1 = 2: the stored bottom-left pixel becomes the shown top-left,
// as a clockwise turn requires.
PixelMap pixelMapFor(ImageOrientation orientation, long w, long h) {
    switch (orientation) {
        case ImageOrientation::Up:
            return {1, 0, 0, 0, 1, 0};
        case ImageOrientation::UpMirrored:
            return {-1, 0, w - 1, 0, 1, 0};
        case ImageOrientation::Down:
            return {-1, 0, w - 1, 0, -1, h - 1};
        case ImageOrientation::DownMirrored:
            return {1, 0, 0, 0, -1, h - 1};
        case ImageOrientation::LeftMirrored:  // transposed
            return {0, 1, 0, 1, 0, 0};
        case ImageOrientation::Right:  // shown turned a quarter clockwise
            return {0, 1, 0, -1, 0, h - 1};
        case ImageOrientation::RightMirrored:  // transposed across the other diagonal
            return {0, -1, w - 1, -1, 0, h - 1};
        case ImageOrientation::Left:  // shown turned a quarter counter-clockwise
            return {0, -1, w - 1, 1, 0, 0};
    }
    // Reached only by a value that matches no case, which is then read as Up.
    return {1, 0, 0, 0, 1, 0};
}

// The same mapping on continuous coordinates, as a cairo matrix from stored space to shown space.
cairo_matrix_t orientationMatrix(ImageOrientation orientation, double w, double h) {
    cairo_matrix_t m;
    switch (orientation) {
        case ImageOrientation::Up:
            cairo_matrix_init(&m, 1, 0, 0, 1, 0, 0);
            break;
        case ImageOrientation::UpMirrored:
            cairo_matrix_init(&m, -1, 0, 0, 1, w, 0);
            break;
        case ImageOrientation::Down:
            cairo_matrix_init(&m, -1, 0, 0, -1, w, h);
            break;
        case ImageOrientation::DownMirrored:
            cairo_matrix_init(&m, 1, 0, 0, -1, 0, h);
            break;
        case ImageOrientation::LeftMirrored:  // (u, v) -> (v, u)
            cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0);
            break;
        case ImageOrientation::Right:  // (u, v) -> (h - v, u)
            cairo_matrix_init(&m, 0, 1, -1, 0, h, 0);
            break;
        case ImageOrientation::RightMirrored:  // (u, v) -> (h - v, w - u)
            cairo_matrix_init(&m, 0, -1, -1, 0, h, w);
            break;
        case ImageOrientation::Left:  // (u, v) -> (v, w - u)
            cairo_matrix_init(&m, 0, -1, 1, 0, 0, w);
            break;
    }
    return m;
}

// The four orientations that swap width and height. Callers use this to size their output, so it
// has to agree with the cases in pixelMapFor that read xs from y.
bool isSideways(ImageOrientation o) {
    return o == ImageOrientation::Left || o == ImageOrientation::Right || o == ImageOrientation::LeftMirrored ||
           o == ImageOrientation::RightMirrored;
}

// N is the pixel size when known at compile time, which gives memcpy a constant length; N = 0
// falls back to the run-time bpp. Destination rows are packed, while srcStride may include
// padding.
template <std::size_t N>
void copyPixels(const std::uint8_t* src, std::size_t srcStride, std::uint8_t* dst, int outW, int outH, const PixelMap& m,
                std::size_t bpp) {
    // Signed arithmetic, because several orientations walk the source backwards.
    const long stride = static_cast<long>(srcStride), n = static_cast<long>(bpp);
    // Source bytes between two neighbouring destination pixels, constant for the whole image
    // because the map is linear. For Right on a 4-byte bitmap with a 16-byte stride it is -16:
    // moving right in the output climbs one stored row.
    const long step = m.ax * n + m.ay * stride;
    for (int y = 0; y < outH; ++y) {
        const std::uint8_t* s = src + (m.bx * y + m.cx) * n + (m.by * y + m.cy) * stride;
        std::uint8_t* d = dst + static_cast<std::size_t>(y) * outW * bpp;
        for (int x = 0; x < outW; ++x, s += step, d += bpp) {
            if constexpr (N > 0) {
                std::memcpy(d, s, N);
            } else {
                std::memcpy(d, s, bpp);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// cairo surfaces

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// Alpha in the high byte of a little-endian word means B, G, R, A in memory. cairo also wants
// strides that are a multiple of four, so a bitmap with any other stride takes the converting
// path.
bool isCairoARGB32(const BitmapLayout& l) {
    return l.bitsPerPixel == 32 && l.bitsPerComponent == 8 && !l.floatComponents &&
           l.alphaInfo == AlphaInfo::PremultipliedFirst && l.byteOrder == ByteOrder::Little32 && l.bytesPerRow % 4 == 0;
}

// Same word order as above, but the top byte is ignored and the picture is drawn as opaque.
bool isCairoRGB24(const BitmapLayout& l) {
    return l.bitsPerPixel == 32 && l.bitsPerComponent == 8 && !l.floatComponents &&
           l.alphaInfo == AlphaInfo::NoneSkipFirst && l.byteOrder == ByteOrder::Little32 && l.bytesPerRow % 4 == 0;
}

// Takes straight R, G, B, A bytes. Adding 127 rounds to nearest: 200 at alpha 128 gives (25600 +
// 127) / 255 = 100. A channel of 255 comes out as exactly a, so no colour exceeds its alpha, which
// premultiplied data requires.
std::uint32_t premultipliedWord(const std::uint8_t* rgba) {
    const std::uint32_t a = rgba[3];
    auto pm = [a](std::uint32_t v) { return (v * a + 127) / 255; };
    return a << 24 | pm(rgba[0]) << 16 | pm(rgba[1]) << 8 | pm(rgba[2]);
}

// Averages kx x ky blocks of premultiplied words, so a bitmap wider or taller than cairo allows
// can still be drawn (it is about to be reduced anyway).
using Words = std::unique_ptr<std::uint32_t[]>;

// Uninitialised on purpose: every word is written before it is read, and touching fresh pages
// twice is what a large redraw costs most.
Words newWords(std::size_t count) { return Words(new std::uint32_t[count]); }

// Output sizes round up, so the last block in a row or column can be smaller: w = 5 with kx = 2
// gives 3 columns, the last covering x = 4 alone. Averaging premultiplied values keeps transparent
// pixels from tinting their neighbours.
Words boxReduce(const Words& words, int w, int h, int kx, int ky, int& outW, int& outH) {
    outW = (w + kx - 1) / kx;
    outH = (h + ky - 1) / ky;
    Words out = newWords(static_cast<std::size_t>(outW) * outH);
    for (int oy = 0; oy < outH; ++oy) {
        for (int ox = 0; ox < outW; ++ox) {
            std::uint64_t sum[4] = {0, 0, 0, 0};
            // Counts the pixels really inside the bitmap. Dividing by kx * ky instead would darken
            // and fade the cut-off blocks at the right and bottom edges.
            std::uint64_t count = 0;
            for (int y = oy * ky; y < std::min(h, oy * ky + ky); ++y) {
                for (int x = ox * kx; x < std::min(w, ox * kx + kx); ++x) {
                    const std::uint32_t p = words[static_cast<std::size_t>(y) * w + x];
                    for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
                    ++count;
                }
            }
            std::uint32_t p = 0;
            for (int c = 0; c < 4; ++c) p |= static_cast<std::uint32_t>((sum[c] + count / 2) / count) << (8 * c);
            out[static_cast<std::size_t>(oy) * outW + ox] = p;
        }
    }
    return out;
}

// A cairo surface showing a bitmap of any 8-bit layout. Bitmaps already in a cairo format are
// wrapped without copying (cairo only reads a source).
class SourceSurface {
public:
    explicit SourceSurface(const Bitmap& bitmap) {
        const BitmapLayout& l = bitmap.layout();
        const bool fits = l.width <= kCairoMaxSide && l.height <= kCairoMaxSide;
        // The wrapped surface points straight into the bitmap's pixels, so the bitmap has to
        // outlive this object. The const_cast is there only because cairo takes a non-const
        // pointer.
        if (fits && (isCairoARGB32(l) || isCairoRGB24(l))) {
            surface_.reset(cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(bitmap.data()),
                                                               isCairoARGB32(l) ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                                               l.width, l.height, static_cast<int>(l.bytesPerRow)));
        } else {
            // Straight or premultiplied RGBA in memory order (decoded files and GPU readback)
            // converts directly; any other layout goes through straight RGBA first.
            const bool rgbaOrder = l.bitsPerPixel == 32 && l.bitsPerComponent == 8 && !l.floatComponents &&
                                   (l.byteOrder == ByteOrder::Default || l.byteOrder == ByteOrder::Big32) &&
                                   (l.alphaInfo == AlphaInfo::Last || l.alphaInfo == AlphaInfo::PremultipliedLast ||
                                    l.alphaInfo == AlphaInfo::NoneSkipLast);
            // toRGBA answers with straight alpha, or with an empty bitmap for layouts it cannot
            // read. That is why the two flags below apply only when the original bitmap is used
            // directly.
            const Bitmap rgba = rgbaOrder ? bitmap : bitmap.toRGBA();
            if (rgba.empty()) {
                fail(kSourceFile, "Cannot draw a bitmap of this layout (only 8-bit components are supported)");
            }
            const bool premultiplied = rgbaOrder && l.alphaInfo == AlphaInfo::PremultipliedLast;
            const bool opaque = rgbaOrder && l.alphaInfo == AlphaInfo::NoneSkipLast;
            int w = rgba.width(), h = rgba.height();
            words_ = newWords(static_cast<std::size_t>(w) * h);
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* p = rgba.row(y);
                std::uint32_t* out = words_.get() + static_cast<std::size_t>(y) * w;
                for (int x = 0; x < w; ++x, p += 4) {
                    // The fourth byte of a NoneSkipLast pixel carries no alpha, so it must not be
                    // read as one.
                    const std::uint32_t a = opaque ? 255 : p[3];
                    // Opaque and already premultiplied pixels need only their bytes reordered;
                    // multiplying premultiplied colours by alpha again would darken them.
                    if (a == 255 || premultiplied) {
                        out[x] = a << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
                    } else {
                        out[x] = premultipliedWord(p);
                    }
                }
            }
            if (!fits) {
                int outW = 0, outH = 0;
                // Rounded-up division gives the smallest factor that fits: a width of 40000 gives
                // 2 and shrinks to 20000, while 32767 gives 1 and stays. The axes are reduced
                // independently, so the surface may have other proportions than the bitmap;
                // paintOriented makes up for it by scaling from the surface's own size.
                words_ = boxReduce(words_, w, h, (w + kCairoMaxSide - 1) / kCairoMaxSide,
                                   (h + kCairoMaxSide - 1) / kCairoMaxSide, outW, outH);
                w = outW;
                h = outH;
            }
            surface_.reset(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(words_.get()),
                                                               CAIRO_FORMAT_ARGB32, w, h, w * 4));
        }
        // cairo reports failure through a surface in an error state rather than a null pointer, so
        // the status is what has to be tested.
        if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS) {
            fail(kSourceFile, std::string("Cannot wrap a bitmap for drawing: ") +
                                  cairo_status_to_string(cairo_surface_status(surface_.get())));
        }
    }
    cairo_surface_t* get() const { return surface_.get(); }
    int width() const { return cairo_image_surface_get_width(surface_.get()); }
    int height() const { return cairo_image_surface_get_height(surface_.get()); }

private:
    Words words_;  // declared before the surface, so the surface goes first
    Surface surface_;
};

// A zero-filled (fully transparent) premultiplied BGRA canvas; draw(cr) paints on it.
template <typename Draw>
Bitmap drawOnCanvas(int width, int height, Draw draw) {
    // Checked before allocating, so that neither a negative size nor one cairo would refuse
    // reaches the vector.
    if (width < 1 || height < 1 || width > kCairoMaxSide || height > kCairoMaxSide) {
        fail(kSourceFile, format("Invalid canvas size: %d x %d", width, height));
    }
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0);
    {
        // The surface borrows the vector's memory. The inner scope ends the context first and the
        // surface next, before the vector is moved into the Bitmap.
        Surface surface(
            cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, width, height, width * 4));
        Context cr(cairo_create(surface.get()));
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
            fail(kSourceFile, std::string("Cannot draw: ") + cairo_status_to_string(cairo_status(cr.get())));
        }
        draw(cr.get());
        // Completes any pending drawing, so that the vector holds the final pixels.
        cairo_surface_flush(surface.get());
    }
    return Bitmap(premultipliedBGRALayout(width, height), std::move(pixels));
}

// Paints `bitmap`, shown as `orientation`, stretched over the whole width x height canvas.
void paintOriented(cairo_t* cr, const Bitmap& bitmap, ImageOrientation orientation, double width,
                   double height, double opacity) {
    // Local on purpose: it lives until the paint below has finished, as the context's source
    // points at its pixels.
    const SourceSurface source(bitmap);
    // Sizes of the (possibly reduced) source surface, stored and as shown.
    const double sw = source.width(), sh = source.height();
    const bool sideways = isSideways(orientation);
    const double shownW = sideways ? sh : sw, shownH = sideways ? sw : sh;
    // cairo applies the latest transform first, so a source point is oriented, then scaled, then
    // moved by whatever the caller had set. A 400 x 300 source tagged Right is shown as 300 x 400;
    // on a 150 x 200 canvas both factors are 0.5, and the stored corner (0, 300) goes to (0, 0).
    cairo_scale(cr, width / shownW, height / shownH);
    const cairo_matrix_t orient = orientationMatrix(orientation, sw, sh);
    cairo_transform(cr, &orient);
    // Set after the transforms, because cairo fixes a source to the user space in force at this
    // call.
    cairo_set_source_surface(cr, source.get(), 0, 0);
    // Borrowed from the context, which keeps ownership, so it must not be destroyed here.
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    // Padding repeats the edge pixels, so the borders do not fade into the transparent outside.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // Opacity is effectively clamped: 1 and above paints plainly, and negative values become 0,
    // which leaves the canvas untouched.
    if (opacity >= 1.0) {
        cairo_paint(cr);
    } else {
        cairo_paint_with_alpha(cr, std::max(0.0, opacity));
    }
}

}  // namespace

// Meets isCairoARGB32, so bitmaps drawn here can be drawn again without conversion.
BitmapLayout premultipliedBGRALayout(int width, int height) {
    BitmapLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bytesPerRow = static_cast<std::size_t>(width) * 4;
    layout.bitsPerComponent = 8;
    layout.bitsPerPixel = 32;
    layout.alphaInfo = AlphaInfo::PremultipliedFirst;
    layout.byteOrder = ByteOrder::Little32;
    layout.floatComponents = false;
    return layout;
}

Bitmap redrawPremultipliedBGRA(const Bitmap& src, int width, int height) {
    if (src.empty()) fail(kSourceFile, "Cannot redraw an empty bitmap");
    return drawOnCanvas(width, height, [&](cairo_t* cr) { paintOriented(cr, src, ImageOrientation::Up, width, height, 1.0); });
}

Bitmap orientedBitmap(const Bitmap& src, ImageOrientation orientation) {
    const BitmapLayout& l = src.layout();
    // Pixels are moved as opaque blocks of bytes, so 16-bit or float components work too; only
    // pixels that do not fill whole bytes are turned down, with an empty bitmap.
    if (src.empty() || !src.data() || l.bitsPerPixel % 8 != 0 || l.bitsPerPixel <= 0) return {};
    const std::size_t bpp = static_cast<std::size_t>(l.bitsPerPixel / 8);
    const bool sideways = isSideways(orientation);
    const int outW = sideways ? l.height : l.width, outH = sideways ? l.width : l.height;
    BitmapLayout out = l;
    out.width = outW;
    out.height = outH;
    // Rows come out packed, so source padding is dropped even for Up.
    out.bytesPerRow = static_cast<std::size_t>(outW) * bpp;
    std::vector<std::uint8_t> pixels(out.bytesPerRow * static_cast<std::size_t>(outH));
    const PixelMap m = pixelMapFor(orientation, l.width, l.height);
    if (bpp == 4) {
        copyPixels<4>(src.data(), l.bytesPerRow, pixels.data(), outW, outH, m, bpp);
    } else if (bpp == 3) {
        copyPixels<3>(src.data(), l.bytesPerRow, pixels.data(), outW, outH, m, bpp);
    } else if (bpp == 1) {
        copyPixels<1>(src.data(), l.bytesPerRow, pixels.data(), outW, outH, m, bpp);
    } else {
        copyPixels<0>(src.data(), l.bytesPerRow, pixels.data(), outW, outH, m, bpp);
    }
    return Bitmap(out, std::move(pixels));
}

Bitmap rotateClockwise(const Bitmap& src) { return orientedBitmap(src, ImageOrientation::Right); }
Bitmap rotateCounterClockwise(const Bitmap& src) { return orientedBitmap(src, ImageOrientation::Left); }
Bitmap rotate180(const Bitmap& src) { return orientedBitmap(src, ImageOrientation::Down); }
Bitmap flipHorizontal(const Bitmap& src) { return orientedBitmap(src, ImageOrientation::UpMirrored); }
Bitmap flipVertical(const Bitmap& src) { return orientedBitmap(src, ImageOrientation::DownMirrored); }

// The size in points survives the change of tag: a 400 x 300 bitmap at scale 2 tagged Right
// reports 150 x 200, and so does the 300 x 400 upright copy tagged Up.
Image uprightImage(const Image& image) {
    return Image(orientedBitmap(image.bitmap(), image.imageOrientation()), image.scale(), ImageOrientation::Up);
}

// Multiplying before dividing, 4000 x 3000 with a limit of 1000 gives h = 3000 * 1000 / 4000 =
// 750. A very thin 5000 x 3 would reach 0.6 and truncate to 0, hence the floor of 1.
PixelSize fitLongerSide(double width, double height, double maxLongerSide) {
    double w = width, h = height;
    if (w > h && w > maxLongerSide) {
        h = h * maxLongerSide / w;
        w = maxLongerSide;
    } else if (w <= h && h > maxLongerSide) {
        w = w * maxLongerSide / h;
        h = maxLongerSide;
    }
    return {std::max(1, static_cast<int>(w)), std::max(1, static_cast<int>(h))};
}

Image uprightImage(const Image& image, int maxLongerSide) {
    const Bitmap& bitmap = image.bitmap();
    if (bitmap.empty()) return Image(Bitmap(), 1.0);
    const ImageOrientation o = image.imageOrientation();
    // The limit applies to the picture as seen, so the sides are swapped before fitting.
    const int shownW = isSideways(o) ? bitmap.height() : bitmap.width();
    const int shownH = isSideways(o) ? bitmap.width() : bitmap.height();
    const PixelSize size = fitLongerSide(shownW, shownH, maxLongerSide);
    // Unchanged size means nothing was reduced, so the exact copy keeps the layout and avoids
    // filtering.
    if (size.width == shownW && size.height == shownH) return Image(orientedBitmap(bitmap, o), 1.0);
    return Image(drawOnCanvas(size.width, size.height,
                              [&](cairo_t* cr) { paintOriented(cr, bitmap, o, size.width, size.height, 1.0); }),
                 1.0);
}

Image imageWithOpacity(const Image& image, double opacity, double canvasScale) {
    if (image.empty()) fail(kSourceFile, "Cannot draw an empty image");
    // Sides round to the nearest pixel, so 101 points at scale 0.5 become 51 pixels, and the
    // result's size in points can differ slightly from the original's.
    const int width = std::max(1, static_cast<int>(std::lround(image.width() * canvasScale)));
    const int height = std::max(1, static_cast<int>(std::lround(image.height() * canvasScale)));
    // Plain "over" onto the transparent canvas: any separable blend mode (multiply included)
    // gives the source colour where the canvas is empty, so this is the whole effect.
    return Image(drawOnCanvas(width, height,
                              [&](cairo_t* cr) {
                                  paintOriented(cr, image.bitmap(), image.imageOrientation(), width, height, opacity);
                              }),
                 canvasScale);
}

// The two sides scale independently; callers who want the proportions kept have to pass a matching
// size.
Image scaledImage(const Image& image, int width, int height) {
    if (image.empty()) fail(kSourceFile, "Cannot draw an empty image");
    return Image(drawOnCanvas(width, height,
                              [&](cairo_t* cr) {
                                  paintOriented(cr, image.bitmap(), image.imageOrientation(), width, height, 1.0);
                              }),
                 1.0);
}

Image imageInRect(const Image& image, int width, int height, const RectF& rect) {
    if (image.empty()) fail(kSourceFile, "Cannot draw an empty image");
    return Image(drawOnCanvas(width, height,
                              [&](cairo_t* cr) {
                                  // The padded source would otherwise spread its edges over the bars.
                                  cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
                                  // The clip is set while coordinates still mean canvas pixels.
                                  // Only then does the origin move to the rectangle's corner, so a
                                  // rect at (10, 20) of 100 x 50 receives the picture between (10,
                                  // 20) and (110, 70).
                                  cairo_clip(cr);
                                  cairo_translate(cr, rect.x, rect.y);
                                  paintOriented(cr, image.bitmap(), image.imageOrientation(), rect.width,
                                                rect.height, 1.0);
                              }),
                 1.0);
}

Bitmap fillEvenOdd(int width, int height, std::span<const RectF> rects, Colour colour) {
    return drawOnCanvas(width, height, [&](cairo_t* cr) {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        // All rectangles join one path before the single fill, since even-odd counts how many of
        // them enclose a point. With 0..100 and 20..80 squares, (5, 5) lies in one and is filled,
        // (50, 50) lies in two and stays transparent. Filling them one by one would lose the hole.
        for (const RectF& r : rects) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.alpha);
        cairo_fill(cr);
    });
}

}  // namespace ardeno
