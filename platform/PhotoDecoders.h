// The photo formats beyond JPEG and PNG, each through its own library: HEIF/HEIC and AVIF
// (libheif), TIFF (libtiff), WebP (libwebp) and camera raw files (LibRaw). Each decoder checks the
// declared size against the limit before decoding, hands its pixels and embedded colour profile to
// the conversion to sRGB, and returns an image whose orientation tag and pixels agree: a
// transformation the library applies leaves the tag Up. decodeImage dispatches to them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/ColourManagement.h"
#include "platform/Expected.h"
#include "platform/Image.h"
#include "platform/ImageCodec.h"

namespace ardeno {

// Sniffing by content (decodeImage goes by this alone, never by a file name).
bool isHEIF(std::span<const std::uint8_t> bytes);  // an ISO-BMFF file of a HEIF or AVIF brand
bool isWebP(std::span<const std::uint8_t> bytes);
bool isTIFF(std::span<const std::uint8_t> bytes);
// A camera raw file: by the magic of the formats that have one (CR2, CR3, ORF, RW2, RAF), and for
// TIFF-based files (DNG, NEF, ARW ...) by a DNGVersion tag or a sensor image (CFA or linear raw)
// in one of their image directories. A raw is also a TIFF by its header; this decides.
bool isCameraRaw(std::span<const std::uint8_t> bytes);

Expected<Image> decodeHEIF(std::span<const std::uint8_t> bytes, const DecodeOptions& options);
Expected<Image> decodeTIFF(std::span<const std::uint8_t> bytes, const DecodeOptions& options);
Expected<Image> decodeWebP(std::span<const std::uint8_t> bytes, const DecodeOptions& options);
Expected<Image> decodeCameraRaw(std::span<const std::uint8_t> bytes, const DecodeOptions& options);

// The TIFF block of the primary image's Exif metadata in a HEIF file (from its first byte order
// mark), empty when there is none; the property reader takes it from here.
std::vector<std::uint8_t> heifExifBlock(std::span<const std::uint8_t> bytes);

// The Orientation entry (1..8) of IFD0 of a TIFF block (an EXIF block with or without its
// "Exif\0\0" prefix), or 0 when there is none or the block is malformed.
int exifOrientationOfBlock(std::span<const std::uint8_t> block);

// What the decoders of this family share: the refusals of a declared size beyond the limit and of
// too little data (as the JPEG decoder words them), and the last step, the pixels converted to
// sRGB through their profile with the orientation tag that goes with them. `format` names the
// format in messages.
Error imageTooLarge(std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels);
// The refusal of a file whose data is far too small for the size it declares: it is damaged or cut
// short, and decoding it would cost the memory of the whole picture for what the decoder fills in.
// `format` starts the message ("TIFF image").
Error tooLittleData(const char* format, std::uint64_t width, std::uint64_t height, std::uint64_t fileBytes);
Expected<Image> finishDecodedPhoto(const DecodedPixels& pixels, std::span<const std::uint8_t> iccProfile,
                                   ImageOrientation orientation, const char* format);

}  // namespace ardeno
