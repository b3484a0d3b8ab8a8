// Colour management on lcms2: decoders hand over their pixels with the file's embedded ICC profile,
// and everything after the decode (the engine, the film looks, the saved photo) sees sRGB.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/Image.h"

namespace ardeno {

// Interleaved pixels as a decoder hands them over, before colour conversion.
struct DecodedPixels {
    int width = 0, height = 0;
    int channels = 4;          // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA (straight alpha), 4 also CMYK when cmyk
    int bitsPerComponent = 8;  // 8 or 16 (16-bit samples in native byte order)
    bool cmyk =
        false;  // Adobe-style CMYK JPEGs (inverted as libjpeg hands them) are the JPEG decoder's job to flag
    // CMYK samples stored inverted (255 = no ink), as Adobe applications write them; plain CMYK
    // (0 = no ink) when false.
    bool cmykInverted = true;
    std::vector<std::uint8_t> bytes;  // rows packed: width * channels * bitsPerComponent/8 bytes each
};

// Converts to 8-bit straight-alpha sRGB RGBA through `iccProfile` (empty: the pixels are sRGB
// already; 16-bit samples are rounded once). A profile lcms2 cannot read or that does not fit the
// pixels (a CMYK profile on RGB, garbage) sets *warning (a short reason) and the pixels are taken as sRGB.
Bitmap convertToSRGB(const DecodedPixels& pixels, std::span<const std::uint8_t> iccProfile,
                     std::string* warning);

// The Adobe RGB (1998) and Display P3 profiles, made with lcms2 (for DCF R03 JPEGs and tests).
std::vector<std::uint8_t> adobeRGBProfile();
std::vector<std::uint8_t> displayP3Profile();
// A compact sRGB profile to embed in saved photos.
std::vector<std::uint8_t> sRGBProfile();

// A profile built from PNG's gAMA and cHRM chunks: the file gamma (the encoding exponent, e.g.
// 0.45455) and, when `chromaticities` is set, white x,y then red, green, blue x,y. Empty when the
// values make no profile (zero gamma, degenerate primaries).
std::vector<std::uint8_t> profileFromGammaAndChromaticities(double fileGamma, const double* chromaticities);

// A prepared conversion of one pixel format through one profile into 8-bit straight-alpha sRGB
// RGBA, for decoders that convert rows as they come (while they are still in the cache). Made
// once per profile and format and shared: converting rows is safe from several threads at once.
class SRGBConverter {
public:
    struct Format {
        int channels = 3;
        int bitsPerComponent = 8;
        bool cmyk = false;
        bool cmykInverted = true;
        bool operator==(const Format&) const = default;
    };
    // The converter for these pixels through `iccProfile`, or a null pointer with *warning set when
    // the profile cannot be used (the caller takes the pixels as sRGB). An empty profile, or one
    // whose conversion leaves sRGB pixels unchanged, gives a converter that only repacks.
    static std::shared_ptr<const SRGBConverter> make(const Format& format,
                                                     std::span<const std::uint8_t> iccProfile,
                                                     std::string* warning);
    virtual ~SRGBConverter() = default;

    // Converts `count` pixels from `in` (packed in the format) to RGBA at `out`. In place is
    // allowed when the format is 8-bit RGBA.
    virtual void convert(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const = 0;
    // Whether the profile's conversion is the identity (the pixels are only repacked).
    virtual bool isIdentity() const = 0;
    // convert() with the pixels shared among a few threads when there are many.
    void convertInParallel(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const;

    const Format& format() const { return format_; }

protected:
    explicit SRGBConverter(const Format& format) : format_(format) {}
    const Format format_;
};

// Converts 8-bit RGBA rows in place behind a decoder that hands them over in order, on a thread of
// its own, so each batch is converted while it is still in the cache and while the decoder makes
// the next: the conversion then adds little more than its last batch to the decode's time. Without
// a thread to be had the rows are converted as they are handed over.
class RowConversion {
public:
    RowConversion(std::shared_ptr<const SRGBConverter> converter, std::uint8_t* pixels, std::size_t width);
    // Stops the thread without converting the rest (the decode failed).
    ~RowConversion();
    RowConversion(const RowConversion&) = delete;
    RowConversion& operator=(const RowConversion&) = delete;

    // Rows [0, rows) are decoded and may be converted.
    void rowsReady(std::size_t rows);
    // Converts every row handed over and waits until that is done.
    void finish();

private:
    void run();
    void convertRows(std::size_t from, std::size_t to) const;

    std::shared_ptr<const SRGBConverter> converter_;
    std::uint8_t* pixels_;
    std::size_t width_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::size_t ready_ = 0, done_ = 0;
    bool finishing_ = false, stopping_ = false;
    std::thread thread_;
};

// The pixels as 8-bit straight-alpha RGBA with no colour conversion (grey spread to RGB, 16-bit
// rounded, naive CMYK), for the sRGB case and for pixels whose profile was refused.
Bitmap repackAsSRGB(const DecodedPixels& pixels);

}  // namespace ardeno
