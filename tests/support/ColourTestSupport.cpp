/*
 * Makes colour-managed test photos and measures the pictures that come out of them. A scene is
 * drawn in sRGB, converted to another profile with lcms2 and compressed with TurboJPEG; the JPEG
 * functions then add, remove or read metadata by editing the byte stream, without touching the
 * compressed pixels. They share a segment walker and big-endian writers, and each takes and
 * returns whole files, so they can be chained. The two mean functions reduce bitmaps to one number
 * a test can put a limit on.
 */
#include "ColourTestSupport.h"

#include <lcms2.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/ColourManagement.h"

namespace ardeno::test {

namespace {

// The closing zero belongs to the signature, so all 12 bytes are written and compared.
constexpr std::uint8_t kICCName[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};

// Where new segments go: after the JFIF APP0 when there is one, else after SOI.
std::size_t afterAPP0(const std::vector<std::uint8_t>& jpeg) {
    // The length field counts its own two bytes but not the marker. For the usual JFIF segment of
    // length 16 the result is 4 + 16 = 20: two bytes of SOI, two of marker, then the segment.
    if (jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) return 4 + (std::size_t(jpeg[4]) << 8 | jpeg[5]);
    return 2;
}

// Calls visit(offset, marker, length) for each segment before the first scan.
template <typename Visit>
void forEachSegment(std::span<const std::uint8_t> jpeg, Visit visit) {
    std::size_t pos = 2;
    // Stops at the start-of-scan marker (0xDA), since entropy-coded data follows it, and also
    // where no marker byte is found or fewer than four bytes remain.
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
        const std::size_t length = std::size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
        visit(pos, jpeg[pos + 1], length);
        pos += 2 + length;
    }
}

// The least length, 16, is two bytes of length, 12 of signature, and one each for chunk number and
// chunk count. The signature check matters because other data can use APP2 too.
bool isICCSegment(std::span<const std::uint8_t> jpeg, std::size_t pos, std::uint8_t marker, std::size_t length) {
    return marker == 0xE2 && length >= 16 && std::memcmp(jpeg.data() + pos + 4, kICCName, 12) == 0;
}

// High byte first, as JPEG segment lengths and the "MM" TIFF header below both require.
void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void put32(std::vector<std::uint8_t>& out, unsigned v) {
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}
// One big-endian IFD entry whose value fits in its four bytes.
void entry(std::vector<std::uint8_t>& out, unsigned tag, unsigned type, unsigned count, std::uint32_t value) {
    put16(out, tag);
    put16(out, type);
    put32(out, count);
    // A single SHORT (type 3) sits at the start of the four-byte field, with padding after it: 1
    // is written as 00 01 00 00. Writing it with put32 would give 00 00 00 01, which reads back as
    // 0.
    if (type == 3 && count == 1) {
        put16(out, value);
        put16(out, 0);
    } else {
        put32(out, value);
    }
}

}  // namespace

Bitmap colourScene(int width, int height) {
    // Reds, greens, blues, yellow, cyan, magenta at two strengths, skin, sky, foliage, greys.
    static const std::uint8_t patches[][3] = {
        {200, 40, 40},  {40, 160, 60},  {40, 70, 190},  {220, 200, 50}, {50, 180, 200}, {180, 60, 170},
        {150, 90, 80},  {90, 130, 90},  {80, 90, 140},  {224, 172, 140}, {120, 170, 220}, {70, 110, 40},
        {30, 30, 30},   {128, 128, 128}, {230, 230, 230}, {250, 120, 20}};
    constexpr int kColumns = 4, kRows = 4;
    std::vector<std::uint8_t> px(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = px.data() + (std::size_t(y) * width + x) * 4;
            // Multiplying before dividing spreads the patches over the full size even when it is
            // not a multiple of four: for width 102, x = 101 gives 404 / 102 = 3, the last column.
            const int column = x * kColumns / width, row = y * kRows / height;
            const std::uint8_t* c = patches[row * kColumns + column];
            // A gentle ramp across each patch, so smooth shading is there too.
            const int shade = (x % (width / kColumns)) * 24 / std::max(1, width / kColumns) - 12;
            // The ramp can push a channel out of range, as 250 + 10 would, so the sum is clamped
            // while it is still an int; the cast alone would wrap it to 4.
            for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(std::clamp(c[k] + shade, 0, 255));
            p[3] = 255;
        }
    }
    return Bitmap::rgba(width, height, std::move(px));
}

Bitmap fromSRGB(const Bitmap& srgb, std::span<const std::uint8_t> profile) {
    const Bitmap rgba = srgb.toRGBA();
    cmsHPROFILE in = cmsCreate_sRGBProfile();
    cmsHPROFILE out = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    if (!in || !out) throw std::runtime_error("cannot open the test profiles");
    // Without the copy-alpha flag lcms2 leaves the output's alpha alone, and the zero-filled
    // buffer would come out fully transparent.
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGBA_8, out, TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE);
    std::vector<std::uint8_t> px(rgba.byteCount());
    // The whole picture is converted as one run of pixels, which relies on rows that follow each
    // other without padding.
    cmsDoTransform(t, rgba.data(), px.data(), static_cast<cmsUInt32Number>(rgba.width() * rgba.height()));
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return Bitmap::rgba(rgba.width(), rgba.height(), std::move(px));
}

std::vector<std::uint8_t> plainJPEG(const Bitmap& pixels) {
    const Bitmap rgba = pixels.toRGBA();
    tjhandle tj = tjInitCompress();
    // A null buffer with size 0 lets TurboJPEG allocate the output, which is why it is copied into
    // a vector and released with tjFree.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj, rgba.data(), rgba.width(), 0, rgba.height(), TJPF_RGBA, &out, &size, TJSAMP_444, 95,
                    TJFLAG_ACCURATEDCT) != 0)
        throw std::runtime_error(tjGetErrorStr2(tj));
    std::vector<std::uint8_t> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    return jpeg;
}

std::vector<std::uint8_t> withoutICCProfile(std::vector<std::uint8_t> jpeg) {
    // Cuts are only noted during the walk, because erasing then would move the bytes being walked.
    // Each covers the segment's length plus its two marker bytes.
    std::vector<std::pair<std::size_t, std::size_t>> cuts;
    forEachSegment(jpeg, [&](std::size_t pos, std::uint8_t marker, std::size_t length) {
        if (isICCSegment(jpeg, pos, marker, length)) cuts.emplace_back(pos, 2 + length);
    });
    // Erasing from the back keeps the earlier offsets valid: with cuts at 20 and 600, removing the
    // one at 600 leaves the one at 20 in place.
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it)
        jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(it->first),
                   jpeg.begin() + static_cast<std::ptrdiff_t>(it->first + it->second));
    return jpeg;
}

std::vector<std::uint8_t> withICCProfile(std::vector<std::uint8_t> jpeg, std::span<const std::uint8_t> profile,
                                         std::size_t chunkBytes, std::vector<int> order) {
    // An existing profile goes first, so that its chunks cannot mix with the new ones under the
    // same numbers.
    jpeg = withoutICCProfile(std::move(jpeg));
    // Rounds up: 1000 bytes in chunks of 400 give (1000 + 399) / 400 = 3. `chunkBytes` must not be
    // 0. An empty profile gives no chunks, so with an empty `order` the JPEG simply ends up
    // without a profile.
    const std::size_t count = (profile.size() + chunkBytes - 1) / chunkBytes;
    if (order.empty())
        for (std::size_t i = 1; i <= count; ++i) order.push_back(static_cast<int>(i));
    std::vector<std::uint8_t> segments;
    for (int number : order) {
        // Numbers must lie between 1 and `count`. In the example above, chunk 3 starts at 800 and
        // takes the remaining 200 bytes.
        const std::size_t from = std::size_t(number - 1) * chunkBytes;
        const std::size_t size = std::min(chunkBytes, profile.size() - from);
        segments.push_back(0xFF);
        segments.push_back(0xE2);
        // 2 bytes of length, then 14 of signature, number and count. The default chunk of 65519
        // bytes makes this 65535, the most a 16-bit length can hold.
        put16(segments, static_cast<unsigned>(2 + 14 + size));
        segments.insert(segments.end(), std::begin(kICCName), std::end(kICCName));
        segments.push_back(static_cast<std::uint8_t>(number));
        // The total stays `count` even if `order` leaves out or repeats a chunk. It has one byte,
        // so a profile may take at most 255 chunks.
        segments.push_back(static_cast<std::uint8_t>(count));
        segments.insert(segments.end(), profile.begin() + static_cast<std::ptrdiff_t>(from),
                        profile.begin() + static_cast<std::ptrdiff_t>(from + size));
    }
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(afterAPP0(jpeg)), segments.begin(), segments.end());
    return jpeg;
}

std::vector<std::uint8_t> withExifColourSpace(std::vector<std::uint8_t> jpeg, std::uint16_t colourSpace,
                                              const std::string& interopIndex) {
    // TIFF header; IFD0 at 8 with one entry (the Exif IFD at 26); the Exif IFD with ColorSpace and
    // the Interop IFD (at 56); the Interop IFD with InteropIndex, its text in the value field.
    std::vector<std::uint8_t> tiff = {'M', 'M', 0, 42};
    // Offsets count from the first 'M', not from the "Exif" prefix. An IFD takes 2 bytes of count,
    // 12 per entry and 4 for the next-IFD link, so IFD0 ends at 8 + 18 = 26 and the Exif IFD at 26
    // + 30 = 56. Adding an entry shifts the offsets after it.
    put32(tiff, 8);
    put16(tiff, 1);
    entry(tiff, 0x8769, 4, 1, 26);
    put32(tiff, 0);
    put16(tiff, 2);
    entry(tiff, 0xA001, 3, 1, colourSpace);
    entry(tiff, 0xA005, 4, 1, 56);
    put32(tiff, 0);
    put16(tiff, 1);
    // Packs up to three characters from the high byte down and leaves the lowest byte as the
    // terminating zero: "R03" becomes 0x52303300. Longer text is cut, since four bytes are all the
    // value field holds.
    std::uint32_t text = 0;
    for (std::size_t i = 0; i < 3 && i < interopIndex.size(); ++i)
        text |= std::uint32_t(static_cast<std::uint8_t>(interopIndex[i])) << (24 - 8 * i);
    entry(tiff, 0x0001, 2, 4, text);
    put32(tiff, 0);
    std::vector<std::uint8_t> app1 = {0xFF, 0xE1};
    put16(app1, static_cast<unsigned>(2 + 6 + tiff.size()));
    app1.insert(app1.end(), {'E', 'x', 'i', 'f', 0, 0});
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    // Goes in ahead of whatever follows APP0, including ICC chunks added earlier; an EXIF segment
    // already there is kept.
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(afterAPP0(jpeg)), app1.begin(), app1.end());
    return jpeg;
}

std::vector<std::uint8_t> iccProfileInJPEG(std::span<const std::uint8_t> jpeg) {
    std::vector<std::vector<std::uint8_t>> chunks;
    forEachSegment(jpeg, [&](std::size_t pos, std::uint8_t marker, std::size_t length) {
        if (!isICCSegment(jpeg, pos, marker, length)) return;
        // The chunk number follows 2 bytes of marker, 2 of length and 12 of signature, at offset
        // 16; the count at 17 is not consulted, and data starts at 18.
        const std::size_t number = jpeg[pos + 16];
        // Growing to the highest number seen lets chunks arrive in any order. One that never comes
        // stays empty and adds nothing to the profile, and a repeated number replaces the earlier
        // data.
        if (chunks.size() < number) chunks.resize(number);
        chunks[number - 1].assign(jpeg.begin() + static_cast<std::ptrdiff_t>(pos + 18),
                                  jpeg.begin() + static_cast<std::ptrdiff_t>(pos + 2 + length));
    });
    std::vector<std::uint8_t> profile;
    for (const auto& chunk : chunks) profile.insert(profile.end(), chunk.begin(), chunk.end());
    return profile;
}

double meanChroma(const Bitmap& rgba) {
    double sum = 0;
    for (int y = 0; y < rgba.height(); ++y)
        for (int x = 0; x < rgba.width(); ++x) {
            // Pixels are taken as four bytes each, so the bitmap must already be RGBA. A grey
            // pixel adds 0, and (200, 40, 40) adds 160.
            const std::uint8_t* p = rgba.row(y) + std::size_t(x) * 4;
            sum += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
        }
    return sum / (double(rgba.width()) * rgba.height());
}

double meanDifference(const Bitmap& a, const Bitmap& b) {
    // Real differences cannot exceed 255, so this value fails any sensible limit when the sizes
    // differ.
    if (a.width() != b.width() || a.height() != b.height()) return 1e9;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 4; ++x)
            if (x % 4 != 3) sum += std::abs(int(a.row(y)[x]) - int(b.row(y)[x]));
    // Three samples per pixel, because alpha was skipped in the sum.
    return sum / (3.0 * a.width() * a.height());
}

}  // namespace ardeno::test
