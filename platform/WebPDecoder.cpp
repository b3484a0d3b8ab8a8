// WebP (lossy and lossless, with or without alpha) through libwebp. The container's ICCP chunk is
// the colour profile and its EXIF chunk gives the orientation tag, as a JPEG's EXIF does.
#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

#include "platform/PhotoDecoders.h"

namespace ardeno {

namespace {

// Lets the unique_ptr in decodeWebP free the demuxer on every return path, the early error returns
// included.
struct DemuxDeleter {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

// Copies the payload of the first chunk with this four-character code. A file without one gives an
// empty vector, not an error, since both the profile and the EXIF block are optional.
std::vector<std::uint8_t> chunk(WebPDemuxer* demux, const char fourcc[4]) {
    WebPChunkIterator it;
    std::vector<std::uint8_t> bytes;
    if (WebPDemuxGetChunk(demux, fourcc, 1, &it)) {
        bytes.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
        WebPDemuxReleaseChunkIterator(&it);
    }
    return bytes;
}

}  // namespace

Expected<Image> decodeWebP(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    // WebPData only borrows the caller's bytes, and the demuxer points into them, so they must
    // stay alive until decoding ends.
    const WebPData data{bytes.data(), bytes.size()};
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&data));
    if (!demux) return makeError("invalid WebP image: unreadable or truncated data");
    const std::vector<std::uint8_t> icc = chunk(demux.get(), "ICCP");
    const int exif = exifOrientationOfBlock(chunk(demux.get(), "EXIF"));

    // The first frame (the only one of a still image).
    WebPIterator frame;
    // Frame numbers start at 1; libwebp takes 0 to mean the last frame.
    if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) return makeError("invalid WebP image: no picture in the data");
    const std::span<const std::uint8_t> bitstream(frame.fragment.bytes, frame.fragment.size);
    // The bitstream span stays valid after this release because it points into the input bytes,
    // not into memory the iterator owns.
    WebPDemuxReleaseIterator(&frame);

    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bitstream.data(), bitstream.size(), &features) != VP8_STATUS_OK || features.width <= 0 ||
        features.height <= 0)
        return makeError("invalid WebP image: unreadable header");
    // Checked on the header's size alone, before the pixel buffer is allocated, so a tiny file
    // declaring a huge picture costs no memory.
    if (std::uint64_t(features.width) * std::uint64_t(features.height) > options.maxPixels)
        return imageTooLarge(features.width, features.height, options.maxPixels);

    DecodedPixels pixels;
    pixels.width = features.width;
    pixels.height = features.height;
    pixels.channels = features.has_alpha ? 4 : 3;
    // Rows are packed without padding: 101 pixels without alpha take 303 bytes, with alpha 404.
    const std::size_t stride = std::size_t(pixels.width) * pixels.channels;
    pixels.bytes.resize(stride * std::size_t(pixels.height));
    const std::uint8_t* decoded =
        features.has_alpha ? WebPDecodeRGBAInto(bitstream.data(), bitstream.size(), pixels.bytes.data(),
                                                pixels.bytes.size(), static_cast<int>(stride))
                           : WebPDecodeRGBInto(bitstream.data(), bitstream.size(), pixels.bytes.data(),
                                               pixels.bytes.size(), static_cast<int>(stride));
    if (!decoded) return makeError("invalid WebP image: the data ends early or is damaged");
    return finishDecodedPhoto(pixels, icc, orientationFromExif(exif), "WebP");
}

}  // namespace ardeno
