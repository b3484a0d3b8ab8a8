// Encoding and decoding of JPEG (libjpeg-turbo) and PNG (libpng). Bad input is an error value
// with a message a person can read, never a crash.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/Expected.h"
#include "platform/Image.h"

namespace ardeno {

enum class ImageFormat { Unknown, JPEG, PNG };

// Sniffs the format from the first bytes.
ImageFormat detectImageFormat(std::span<const std::uint8_t> bytes);

struct DecodeOptions {
    // Refuse images with more pixels than this (guards against absurd declared sizes).
    std::uint64_t maxPixels = 100'000'000;
};

// Decodes JPEG or PNG to a straight-alpha RGBA bitmap. The image's orientation tag comes from the
// EXIF Orientation entry of a JPEG (Up when there is none); the pixels stay as stored.
Expected<Image> decodeImage(std::span<const std::uint8_t> bytes, const DecodeOptions& options = {});
Expected<Image> decodeImageFile(const std::filesystem::path& path, const DecodeOptions& options = {});

// JPEG at quality 0..100 (4:2:0 unless chroma444 is set). When the image's orientation tag is not
// Up, an EXIF APP1 block carrying the Orientation entry is written.
struct JPEGOptions {
    int quality = 90;
    bool chroma444 = false;
};
Expected<std::vector<std::uint8_t>> encodeJPEG(const Image& image, const JPEGOptions& options = {});
Expected<std::vector<std::uint8_t>> encodePNG(const Bitmap& bitmap);

Expected<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path);
// Writes through a temporary file in the same folder, fsync and rename: readers see the old or the
// new file, never a half-written one.
Expected<void> writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// EXIF orientation (1..8) to and from the platform tag.
ImageOrientation orientationFromExif(int exifOrientation);
int exifFromOrientation(ImageOrientation orientation);

}  // namespace ardeno
