// Camera raw files through LibRaw: the sensor data developed at the white balance the camera
// recorded, into sRGB at 16 bits, which the conversion then rounds once to 8. LibRaw turns the
// picture by the orientation the file records, so the tag stays Up. The embedded preview is never
// used: a file whose sensor data LibRaw cannot read is refused.
#include <libraw/libraw.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/PhotoDecoders.h"

namespace ardeno {

namespace {

Error rawError(const char* what, int code) {
    return makeError(std::string(what) + " (" + libraw_strerror(code) + ")");
}

struct ProcessedImageDeleter {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

}  // namespace

Expected<Image> decodeCameraRaw(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    // LibRaw keeps several hundred kilobytes of state: never on the stack.
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    libraw_output_params_t& params = raw->imgdata.params;
    params.use_camera_wb = 1;
    params.use_camera_matrix = 1;
    params.output_color = 1;  // sRGB
    params.output_bps = 16;
    // The sRGB curve, not the BT.709 one LibRaw applies by default, and no brightening of its own:
    // the exposure is the photographer's.
    params.gamm[0] = 1.0 / 2.4;
    params.gamm[1] = 12.92;
    params.no_auto_bright = 1;
    params.max_raw_memory_mb = 2048;

    // LibRaw only reads the buffer, but takes it as writable.
    int rc = raw->open_buffer(const_cast<std::uint8_t*>(bytes.data()), bytes.size());
    if (rc != LIBRAW_SUCCESS) return rawError("unreadable camera raw file", rc);
    const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
    if (sizes.width == 0 || sizes.height == 0) return makeError("unreadable camera raw file: no picture in the data");
    if (std::uint64_t(sizes.width) * sizes.height > options.maxPixels)
        return imageTooLarge(sizes.width, sizes.height, options.maxPixels);
    if (std::uint64_t(sizes.raw_width) * sizes.raw_height > 2 * options.maxPixels)
        return imageTooLarge(sizes.raw_width, sizes.raw_height, options.maxPixels);

    // Sensor data takes at least a bit a pixel, however it is compressed: a file far smaller than
    // the sensor it declares is cut short or made up, and developing it would take seconds to
    // show nothing.
    if (std::uint64_t(sizes.raw_width) * sizes.raw_height > std::uint64_t(bytes.size()) * 8)
        return makeError("damaged camera raw file: the data is too short for its " + std::to_string(sizes.raw_width) +
                         " x " + std::to_string(sizes.raw_height) + " sensor (truncated file?)");
    if ((rc = raw->unpack()) != LIBRAW_SUCCESS) return rawError("damaged camera raw file", rc);
    if ((rc = raw->dcraw_process()) != LIBRAW_SUCCESS) return rawError("cannot develop the camera raw file", rc);
    int error = LIBRAW_SUCCESS;
    const std::unique_ptr<libraw_processed_image_t, ProcessedImageDeleter> developed(raw->dcraw_make_mem_image(&error));
    if (!developed || error != LIBRAW_SUCCESS) return rawError("cannot develop the camera raw file", error);
    if (developed->type != LIBRAW_IMAGE_BITMAP || developed->bits != 16 ||
        (developed->colors != 3 && developed->colors != 1))
        return makeError("cannot develop the camera raw file: unexpected pixel layout");

    DecodedPixels pixels;
    pixels.width = developed->width;
    pixels.height = developed->height;
    pixels.channels = developed->colors;
    pixels.bitsPerComponent = 16;
    const std::size_t size = std::size_t(pixels.width) * pixels.height * pixels.channels * 2;
    if (developed->data_size < size) return makeError("cannot develop the camera raw file: short pixel data");
    // Samples in native byte order, as the conversion takes them.
    pixels.bytes.assign(developed->data, developed->data + size);
    return finishDecodedPhoto(pixels, {}, ImageOrientation::Up, "camera raw");
}

}  // namespace ardeno
