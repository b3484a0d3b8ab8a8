// HEIF (HEIC) and AVIF through libheif: the primary image, with the file's transformations
// (rotation, mirroring, crop) applied by libheif, so the orientation tag stays Up and the EXIF
// Orientation entry, which describes the same turn, is never applied a second time.
#include <lcms2.h>
#include <libheif/heif.h>

#include <bit>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/PhotoDecoders.h"

namespace ardeno {

namespace {

// Runs heif_init at most once per process, even when several threads open their first image
// together. openPrimaryImage calls it before it allocates a context, so decodeHEIF and
// heifExifBlock both get it without asking.
void initializeLibheif() {
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
// Takes a pointer to const because Handle holds the image handle as const. unique_ptr skips its
// deleter for null, so an empty Handle releases nothing.
struct HandleDeleter {
    void operator()(const heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(const heif_image* i) const { heif_image_release(i); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
struct NclxDeleter {
    void operator()(heif_color_profile_nclx* n) const { heif_nclx_color_profile_free(n); }
};
using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<const heif_image_handle, HandleDeleter>;

// The file read from memory (not copied: the bytes outlive the context) and its primary image.
struct PrimaryImage {
    // Declared ahead of the handle on purpose: members are destroyed in reverse order, so the
    // handle is released before the context it came from.
    Context context;
    Handle handle;
};

// The result borrows `bytes` instead of owning them, so the caller must keep that memory alive and
// unchanged for as long as it uses the PrimaryImage.
Expected<PrimaryImage> openPrimaryImage(std::span<const std::uint8_t> bytes) {
    initializeLibheif();
    Context context(heif_context_alloc());
    if (!context) return makeError("cannot start the HEIF decoder");
    heif_error error =
        heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr);
    // The message is copied into a std::string here, before returning frees the context it came
    // from.
    if (error.code != heif_error_Ok) return makeError(std::string("invalid HEIF image: ") + error.message);
    heif_image_handle* handle = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &handle);
    if (error.code != heif_error_Ok) return makeError(std::string("invalid HEIF image: ") + error.message);
    return PrimaryImage{std::move(context), Handle(handle)};
}

// A tone curve for an nclx transfer characteristic (ITU-T H.273), or null for one we do not model.
cmsToneCurve* transferCurve(heif_transfer_characteristics transfer) {
    // The caller owns the returned curve and must free it. Curves run from encoded value to linear
    // light.
    switch (transfer) {
        case heif_transfer_characteristic_ITU_R_BT_709_5:
        case heif_transfer_characteristic_ITU_R_BT_601_6:
        case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
        case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit: {
            // lcms2's parametric type 4 takes gamma, a, b, c, d: (a*x + b)^gamma from x = d
            // upwards, c*x below. Here the straight part ends at 0.081 / 4.5 = 0.018, where the
            // power part also gives about 0.018, so the two pieces meet.
            const double p[5] = {1.0 / 0.45, 1.0 / 1.099, 0.099 / 1.099, 1.0 / 4.5, 0.081};
            return cmsBuildParametricToneCurve(nullptr, 4, p);
        }
        case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
            return cmsBuildGamma(nullptr, 2.2);
        case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
            return cmsBuildGamma(nullptr, 2.8);
        case heif_transfer_characteristic_linear:
            return cmsBuildGamma(nullptr, 1.0);
        case heif_transfer_characteristic_IEC_61966_2_1:
        case heif_transfer_characteristic_unspecified: {
            // Same form as above with the sRGB numbers: an encoded 0.5 becomes ((0.5 + 0.055) /
            // 1.055)^2.4, about 0.214.
            const double p[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
            return cmsBuildParametricToneCurve(nullptr, 4, p);
        }
        default:
            return nullptr;
    }
}

// An ICC profile for the colours an nclx box declares: empty for sRGB (BT.709 primaries with the
// sRGB curve, or nothing specified), Display P3 as iPhones mark it, else one built from the
// declared primaries and curve. Curves we do not model (PQ, HLG) are taken as sRGB's.
std::vector<std::uint8_t> profileForNclx(const heif_color_profile_nclx& nclx) {
    const auto primaries = nclx.color_primaries;
    const auto transfer = nclx.transfer_characteristics;
    const bool srgbCurve = transfer == heif_transfer_characteristic_IEC_61966_2_1 ||
                           transfer == heif_transfer_characteristic_unspecified;
    // Made before the cases are told apart, because a null result is itself one of the conditions
    // below. From here on, each path out has to free it.
    cmsToneCurve* curve = transferCurve(transfer);
    // BT.709 primaries alone are not enough for the sRGB shortcut: with the BT.709 curve, which
    // differs from sRGB's, the code goes on to build a real profile.
    if ((primaries == heif_color_primaries_ITU_R_BT_709_5 || primaries == heif_color_primaries_unspecified) &&
        (srgbCurve || !curve)) {
        if (curve) cmsFreeToneCurve(curve);
        return {};
    }
    if (primaries == heif_color_primaries_SMPTE_EG_432_1 && srgbCurve) {
        cmsFreeToneCurve(curve);
        return displayP3Profile();
    }
    // Reached with no curve when the primaries are not BT.709, for example PQ on wide-gamut
    // primaries: the declared primaries are kept and only the curve is replaced.
    if (!curve) curve = transferCurve(heif_transfer_characteristic_IEC_61966_2_1);
    const cmsCIExyY white = {nclx.color_primary_white_x, nclx.color_primary_white_y, 1.0};
    const cmsCIExyYTRIPLE rgb = {{nclx.color_primary_red_x, nclx.color_primary_red_y, 1.0},
                                 {nclx.color_primary_green_x, nclx.color_primary_green_y, 1.0},
                                 {nclx.color_primary_blue_x, nclx.color_primary_blue_y, 1.0}};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    // A white point with y = 0 cannot be turned into XYZ, which divides by y. The profile then
    // stays null and the function returns empty, the same value that stands for sRGB.
    cmsHPROFILE profile = white.y > 0 ? cmsCreateRGBProfile(&white, &rgb, curves) : nullptr;
    // Freed once although `curves` names it three times. The profile keeps its own copies, so this
    // may come before the save.
    cmsFreeToneCurve(curve);
    std::vector<std::uint8_t> bytes;
    cmsUInt32Number size = 0;
    // Saving takes two passes: a null buffer only asks for the size, then the second call fills
    // the buffer.
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        // A failed write must not leave a half-filled profile, so it falls back to empty.
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
    }
    if (profile) cmsCloseProfile(profile);
    return bytes;
}

// The embedded ICC profile (prof or rICC), else one for the nclx box, else none (sRGB).
std::vector<std::uint8_t> colourProfileOf(const heif_image_handle* handle) {
    std::vector<std::uint8_t> icc(heif_image_handle_get_raw_color_profile_size(handle));
    if (!icc.empty()) {
        // A profile that is announced but cannot be read does not end the search; the nclx box
        // gets its turn.
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok) return icc;
        icc.clear();
    }
    heif_color_profile_nclx* raw = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &raw).code != heif_error_Ok || !raw) return icc;
    const std::unique_ptr<heif_color_profile_nclx, NclxDeleter> nclx(raw);
    return profileForNclx(*nclx);
}

}  // namespace

Expected<Image> decodeHEIF(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    auto primary = openPrimaryImage(bytes);
    if (!primary) return makeError(primary.error());
    const heif_image_handle* handle = primary->handle.get();
    const int width = heif_image_handle_get_width(handle), height = heif_image_handle_get_height(handle);
    if (width <= 0 || height <= 0) return makeError("invalid HEIF image: no picture in the data");
    // Checked on the declared size, before the decode allocates its pixels. The product is taken
    // in 64 bits: 65536 x 65536 would overflow an int.
    if (std::uint64_t(width) * std::uint64_t(height) > options.maxPixels)
        return imageTooLarge(width, height, options.maxPixels);

    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
    const bool little = std::endian::native == std::endian::little;
    // More than 8 bits asks for two-byte samples in the machine's own byte order, which
    // DecodedPixels requires and which lets the scaling below read them as uint16_t.
    const heif_chroma chroma =
        deep ? (alpha ? (little ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBBAA_BE)
                      : (little ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RRGGBB_BE))
             : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    const std::unique_ptr<heif_decoding_options, OptionsDeleter> decoding(heif_decoding_options_alloc());
    decoding->ignore_transformations = 0;
    heif_image* decodedImage = nullptr;
    const heif_error error = heif_decode_image(handle, &decodedImage, heif_colorspace_RGB, chroma, decoding.get());
    // Takes ownership before the error check, so an image handed back is released on the failure
    // path too.
    const std::unique_ptr<const heif_image, ImageDeleter> decoded(decodedImage);
    if (error.code != heif_error_Ok || !decoded)
        return makeError(std::string("invalid HEIF image: ") + error.message);

    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    // From here the decoded image's own size counts, not the handle's, so the pixel limit is
    // tested again.
    const int outWidth = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int outHeight = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    if (!plane || outWidth <= 0 || outHeight <= 0 ||
        std::uint64_t(outWidth) * std::uint64_t(outHeight) > options.maxPixels)
        return makeError("invalid HEIF image: the decoder gave no picture");

    DecodedPixels pixels;
    pixels.width = outWidth;
    pixels.height = outHeight;
    pixels.channels = alpha ? 4 : 3;
    pixels.bitsPerComponent = deep ? 16 : 8;
    const std::size_t rowBytes = std::size_t(outWidth) * pixels.channels * (deep ? 2 : 1);
    // Rows may be padded but never shorter than their pixels, or the copy below would read past
    // them.
    if (stride < 0 || std::size_t(stride) < rowBytes) return makeError("invalid HEIF image: bad row layout");
    pixels.bytes.resize(rowBytes * std::size_t(outHeight));
    // Copied row by row to drop the padding: 100 deep RGB pixels need 600 bytes, even if the
    // stride is 640.
    for (int y = 0; y < outHeight; ++y)
        std::memcpy(pixels.bytes.data() + rowBytes * y, plane + std::size_t(stride) * y, rowBytes);
    if (deep) {
        // 10 or 12 significant bits scaled to the full 16, so white stays white.
        const int bits = heif_image_get_bits_per_pixel_range(decoded.get(), heif_channel_interleaved);
        if (bits > 8 && bits < 16) {
            // With 10 bits top is 1023, so 1023 becomes 65535 and 512 becomes 32800; adding top /
            // 2 rounds to nearest. Samples above top are clamped first, since they would wrap in
            // 16 bits. Even at 15 bits the product fits in 32.
            const std::uint32_t top = (1u << bits) - 1;
            auto* samples = reinterpret_cast<std::uint16_t*>(pixels.bytes.data());
            for (std::size_t i = 0, n = pixels.bytes.size() / 2; i < n; ++i)
                samples[i] = static_cast<std::uint16_t>((std::min<std::uint32_t>(samples[i], top) * 65535u + top / 2) / top);
        }
    }
    // The profile is read from the handle, which `primary` still keeps alive.
    return finishDecodedPhoto(pixels, colourProfileOf(handle), ImageOrientation::Up, "HEIF");
}

// Returns the Exif data starting at its TIFF header, or empty when the image cannot be opened or
// has no usable block.
std::vector<std::uint8_t> heifExifBlock(std::span<const std::uint8_t> bytes) {
    auto primary = openPrimaryImage(bytes);
    if (!primary) return {};
    const heif_image_handle* handle = primary->handle.get();
    heif_item_id id = 0;
    // Room for one ID is passed, so only the first Exif block is considered.
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1) return {};
    std::vector<std::uint8_t> block(heif_image_handle_get_metadata_size(handle, id));
    // At least four bytes are needed for the offset, which also keeps the subtraction below from
    // wrapping.
    if (block.size() < 4 || heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) return {};
    // The block opens with the offset of the TIFF header after these four bytes (past an
    // "Exif\0\0" mark where there is one).
    const std::uint32_t offset = std::uint32_t(block[0]) << 24 | std::uint32_t(block[1]) << 16 |
                                 std::uint32_t(block[2]) << 8 | block[3];
    // An offset equal to the remaining length passes and leaves an empty block; a larger one would
    // erase past the end.
    if (offset > block.size() - 4) return {};
    // With a six-byte mark the offset is 6, so ten bytes go.
    block.erase(block.begin(), block.begin() + 4 + offset);
    return block;
}

}  // namespace ardeno
