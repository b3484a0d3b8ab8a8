// Encoding and decoding of JPEG (libjpeg-turbo) and PNG (libpng); decoding of the other photo
// formats (platform/PhotoDecoders.h) goes through the same entry. Bad input is an error value with
// a message a person can read, never a crash.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/Expected.h"
#include "platform/Image.h"

namespace ardeno {

enum class ImageFormat { Unknown, JPEG, PNG, HEIF, TIFF, WebP, CameraRaw };

// Sniffs the format from the first bytes.
ImageFormat detectImageFormat(std::span<const std::uint8_t> bytes);

// The most pixels one decoded photo may have on a machine of this much memory: its RGBA pixels
// take at most a quarter of the memory, and never more than 2 GiB. The open photo is held again as
// the working image (up to 16384 x 16384, 1 GiB, where that is the GL texture limit) while the
// decoder's own buffers still live, so a quarter leaves the rest of the machine room; the ceiling
// is twice the largest working image, so a photo beyond the texture limit (a stitched panorama)
// still opens and is scaled to fit, while a declared size no camera makes is refused at once.
std::uint64_t decodedPixelLimit(std::uint64_t physicalMemoryBytes);
// The same for this machine (its physical memory).
std::uint64_t decodedPixelLimit();

struct DecodeOptions {
    // Refuse images with more pixels than this, from their declared size, before decoding.
    std::uint64_t maxPixels = decodedPixelLimit();
};

// Whether a photo of this declared size may be decoded: the error says the size and the memory
// its pixels would take.
Expected<void> checkDeclaredSize(std::uint64_t width, std::uint64_t height,
                                 const DecodeOptions& options = {});

// Decodes a photo to a straight-alpha RGBA bitmap. The image's orientation tag comes from the
// EXIF Orientation entry of a JPEG (Up when there is none), or what the other formats record; the
// pixels stay as stored, except where a format's library turns them (HEIF, raw), which leaves the
// tag Up.
Expected<Image> decodeImage(std::span<const std::uint8_t> bytes, const DecodeOptions& options = {});
Expected<Image> decodeImageFile(const std::filesystem::path& path, const DecodeOptions& options = {});

// A photo as the editor opens it: read (a bounded, regular file), decoded, and flattened onto
// white where it has transparency, since a photo shows what lies under its clear areas, not the
// colour a PNG stores there. Errors name the file. A JPEG the decoder had to fill in is returned
// with its decodeWarning set.
Expected<Image> decodePhotoFile(const std::filesystem::path& path, const DecodeOptions& options = {});

// Straight-alpha RGBA composited over opaque white; an opaque bitmap comes back unchanged.
Bitmap flattenedOntoWhite(const Bitmap& rgba);

// JPEG at quality 0..100 (4:2:0 unless chroma444 is set). When the image's orientation tag is not
// Up, an EXIF APP1 block carrying the Orientation entry is written.
struct JPEGOptions {
    int quality = 90;
    bool chroma444 = false;
};
Expected<std::vector<std::uint8_t>> encodeJPEG(const Image& image, const JPEGOptions& options = {});
Expected<std::vector<std::uint8_t>> encodePNG(const Bitmap& bitmap);

// The pixels a JPEG encode at these options and its decode give back (what decodeImage of
// encodeJPEG gives, to the byte, orientation tag kept), made faster: a large image is encoded and
// decoded in two halves on two threads, and the two rows at the seam, whose chroma is interpolated
// across it, are taken from a small strip encoded and decoded around the seam.
Expected<Image> jpegRoundTrip(const Image& image, const JPEGOptions& options = {});

// Larger than any real photo file (a 100-megapixel PNG stays below it).
inline constexpr std::uint64_t kMaxPhotoFileBytes = 512ull << 20;

// The whole file, read into one buffer of its size. Only regular files are read (a named pipe or a
// device is refused without blocking); a file beyond maxBytes is refused before anything is read.
Expected<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path,
                                                  std::uint64_t maxBytes = kMaxPhotoFileBytes);
// Writes through a temporary file in the same folder, fsync and rename: readers see the old or the
// new file, never a half-written one.
Expected<void> writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Writes a new file in `folder` without ever replacing one: the bytes go to an unnamed temporary
// file there (nothing is left behind if the process dies), which is then linked under
// nameFor(0), or nameFor(1), nameFor(2) ... while those names are taken, up to `attempts` names.
// Returns the path written. With attempts 1 a taken name is an error that says so.
Expected<std::filesystem::path> publishNewFile(const std::filesystem::path& folder,
                                               std::span<const std::uint8_t> bytes,
                                               const std::function<std::string(int attempt)>& nameFor,
                                               int attempts = 10000);

// Removes temporary files of our own naming that an interrupted write left in `folder`, once they
// are older than maxAge (a younger one may belong to a writer still at work). Returns how many.
int removeStaleTemporaryFiles(const std::filesystem::path& folder,
                              std::chrono::seconds maxAge = std::chrono::seconds(60));
// Whether a file name is one of our temporary names.
bool isTemporaryFileName(const std::string& name);

// stem + suffix, the stem shortened (at a character boundary) so the name takes at most maxBytes.
std::string fileNameWithin(const std::string& stem, const std::string& suffix, std::size_t maxBytes);
// The longest file name, in bytes, the file system of `folder` takes (255 when it does not say).
std::size_t fileNameLimit(const std::filesystem::path& folder);

// EXIF orientation (1..8) to and from the platform tag.
ImageOrientation orientationFromExif(int exifOrientation);
int exifFromOrientation(ImageOrientation orientation);

}  // namespace ardeno
