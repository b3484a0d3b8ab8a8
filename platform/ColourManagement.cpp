/*
 * Turns decoded grey, RGB or CMYK pixels of 8 or 16 bits into 8-bit sRGB RGBA, and builds the ICC
 * profiles that describe sRGB and a few other RGB spaces. SRGBConverter::make picks a converter
 * from the pixel format and the profile bytes: plain repacking without a profile, otherwise one
 * found in, or added to, a small shared cache. A profile that cannot be used gives no converter
 * but a warning, and convertToSRGB then repacks the pixels as if they were sRGB. Whole images are
 * split over a few threads, while RowConversion converts rows in place on its own thread as they
 * are announced.
 */
#include "platform/ColourManagement.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace ardeno {

namespace {

// ---------------------------------------------------------------------------------------------
// Profiles

struct ProfileCloser {
    // An lcms2 profile handle is a plain void pointer, so the closing call has to come from the
    // deleter's type. This is what lets every early return below drop its profile.
    void operator()(void* profile) const {
        if (profile) cmsCloseProfile(profile);
    }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct ToneCurveFree {
    void operator()(cmsToneCurve* curve) const {
        if (curve) cmsFreeToneCurve(curve);
    }
};
using ToneCurve = std::unique_ptr<cmsToneCurve, ToneCurveFree>;

// The IEC 61966-2.1 curve as an ICC parametric curve of type 4.
ToneCurve sRGBCurve() {
    // The order is exponent, a, b, c, d: from d = 0.04045 upwards the result is (a*x + b)^2.4,
    // below it c*x. An encoded 0.02 therefore takes the straight part and gives 0.02 / 12.92,
    // about 0.00155.
    const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return ToneCurve(cmsBuildParametricToneCurve(nullptr, 4, parameters));
}

// Writes one text tag in the multi-language form ICC v4 uses. When memory runs out the tag is
// simply left out. cmsWriteTag keeps its own duplicate, so the text object is freed here in either
// case.
void setText(cmsHPROFILE profile, cmsTagSignature tag, const char* text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    if (!mlu) return;
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(profile, tag, mlu);
    cmsMLUfree(mlu);
}

// An RGB matrix-shaper profile with the same curve on the three channels, D65 white.
Profile rgbProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, const cmsToneCurve* curve,
                   const char* description) {
    // lcms2 takes an array of non-const pointers, hence the casts; it duplicates the curves into
    // the profile, so the caller still owns the one passed in and frees it.
    cmsToneCurve* curves[3] = {const_cast<cmsToneCurve*>(curve), const_cast<cmsToneCurve*>(curve),
                               const_cast<cmsToneCurve*>(curve)};
    Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
    if (!profile) return profile;
    setText(profile.get(), cmsSigProfileDescriptionTag, description);
    setText(profile.get(), cmsSigCopyrightTag, "No copyright, use freely");
    return profile;
}

// Saves in two passes: with a null buffer lcms2 only reports the size needed, then the second call
// fills a buffer of that size. A null profile or a failure in either pass gives an empty vector,
// which callers take as "no profile".
std::vector<std::uint8_t> serialised(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) return {};
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) return {};
    bytes.resize(size);
    return bytes;
}

// lcms2 stamps the moment a profile is made into its header; a fixed date (2024-01-01) makes the
// profile, and every photo that carries it, the same bytes on every run. The MD5 profile ID is
// computed over the final header.
std::vector<std::uint8_t> saveProfile(cmsHPROFILE profile) {
    std::vector<std::uint8_t> bytes = serialised(profile);
    constexpr std::size_t kDateOffset = 24;
    const std::uint8_t date[12] = {0x07, 0xE8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    // An empty result from serialised() also ends here, so the copy below cannot write past the
    // buffer.
    if (bytes.size() < kDateOffset + sizeof date) return {};
    std::memcpy(bytes.data() + kDateOffset, date, sizeof date);
    // The patched bytes are opened as a new profile because the ID has to cover the fixed date.
    // Computing it on the original handle would hash the date lcms2 put there.
    const Profile dated(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
    if (!dated || !cmsMD5computeID(dated.get())) return {};
    return serialised(dated.get());
}

// Chromaticity x and y with the luminance at 1. lcms2 adapts the primaries from this white to D50,
// the white ICC profiles are connected through.
constexpr cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};

Profile makeSRGBProfile() {
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    const ToneCurve curve = sRGBCurve();
    return rgbProfile(kD65, primaries, curve.get(), "sRGB IEC61966-2.1");
}

// ---------------------------------------------------------------------------------------------
// Conversion

bool hasAlpha(const SRGBConverter::Format& format) {
    // Four channels mean RGBA only when the pixels are not CMYK; there the fourth sample is the
    // key and must never be treated as opacity.
    return !format.cmyk && (format.channels == 2 || format.channels == 4);
}

std::size_t bytesPerPixel(const SRGBConverter::Format& format) {
    // The step from one input pixel to the next, with no row padding: 16-bit RGBA gives 4 * 2 = 8
    // bytes, 8-bit grey gives 1.
    return static_cast<std::size_t>(format.channels) * static_cast<std::size_t>(format.bitsPerComponent / 8);
}

// Rounds to nearest instead of dropping the low byte: 128 gives 65407 / 65535 = 0, 129 gives 65662
// / 65535 = 1, and 65535 gives 255. The largest intermediate value, 16744192, fits easily in 32
// bits.
std::uint8_t round16(std::uint16_t v) { return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u); }

// Repacking with no colour conversion: grey spread over RGB, 16-bit rounded once, CMYK multiplied
// out naively (ink as its complement, times the key).
class RepackingConverter final : public SRGBConverter {
public:
    explicit RepackingConverter(const Format& format) : SRGBConverter(format) {}
    // Tells callers that no profile is applied here, not that the bytes stay the same: grey is
    // still spread and 16-bit samples are still narrowed.
    bool isIdentity() const override { return true; }

    void convert(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const override {
        if (format_.bitsPerComponent == 16) {
            convertSamples(reinterpret_cast<const std::uint16_t*>(in), out, count, round16);
        } else {
            // 8-bit RGBA converted onto itself already has the output layout, so there is nothing
            // to do. Other layouts, and RGBA going to another buffer, still need the loop.
            if (in == out && format_.channels == 4 && !format_.cmyk) return;
            convertSamples(in, out, count, [](std::uint8_t v) { return v; });
        }
    }

private:
    template <typename Sample, typename To8>
    void convertSamples(const Sample* in, std::uint8_t* out, std::size_t count, To8 to8) const {
        const int n = format_.channels;
        for (std::size_t i = 0; i < count; ++i, in += n, out += 4) {
            if (format_.cmyk) {
                // All four samples are read before the first output byte is written, so 8-bit CMYK
                // can also be converted onto itself.
                int c = to8(in[0]), m = to8(in[1]), y = to8(in[2]), k = to8(in[3]);
                // After this step 255 means "no ink" in either convention. Inverted files already
                // store it that way, so only the others are complemented.
                if (!format_.cmykInverted) {
                    c = 255 - c;
                    m = 255 - m;
                    y = 255 - y;
                    k = 255 - k;
                }
                // Multiplies two 0 to 255 values and rounds to nearest. Cyan 51 and key 51 become
                // 204 and 204 above, and (204 * 204 + 127) / 255 gives a red of 163; with no key
                // the same cyan leaves red at 204.
                out[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
                out[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
                out[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
                out[3] = 255;
            } else if (n <= 2) {
                // Grey is one sample, optionally followed by alpha. Both are read before writing,
                // and a missing alpha becomes fully opaque.
                const std::uint8_t g = to8(in[0]);
                const std::uint8_t a = n == 2 ? to8(in[1]) : 255;
                out[0] = out[1] = out[2] = g;
                out[3] = a;
            } else {
                const std::uint8_t r = to8(in[0]), g = to8(in[1]), b = to8(in[2]);
                const std::uint8_t a = n == 4 ? to8(in[3]) : 255;
                out[0] = r;
                out[1] = g;
                out[2] = b;
                out[3] = a;
            }
        }
    }
};

// Transforms and profiles are both void pointers in lcms2 but need different release calls.
// Separate deleter types keep the two kinds of owner from being assigned to each other.
struct TransformDeleter {
    void operator()(void* transform) const {
        if (transform) cmsDeleteTransform(transform);
    }
};

// The general case, for whatever the faster converters do not cover: CMYK, 16-bit samples and
// profiles built on tables. It owns the transform, whose pixel formats must match the format
// given, since convert() steps through the buffers by that format.
class LcmsConverter final : public SRGBConverter {
public:
    LcmsConverter(const Format& format, cmsHTRANSFORM transform)
        : SRGBConverter(format), transform_(transform) {}
    bool isIdentity() const override { return false; }

    void convert(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const override {
        if (format_.bitsPerComponent == 16) return convertWide(in, out, count);
        const bool alpha = hasAlpha(format_);
        const std::size_t inStep = bytesPerPixel(format_);
        // In blocks, so the alpha written after the transform finds its pixels still in the cache.
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = std::min(kBlock, count - done);
            cmsDoTransform(transform_.get(), in + done * inStep, out + done * 4,
                           static_cast<cmsUInt32Number>(n));
            // Without input alpha lcms2 leaves the fourth output byte as it found it, so it is set
            // to opaque here. With alpha the transform was made with cmsFLAGS_COPY_ALPHA and has
            // already filled it.
            if (!alpha) {
                std::uint8_t* p = out + done * 4;
                for (std::size_t i = 0; i < n; ++i) p[i * 4 + 3] = 255;
            }
            done += n;
        }
    }

private:
    static constexpr std::size_t kBlock = 4096;

    // 16-bit samples come out as floating point (lcms2 then evaluates the profile's curves and
    // matrix as they are, where a 16-bit output would go through a sampled table) and are rounded
    // to 8 bits once, here.
    void convertWide(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const {
        const std::size_t inStep = bytesPerPixel(format_);
        // Local to the call, not a member, so that several threads can run convert() on the same
        // object. Three floats per pixel suffice because alpha does not go through the transform.
        std::vector<float> rgb(kBlock * 3);
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = std::min(kBlock, count - done);
            const std::uint8_t* from = in + done * inStep;
            cmsDoTransform(transform_.get(), from, rgb.data(), static_cast<cmsUInt32Number>(n));
            std::uint8_t* p = out + done * 4;
            for (std::size_t i = 0; i < n; ++i, p += 4) {
                // Floating-point output is not limited to 0..1, so a colour outside sRGB can come
                // out as 1.2 or -0.1. Without the clamp those would wrap when narrowed to a byte;
                // with it they become 255 and 0.
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<std::uint8_t>(
                        std::lround(std::clamp(rgb[i * 3 + c], 0.0f, 1.0f) * 255.0f));
                // Alpha is the last 16-bit sample of the pixel, at byte 6 for RGBA and byte 2 for
                // grey with alpha. It is read from the source because the transform's output has
                // no alpha, and by memcpy because the byte pointer promises no alignment.
                std::uint16_t a = 65535;
                if (hasAlpha(format_))
                    std::memcpy(&a, from + i * inStep + std::size_t(format_.channels - 1) * 2, 2);
                p[3] = round16(a);
            }
            done += n;
        }
    }

    std::unique_ptr<void, TransformDeleter> transform_;
};

// Matrix-shaper profiles (nearly every camera and phone profile: Adobe RGB, Display P3, ...) on
// 8-bit RGB, the common case, done with three tables (curve and matrix column together) and one
// more curve, in fixed point. lcms2 goes through the same steps, but with a formatter and an
// evaluator called per pixel, about four times slower; the result is checked against lcms2's own on
// a dense set of colours before use.
class MatrixShaperConverter final : public SRGBConverter {
public:
    static constexpr int kBits = 14;
    static constexpr int kOne = 1 << kBits;

    // Null when the profile is not a plain matrix-shaper or its black is not zero (where black-point
    // compensation would change things).
    static std::unique_ptr<MatrixShaperConverter> make(const Format& format, cmsHPROFILE input,
                                                       cmsHPROFILE srgb) {
        // The tables are indexed by an 8-bit sample and hold one column per RGB channel, so other
        // formats are turned away before the profile is looked at.
        if (format.bitsPerComponent != 8 || format.cmyk || format.channels < 3) return nullptr;
        if (!cmsIsMatrixShaper(input) || cmsIsCLUT(input, INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_INPUT) ||
            cmsIsCLUT(input, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT))
            return nullptr;
        double from[3][3], to[3][3];
        // Both sets of colorants are relative to D50, so no white adaptation is needed between
        // them. Inverting the sRGB one gives XYZ to linear sRGB.
        if (!colorants(input, from) || !colorants(srgb, to) || !invert(to)) return nullptr;
        double matrix[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                // The product reads right to left: input RGB to XYZ, then XYZ to linear sRGB. Row
                // r is an output channel and column c an input channel, which is why each table
                // below is built from one column.
                matrix[r][c] = 0;
                for (int k = 0; k < 3; ++k) matrix[r][c] += to[r][k] * from[k][c];
            }
        auto converter = std::make_unique<MatrixShaperConverter>(format);
        const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
        for (int c = 0; c < 3; ++c) {
            // The curve belongs to the profile and is only read here. Its values end up in the
            // tables, so the finished converter does not need the profile to stay open.
            const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(input, curves[c]));
            if (!curve) return nullptr;
            for (int v = 0; v < 256; ++v) {
                const double linear = std::clamp(
                    double(cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(v / 255.0))), 0.0, 1.0);
                if (v == 0 && linear != 0) return nullptr;
                // This input channel's share of each output channel, biased positive, in three lanes.
                std::uint64_t lanes = 0;
                for (int r = 0; r < 3; ++r) {
                    // The limits keep a lane's value within what the biased layout allows: -0.5
                    // becomes -8192 + 8192 = 0 and 1.5 becomes 24576 + 8192 = 32768. Saturated
                    // wide-gamut colours do produce negative shares, hence the room below zero.
                    const double share = std::clamp(matrix[r][c] * linear, -0.5, 1.5);
                    lanes |= std::uint64_t(std::lround(share * kOne) + kBias) << (kLaneBits * r);
                }
                converter->columns_[c][v] = lanes;
            }
        }
        // Tabulates the sRGB encoding for every 14-bit linear value, both ends included, hence
        // kOne + 1 entries. The middle one, 8192, stands for 0.5 and encodes to about 0.7354,
        // stored as 188.
        for (int i = 0; i <= kOne; ++i) {
            const double linear = double(i) / kOne;
            const double encoded =
                linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
            converter->encode_[i] =
                static_cast<std::uint8_t>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255));
        }
        return converter;
    }

    explicit MatrixShaperConverter(const Format& format) : SRGBConverter(format) {}
    bool isIdentity() const override { return false; }

    // The channel count is settled once, outside the loop, so the pixel step is a compile-time
    // constant in each version.
    void convert(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const override {
        if (format_.channels == 4)
            convertPixels<4>(in, out, count);
        else
            convertPixels<3>(in, out, count);
    }

private:
    // Each input channel's shares of the three outputs sit in 21-bit lanes of one word, so one
    // addition per channel does the matrix: the biased sums stay below 2^17, no lane spills.
    static constexpr int kLaneBits = 21;
    // Half of kOne, matching the lower clamp of -0.5 in make(). Shares must never be negative in a
    // lane, because a borrow would corrupt the neighbouring one; changing the clamp means changing
    // this too.
    static constexpr std::int64_t kBias = kOne / 2;
    static constexpr std::uint64_t kLaneMask = (std::uint64_t(1) << kLaneBits) - 1;

    template <int kStep>
    void convertPixels(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const {
        for (std::size_t i = 0; i < count; ++i, in += kStep, out += 4) {
            // Adds all three outputs at once. If red alone contributes a full share to one output,
            // its lane holds 24576 + 8192 + 8192 = 40960; taking off the three biases, 24576,
            // leaves 16384, which is kOne and encodes to 255.
            const std::uint64_t sum = columns_[0][in[0]] + columns_[1][in[1]] + columns_[2][in[2]];
            const std::uint8_t a = kStep == 4 ? in[3] : 255;
            for (int c = 0; c < 3; ++c) {
                const auto v = static_cast<std::int32_t>((sum >> (kLaneBits * c)) & kLaneMask) - 3 * kBias;
                // The sum can fall outside 0..kOne for colours sRGB cannot show. The clamp cuts
                // them to the gamut's edge and also keeps the index inside the table.
                out[c] = encode_[std::clamp<std::int32_t>(v, 0, kOne)];
            }
            out[3] = a;
        }
    }

    // The profile's colorants (XYZ, D50-adapted) as the columns of its RGB-to-XYZ matrix.
    static bool colorants(cmsHPROFILE profile, double m[3][3]) {
        const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
        for (int c = 0; c < 3; ++c) {
            const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[c]));
            // A missing colorant tag refuses the profile. The matrix may be partly filled by then,
            // so callers must not use it after a false.
            if (!xyz) return false;
            m[0][c] = xyz->X;
            m[1][c] = xyz->Y;
            m[2][c] = xyz->Z;
        }
        return true;
    }
    // Inverts in place by cofactors over the determinant. A determinant near zero means the
    // colorants do not span three dimensions; the matrix is then left unchanged and false
    // returned.
    static bool invert(double m[3][3]) {
        const double a = m[0][0], b = m[0][1], c = m[0][2], d = m[1][0], e = m[1][1], f = m[1][2],
                     g = m[2][0], h = m[2][1], k = m[2][2];
        const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
        if (std::abs(det) < 1e-9) return false;
        const double inv[3][3] = {{(e * k - f * h) / det, (c * h - b * k) / det, (b * f - c * e) / det},
                                  {(f * g - d * k) / det, (a * k - c * g) / det, (c * d - a * f) / det},
                                  {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}};
        std::memcpy(m, inv, sizeof inv);
        return true;
    }

    std::uint64_t columns_[3][256] = {};
    std::uint8_t encode_[kOne + 1] = {};
};

// Grey in 8 bits has 256 values: each one's colour is looked up, whatever the profile.
class GreyTableConverter final : public SRGBConverter {
public:
    GreyTableConverter(const Format& format, cmsHTRANSFORM transform) : SRGBConverter(format) {
        // The transform is used only while the table is being filled and is not kept, so the
        // caller may free it as soon as the constructor returns.
        std::uint8_t grey[256 * 2];
        for (int v = 0; v < 256; ++v) {
            grey[v * 2] = static_cast<std::uint8_t>(v);
            grey[v * 2 + 1] = 255;
        }
        std::uint8_t rgba[256 * 4];
        // The transform reads this format; feed it one or two samples per pixel accordingly.
        if (format.channels == 1) {
            std::uint8_t single[256];
            for (int v = 0; v < 256; ++v) single[v] = static_cast<std::uint8_t>(v);
            cmsDoTransform(transform, single, rgba, 256);
        } else {
            cmsDoTransform(transform, grey, rgba, 256);
        }
        // Only the three colour bytes are kept. The fourth is not part of the table, because alpha
        // belongs to the pixel and is added in convert().
        for (int v = 0; v < 256; ++v) std::memcpy(table_[v], rgba + v * 4, 3);
    }
    bool isIdentity() const override { return false; }

    void convert(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const override {
        const int step = format_.channels;
        for (std::size_t i = 0; i < count; ++i, in += step, out += 4) {
            const std::uint8_t a = step == 2 ? in[1] : 255;
            std::memcpy(out, table_[in[0]], 3);
            out[3] = a;
        }
    }

private:
    std::uint8_t table_[256][3] = {};
};

// Names the memory layout to lcms2, and must agree with bytesPerPixel() and with the sample order
// the converters read. The _REV forms are for CMYK stored inverted, where 255 means no ink.
cmsUInt32Number lcmsFormat(const SRGBConverter::Format& format) {
    const bool wide = format.bitsPerComponent == 16;
    if (format.cmyk) {
        if (format.cmykInverted) return wide ? TYPE_CMYK_16_REV : TYPE_CMYK_8_REV;
        return wide ? TYPE_CMYK_16 : TYPE_CMYK_8;
    }
    switch (format.channels) {
        case 1:
            return wide ? TYPE_GRAY_16 : TYPE_GRAY_8;
        case 2:
            return wide ? TYPE_GRAYA_16 : TYPE_GRAYA_8;
        case 3:
            return wide ? TYPE_RGB_16 : TYPE_RGB_8;
        default:
            return wide ? TYPE_RGBA_16 : TYPE_RGBA_8;
    }
}

// A header field of a profile as stored (big-endian). lcms2 hands these back as enums, and a damaged
// profile can hold a value no enumerator has, which must not be loaded as one.
std::uint32_t headerSignature(std::span<const std::uint8_t> profile, std::size_t offset) {
    // A profile too short for the field gives 0, which equals none of the signatures it is
    // compared with, so makeConverter refuses it.
    if (profile.size() < offset + 4) return 0;
    return std::uint32_t(profile[offset]) << 24 | std::uint32_t(profile[offset + 1]) << 16 |
           std::uint32_t(profile[offset + 2]) << 8 | std::uint32_t(profile[offset + 3]);
}
// Byte positions in the fixed ICC header: the device class, then the colour space of the pixels
// the profile describes.
constexpr std::size_t kDeviceClassOffset = 12;
constexpr std::size_t kColourSpaceOffset = 16;

constexpr std::uint32_t signature(auto enumerator) { return static_cast<std::uint32_t>(enumerator); }

const char* colourSpaceName(std::uint32_t space) {
    switch (space) {
        case signature(cmsSigRgbData):
            return "RGB";
        case signature(cmsSigGrayData):
            return "grey";
        case signature(cmsSigCmykData):
            return "CMYK";
        case signature(cmsSigLabData):
            return "Lab";
        case signature(cmsSigYCbCrData):
            return "YCbCr";
        default:
            return "another colour space";
    }
}

// A dense set of 8-bit RGBA colours: the three ramps, the greys and a 32-step cube.
const std::vector<std::uint8_t>& sampleColours() {
    static const std::vector<std::uint8_t> samples = [] {
        std::vector<std::uint8_t> in;
        for (int v = 0; v < 256; ++v) {
            const auto b = static_cast<std::uint8_t>(v);
            const std::uint8_t ramps[4][3] = {{b, 0, 0}, {0, b, 0}, {0, 0, b}, {b, b, b}};
            for (const auto& rgb : ramps) in.insert(in.end(), {rgb[0], rgb[1], rgb[2], 255});
        }
        // Combines the channels, which the ramps do not: the steps run from 0 by about 8 (255 /
        // 31) to exactly 255. With the 1024 ramp colours this makes 33792 samples.
        constexpr int kSteps = 32;
        for (int r = 0; r < kSteps; ++r)
            for (int g = 0; g < kSteps; ++g)
                for (int b = 0; b < kSteps; ++b)
                    in.insert(in.end(), {static_cast<std::uint8_t>(r * 255 / (kSteps - 1)),
                                         static_cast<std::uint8_t>(g * 255 / (kSteps - 1)),
                                         static_cast<std::uint8_t>(b * 255 / (kSteps - 1)), 255});
        return in;
    }();
    return samples;
}

// Expects a transform with 8-bit RGBA on both sides; another layout would misread the samples or
// overrun the output. Alpha has to be copied by the transform too, since the identity check
// compares all four bytes.
std::vector<std::uint8_t> transformSamples(cmsHTRANSFORM transform) {
    const auto& in = sampleColours();
    std::vector<std::uint8_t> out(in.size());
    cmsDoTransform(transform, in.data(), out.data(), static_cast<cmsUInt32Number>(in.size() / 4));
    return out;
}

// Whether an RGBA transform gives back every sample colour it is given: a profile equivalent to
// sRGB passes, and its pixels then need no conversion.
bool isIdentityOnSamples(cmsHTRANSFORM transform) { return transformSamples(transform) == sampleColours(); }

// Whether a converter of RGBA gives what lcms2 gives, to within one level, on the sample colours.
bool agreesOnSamples(const SRGBConverter& converter, cmsHTRANSFORM transform) {
    const auto& in = sampleColours();
    const std::vector<std::uint8_t> expected = transformSamples(transform);
    std::vector<std::uint8_t> out(in.size());
    converter.convert(in.data(), out.data(), in.size() / 4);
    // One level of difference is allowed because the fixed-point tables and lcms2 may round
    // differently. 100 against 101 passes, 100 against 102 rejects the converter.
    for (std::size_t i = 0; i < out.size(); ++i)
        if (std::abs(int(out[i]) - int(expected[i])) > 1) return false;
    return true;
}

// The profile bytes are copied, as the caller's span may not outlive the call. A null converter
// with a warning is a valid entry: it remembers a refused profile, so the same refusal is not
// worked out again.
struct CacheEntry {
    std::vector<std::uint8_t> profile;
    SRGBConverter::Format format;
    std::shared_ptr<const SRGBConverter> converter;
    std::string warning;
};

// Photos of one camera or phone carry the same profile over and over: building a transform (the
// optimisation of its pipeline) costs milliseconds, so the last few are kept.
class ConverterCache {
public:
    template <typename Make>
    std::shared_ptr<const SRGBConverter> find(const SRGBConverter::Format& format,
                                              std::span<const std::uint8_t> profile, std::string* warning,
                                              Make make) {
        {
            const std::lock_guard lock(mutex_);
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (it->format == format && it->profile.size() == profile.size() &&
                    std::equal(profile.begin(), profile.end(), it->profile.begin())) {
                    // Moves the match to the front, so the list runs from most to least recently
                    // used. Splicing relinks the node without copying, and the iterator stays
                    // valid for the lines below.
                    entries_.splice(entries_.begin(), entries_, it);
                    if (!it->converter && warning) *warning = it->warning;
                    return it->converter;
                }
            }
        }
        CacheEntry entry{std::vector<std::uint8_t>(profile.begin(), profile.end()), format, nullptr, {}};
        // Runs without the lock, so a slow build does not hold up other threads. Two threads may
        // then build the same converter and both store it; the duplicate only takes up a place,
        // since a search stops at the first match.
        entry.converter = make(entry.warning);
        if (!entry.converter && warning) *warning = entry.warning;
        auto converter = entry.converter;
        const std::lock_guard lock(mutex_);
        entries_.push_front(std::move(entry));
        // The entry dropped is the one unused for longest. A converter still in use elsewhere
        // survives, because its users share ownership.
        if (entries_.size() > kEntries) entries_.pop_back();
        return converter;
    }

private:
    static constexpr std::size_t kEntries = 8;
    std::mutex mutex_;
    std::list<CacheEntry> entries_;
};

ConverterCache& converterCache() {
    static ConverterCache cache;
    return cache;
}

// Returns null exactly when it has set the warning. The checks go from cheap to costly, and the
// transform is made only once the header has been found to suit the pixels.
std::shared_ptr<const SRGBConverter> makeConverter(const SRGBConverter::Format& format,
                                                   std::span<const std::uint8_t> iccProfile,
                                                   std::string& warning) {
    Profile input(cmsOpenProfileFromMem(iccProfile.data(), static_cast<cmsUInt32Number>(iccProfile.size())));
    if (!input) {
        warning = "its colour profile cannot be read; colours taken as sRGB";
        return nullptr;
    }
    const std::uint32_t space = headerSignature(iccProfile, kColourSpaceOffset);
    // The profile must describe the same kind of pixels as the file holds. An RGB profile on a
    // CMYK photo, for example, gives "its colour profile is for RGB pixels, not CMYK".
    const std::uint32_t wanted =
        signature(format.cmyk ? cmsSigCmykData : (format.channels <= 2 ? cmsSigGrayData : cmsSigRgbData));
    if (space != wanted) {
        warning = std::string("its colour profile is for ") + colourSpaceName(space) + " pixels, not " +
                  colourSpaceName(wanted) + "; colours taken as sRGB";
        return nullptr;
    }
    const std::uint32_t kind = headerSignature(iccProfile, kDeviceClassOffset);
    // Input, display, output and colour-space profiles relate device pixels to the connection
    // space. The other classes, such as device links and named colours, do not serve as the source
    // side here.
    if (kind != signature(cmsSigInputClass) && kind != signature(cmsSigDisplayClass) &&
        kind != signature(cmsSigOutputClass) && kind != signature(cmsSigColorSpaceClass)) {
        warning = "its colour profile is not one pixels can be read through; colours taken as sRGB";
        return nullptr;
    }
    const Profile output = makeSRGBProfile();
    if (!output) {
        warning = "the sRGB profile cannot be made; colours taken as sRGB";
        return nullptr;
    }
    // A profile with a perceptual table knows best how its colours map; a matrix-shaper has none,
    // and relative colorimetric with black-point compensation keeps its black black.
    const bool perceptual = cmsIsCLUT(input.get(), INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT) != 0;
    const cmsUInt32Number intent = perceptual ? INTENT_PERCEPTUAL : INTENT_RELATIVE_COLORIMETRIC;
    // No cache inside the transform: one transform then serves several threads at once.
    cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_BLACKPOINTCOMPENSATION;
    const bool wide = format.bitsPerComponent == 16;
    // lcms2 ignores extra channels unless told to copy them. Wide pixels go without the flag
    // because their float output has no alpha channel; convertWide() carries it over instead.
    if (hasAlpha(format) && !wide) flags |= cmsFLAGS_COPY_ALPHA;
    // RGBA out whatever comes in: without alpha the fourth byte is left for convert() to fill.
    // 16 bits come out as floating point, rounded once by the converter.
    const cmsUInt32Number outFormat = wide ? TYPE_RGB_FLT : TYPE_RGBA_8;
    cmsHTRANSFORM transform =
        cmsCreateTransform(input.get(), lcmsFormat(format), output.get(), outFormat, intent, flags);
    if (!transform) {
        warning = "its colour profile cannot convert these pixels; colours taken as sRGB";
        return nullptr;
    }
    // Owned from here on, so the returns below that do not keep the transform release it. Only the
    // last return hands it over.
    std::unique_ptr<void, TransformDeleter> owned(transform);
    if (format.bitsPerComponent == 8 && !format.cmyk && format.channels <= 2)
        return std::make_shared<GreyTableConverter>(format, transform);
    if (format.bitsPerComponent == 8 && !format.cmyk) {
        // The checks run on RGBA samples: a transform of that format stands in for an RGB one.
        std::unique_ptr<void, TransformDeleter> rgba(
            format.channels == 4 ? nullptr
                                 : cmsCreateTransform(input.get(), TYPE_RGBA_8, output.get(), TYPE_RGBA_8,
                                                      intent, flags | cmsFLAGS_COPY_ALPHA));
        // May be null for RGB input if the second transform could not be made. Both shortcuts then
        // fail their test and the plain lcms2 converter is used.
        cmsHTRANSFORM reference = format.channels == 4 ? transform : rgba.get();
        if (reference && isIdentityOnSamples(reference)) return std::make_shared<RepackingConverter>(format);
        const SRGBConverter::Format rgbaFormat{4, 8, false, true};
        if (auto fast = MatrixShaperConverter::make(rgbaFormat, input.get(), output.get());
            reference && fast && agreesOnSamples(*fast, reference)) {
            if (format.channels == 4) return std::shared_ptr<const SRGBConverter>(std::move(fast));
            // Built a second time for three-channel input. The channel count affects only the step
            // between pixels, not the tables, so the agreement just checked on RGBA holds for this
            // one as well.
            return std::shared_ptr<const SRGBConverter>(
                MatrixShaperConverter::make(format, input.get(), output.get()));
        }
    }
    return std::make_shared<LcmsConverter>(format, owned.release());
}

SRGBConverter::Format formatOf(const DecodedPixels& pixels) {
    return {pixels.channels, pixels.bitsPerComponent, pixels.cmyk, pixels.cmykInverted};
}

// Guards every whole-image conversion: the converters take a pixel count and check no bounds
// themselves. The buffer may be longer than needed but not shorter; 4000 x 3000 pixels of 16-bit
// RGB need 24000 bytes a row, 72000000 in all.
bool validPixels(const DecodedPixels& pixels) {
    if (pixels.width <= 0 || pixels.height <= 0) return false;
    if (pixels.bitsPerComponent != 8 && pixels.bitsPerComponent != 16) return false;
    if (pixels.channels < 1 || pixels.channels > 4 || (pixels.cmyk && pixels.channels != 4)) return false;
    const std::size_t rowBytes =
        std::size_t(pixels.width) * std::size_t(pixels.channels) * std::size_t(pixels.bitsPerComponent / 8);
    return pixels.bytes.size() >= rowBytes * std::size_t(pixels.height);
}

Bitmap convertAll(const SRGBConverter& converter, const DecodedPixels& pixels) {
    const std::size_t count = std::size_t(pixels.width) * std::size_t(pixels.height);
    std::vector<std::uint8_t> out = takePixelBuffer(count * 4);
    converter.convertInParallel(pixels.bytes.data(), out.data(), count);
    return Bitmap::rgba(pixels.width, pixels.height, std::move(out));
}

}  // namespace

std::shared_ptr<const SRGBConverter> SRGBConverter::make(const Format& format,
                                                         std::span<const std::uint8_t> iccProfile,
                                                         std::string* warning) {
    // No profile means the samples are taken as sRGB already. Such a converter costs nothing to
    // build, so it bypasses the cache and its lock.
    if (iccProfile.empty()) return std::make_shared<RepackingConverter>(format);
    return converterCache().find(format, iccProfile, warning,
                                 [&](std::string& why) { return makeConverter(format, iccProfile, why); });
}

void SRGBConverter::convertInParallel(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const {
    // Below 1048576 pixels starting threads is not worthwhile. hardware_concurrency() may return 0
    // when it does not know, which the clamp turns into 1.
    const unsigned threads =
        count < (1u << 20) ? 1u : std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    // Rounded up so that no pixel is left over: 2000001 pixels on 4 threads give 500001 each, and
    // the last part ends at the count with 499998. The parts do not overlap, so the threads need
    // no lock.
    const std::size_t per = (count + threads - 1) / threads;
    const std::size_t inStep = bytesPerPixel(format_);
    auto part = [&](unsigned i) {
        const std::size_t from = std::min(count, per * i), to = std::min(count, per * (i + 1));
        if (to > from) convert(in + from * inStep, out + from * 4, to - from);
    };
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < threads; ++i) {
        try {
            workers.emplace_back(part, i);
        } catch (const std::system_error&) {
            part(i);  // no thread to be had: this part here
        }
    }
    // The calling thread takes the first part itself. The joins come after it, because the workers
    // use the buffers and the lambda of this call.
    part(0);
    for (auto& worker : workers) worker.join();
}

RowConversion::RowConversion(std::shared_ptr<const SRGBConverter> converter, std::uint8_t* pixels,
                             std::size_t width)
    : converter_(std::move(converter)), pixels_(pixels), width_(width) {
    try {
        // Started in the body, when all members have been constructed, since run() uses the mutex
        // and the counters at once.
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No thread: rowsReady converts on the caller's.
    }
}

// Abandons the work: rows announced but not yet begun stay unconverted, though a batch under way
// is finished before the join. After finish() the thread is already joined and nothing is left to
// do.
RowConversion::~RowConversion() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

// Converts rows from (included) to to (excluded) in place. Input and output both advance four
// bytes a pixel, so the converter must be one that reads four 8-bit samples; a three-channel one
// would overwrite pixels it has not read yet.
void RowConversion::convertRows(std::size_t from, std::size_t to) const {
    if (to > from)
        converter_->convert(pixels_ + from * width_ * 4, pixels_ + from * width_ * 4, (to - from) * width_);
}

// Takes the total number of finished rows, not the number added. After rowsReady(16) and
// rowsReady(40) the worker converts rows 0 to 15 and then 16 to 39, or all 40 at once if it was
// slow to wake. Announced rows must not be touched by the caller until finish() returns.
void RowConversion::rowsReady(std::size_t rows) {
    if (!thread_.joinable()) {
        convertRows(done_, rows);
        done_ = rows;
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        ready_ = rows;
    }
    wake_.notify_one();
}

// Waits until every announced row has been converted. Without a thread there is nothing to wait
// for, as rowsReady() has done the work already.
void RowConversion::finish() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void RowConversion::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The condition is checked under the lock before sleeping, so a notification sent while
        // rows were being converted is not lost.
        wake_.wait(lock, [this] { return stopping_ || finishing_ || ready_ > done_; });
        if (stopping_) return;
        // Finishing ends the loop only once nothing is waiting; rows announced before finish() are
        // converted first. Stopping, tested above, does not wait for them.
        if (ready_ == done_) {
            if (finishing_) return;
            continue;
        }
        const std::size_t from = done_, to = ready_;
        // The lock is released during the conversion so that rowsReady() can announce more rows
        // without waiting. The bounds were copied first, since ready_ may change meanwhile, and
        // only this thread writes done_ while it runs.
        lock.unlock();
        convertRows(from, to);
        lock.lock();
        done_ = to;
    }
}

Bitmap repackAsSRGB(const DecodedPixels& pixels) {
    // Pixels with impossible dimensions, an unsupported format or too few bytes give an empty
    // bitmap.
    if (!validPixels(pixels)) return {};
    return convertAll(RepackingConverter(formatOf(pixels)), pixels);
}

Bitmap convertToSRGB(const DecodedPixels& pixels, std::span<const std::uint8_t> iccProfile,
                     std::string* warning) {
    if (!validPixels(pixels)) return {};
    const auto converter = SRGBConverter::make(formatOf(pixels), iccProfile, warning);
    // An unusable profile does not lose the photo: it is shown with its samples taken as sRGB, and
    // the warning, if the caller asked for one, says why.
    if (!converter) return repackAsSRGB(pixels);
    return convertAll(*converter, pixels);
}

std::vector<std::uint8_t> sRGBProfile() {
    // Built on the first call, once even if several threads arrive together, and copied out to
    // each caller. A failure is kept too, as an empty vector.
    static const std::vector<std::uint8_t> bytes = [] {
        const Profile profile = makeSRGBProfile();
        return saveProfile(profile.get());
    }();
    return bytes;
}

std::vector<std::uint8_t> adobeRGBProfile() {
    static const std::vector<std::uint8_t> bytes = [] {
        const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
        // The exponent is 563 / 256 = 2.19921875, the exact value Adobe RGB specifies, not a
        // rounded 2.2.
        const ToneCurve curve(cmsBuildGamma(nullptr, 563.0 / 256.0));
        const Profile profile = rgbProfile(kD65, primaries, curve.get(), "Adobe RGB (1998)");
        return saveProfile(profile.get());
    }();
    return bytes;
}

std::vector<std::uint8_t> displayP3Profile() {
    static const std::vector<std::uint8_t> bytes = [] {
        const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
        // Display P3 differs from sRGB in its red and green primaries only; the curve, the white
        // and the blue are the same.
        const ToneCurve curve = sRGBCurve();
        const Profile profile = rgbProfile(kD65, primaries, curve.get(), "Display P3");
        return saveProfile(profile.get());
    }();
    return bytes;
}

std::vector<std::uint8_t> profileFromGammaAndChromaticities(double fileGamma, const double* chromaticities) {
    // Written as a negated range so that NaN, for which every comparison is false, is refused as
    // well. The lower bound also keeps the division below from blowing up.
    if (!(fileGamma > 0.01 && fileGamma < 10.0)) return {};
    cmsCIExyY white = kD65;
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    if (chromaticities) {
        const double* c = chromaticities;
        // Eight numbers are read: x and y of white, red, green and blue, in that order. A null
        // pointer skips this and keeps the sRGB primaries with D65 white.
        for (int i = 0; i < 8; ++i)
            if (!(c[i] > 0.0 && c[i] < 1.0)) return {};
        white = {c[0], c[1], 1.0};
        primaries = {{c[2], c[3], 1.0}, {c[4], c[5], 1.0}, {c[6], c[7], 1.0}};
        // Primaries on one line span no gamut.
        const double area = (c[4] - c[2]) * (c[7] - c[3]) - (c[6] - c[2]) * (c[5] - c[3]);
        // The value is twice the signed area of the triangle of primaries. The sRGB ones give
        // 0.0918 + 0.1323 = 0.2241, far above the limit; the absolute value accepts either
        // winding.
        if (std::abs(area) < 1e-4) return {};
    }
    // The file's gamma is the exponent used for encoding, while the profile needs the decoding
    // one, hence the inverse: 0.45455 gives a curve of about 2.2.
    const ToneCurve curve(cmsBuildGamma(nullptr, 1.0 / fileGamma));
    const Profile profile = rgbProfile(white, primaries, curve.get(), "PNG gAMA and cHRM");
    return saveProfile(profile.get());
}

}  // namespace ardeno
