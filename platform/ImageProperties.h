// Image property dictionaries: the EXIF, TIFF, GPS and maker-note values of a photo as a typed,
// nested dictionary, read from and merged into encoded images through exiv2. Keys are our own
// constants below; the dictionaries keep the names photo software commonly uses ("{Exif}",
// "PixelXDimension", "Orientation", "Latitude" ...), so a dictionary read from one photo can be
// edited and written into another.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/Expected.h"

namespace ardeno {

class PropertyDictionary;
class PropertyValue;
using PropertyArray = std::vector<PropertyValue>;
using PropertyBytes = std::vector<std::uint8_t>;

// One value: an integer, a real number (EXIF rationals arrive as reals), text, raw bytes (EXIF
// "undefined" entries), an array of values or a nested dictionary.
class PropertyValue {
public:
    enum class Kind { Integer, Real, Text, Data, Array, Dictionary };

    PropertyValue() : v_(std::int64_t{0}) {}
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) PropertyValue(T v)
        : v_(static_cast<std::int64_t>(v)) {}
    template <typename T>
    requires std::is_floating_point_v<T> PropertyValue(T v) : v_(static_cast<double>(v)) {}
    PropertyValue(const char* text) : v_(std::string(text)) {}
    PropertyValue(std::string text) : v_(std::move(text)) {}
    PropertyValue(PropertyBytes bytes) : v_(std::move(bytes)) {}
    PropertyValue(PropertyArray values);
    PropertyValue(PropertyDictionary dictionary);

    PropertyValue(const PropertyValue& other);
    PropertyValue(PropertyValue&& other) noexcept;
    PropertyValue& operator=(const PropertyValue& other);
    PropertyValue& operator=(PropertyValue&& other) noexcept;
    ~PropertyValue();

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    // Integer or real, as a double.
    std::optional<double> number() const;
    // Integer, or a real with an integral value.
    std::optional<std::int64_t> integer() const;
    const std::string* text() const { return std::get_if<std::string>(&v_); }
    const PropertyBytes* data() const { return std::get_if<PropertyBytes>(&v_); }
    const PropertyArray* array() const;
    const PropertyDictionary* dictionary() const;
    PropertyDictionary* dictionary();

    bool operator==(const PropertyValue& other) const;
    // A readable rendering for messages and test output.
    std::string description() const;

private:
    std::variant<std::int64_t, double, std::string, PropertyBytes, std::unique_ptr<PropertyArray>,
                 std::unique_ptr<PropertyDictionary>>
        v_;
};

// Keys to values, in key order.
class PropertyDictionary {
public:
    using Map = std::map<std::string, PropertyValue, std::less<>>;

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    bool contains(std::string_view key) const { return entries_.find(key) != entries_.end(); }
    const PropertyValue* find(std::string_view key) const;
    PropertyValue* find(std::string_view key);
    void set(std::string_view key, PropertyValue value);
    bool erase(std::string_view key);
    void clear() { entries_.clear(); }

    // The nested dictionary under key; null when absent or not a dictionary.
    const PropertyDictionary* dictionary(std::string_view key) const;
    PropertyDictionary* dictionary(std::string_view key);
    // The nested dictionary under key, made (empty) when absent or not a dictionary.
    PropertyDictionary& ensureDictionary(std::string_view key);

    // Takes over other's entries; nested dictionaries present on both sides are merged in turn.
    void merge(const PropertyDictionary& other);

    Map::const_iterator begin() const { return entries_.begin(); }
    Map::const_iterator end() const { return entries_.end(); }
    bool operator==(const PropertyDictionary& other) const { return entries_ == other.entries_; }
    std::string description() const;

private:
    Map entries_;
};

// Top-level keys.
inline constexpr const char* kImagePropertyPixelWidth = "PixelWidth";    // read only: from the pixels
inline constexpr const char* kImagePropertyPixelHeight = "PixelHeight";  // read only
inline constexpr const char* kImagePropertyDPIWidth = "DPIWidth";        // read only
inline constexpr const char* kImagePropertyDPIHeight = "DPIHeight";      // read only
inline constexpr const char* kImagePropertyOrientation = "Orientation";  // EXIF numbering, 1..8

// Nested dictionaries.
inline constexpr const char* kImagePropertyExifDictionary = "{Exif}";
inline constexpr const char* kImagePropertyTIFFDictionary = "{TIFF}";
inline constexpr const char* kImagePropertyGPSDictionary = "{GPS}";
inline constexpr const char* kImagePropertyMakerAppleDictionary = "{MakerApple}";
inline constexpr const char* kImagePropertyMakerCanonDictionary = "{MakerCanon}";
inline constexpr const char* kImagePropertyMakerNikonDictionary = "{MakerNikon}";
inline constexpr const char* kImagePropertyMakerFujiDictionary = "{MakerFuji}";
inline constexpr const char* kImagePropertyMakerOlympusDictionary = "{MakerOlympus}";
inline constexpr const char* kImagePropertyMakerPentaxDictionary = "{MakerPentax}";
inline constexpr const char* kImagePropertyMakerMinoltaDictionary = "{MakerMinolta}";
// Other makers' notes appear as "{Maker<exiv2 group>}", e.g. "{MakerSony1}", "{MakerCanonCs}".

// Entries of the EXIF dictionary (any EXIF tag name is a key; these are the ones code names).
inline constexpr const char* kImagePropertyExifPixelXDimension = "PixelXDimension";
inline constexpr const char* kImagePropertyExifPixelYDimension = "PixelYDimension";
inline constexpr const char* kImagePropertyExifExposureTime = "ExposureTime";
inline constexpr const char* kImagePropertyExifFNumber = "FNumber";
inline constexpr const char* kImagePropertyExifISOSpeedRatings = "ISOSpeedRatings";
inline constexpr const char* kImagePropertyExifFocalLength = "FocalLength";
inline constexpr const char* kImagePropertyExifDateTimeOriginal = "DateTimeOriginal";

// Entries of the TIFF dictionary (IFD0 tag names).
inline constexpr const char* kImagePropertyTIFFMake = "Make";
inline constexpr const char* kImagePropertyTIFFModel = "Model";
inline constexpr const char* kImagePropertyTIFFOrientation = "Orientation";
inline constexpr const char* kImagePropertyTIFFDateTime = "DateTime";
inline constexpr const char* kImagePropertyTIFFSoftware = "Software";

// Entries of the GPS dictionary: the EXIF GPS tag names without their "GPS" prefix. Latitude and
// longitude are plain degrees (a writer makes degrees, minutes and seconds of them), the time stamp
// is text "HH:mm:ss.SSSSSS", the version text "2.2.0.0", the altitude reference text "0" or "1".
inline constexpr const char* kImagePropertyGPSVersion = "GPSVersion";
inline constexpr const char* kImagePropertyGPSLatitudeRef = "LatitudeRef";
inline constexpr const char* kImagePropertyGPSLatitude = "Latitude";
inline constexpr const char* kImagePropertyGPSLongitudeRef = "LongitudeRef";
inline constexpr const char* kImagePropertyGPSLongitude = "Longitude";
inline constexpr const char* kImagePropertyGPSAltitudeRef = "AltitudeRef";
inline constexpr const char* kImagePropertyGPSAltitude = "Altitude";
inline constexpr const char* kImagePropertyGPSTimeStamp = "TimeStamp";
inline constexpr const char* kImagePropertyGPSDateStamp = "DateStamp";
inline constexpr const char* kImagePropertyGPSSpeedRef = "SpeedRef";
inline constexpr const char* kImagePropertyGPSSpeed = "Speed";
inline constexpr const char* kImagePropertyGPSTrackRef = "TrackRef";
inline constexpr const char* kImagePropertyGPSTrack = "Track";
inline constexpr const char* kImagePropertyGPSImgDirectionRef = "ImgDirectionRef";
inline constexpr const char* kImagePropertyGPSImgDirection = "ImgDirection";

// Reads the properties of an encoded image (JPEG, PNG, TIFF, WebP, TIFF-based raw files: anything
// exiv2 reads; HEIF and AVIF from the Exif block libheif finds). The thumbnail IFD,
// the raw maker-note block and the layout tags of the file (offsets, strip sizes) are left out:
// they describe this one file and would be wrong in another. GPS data that cannot be (a latitude
// beyond 90 degrees, minutes beyond 60, a zero denominator ...) leaves the GPS dictionary out, with
// a line for the user added to `warnings`.
Expected<PropertyDictionary> readImageProperties(std::span<const std::uint8_t> bytes,
                                                 std::vector<std::string>* warnings = nullptr);
Expected<PropertyDictionary> readImagePropertiesFile(const std::filesystem::path& path,
                                                     std::vector<std::string>* warnings = nullptr);

// Returns the JPEG with the properties merged into its EXIF: entries named by the dictionary
// replace those of the same tag, other entries stay. The top-level "Orientation" wins over the TIFF
// dictionary's. Keys that name no EXIF tag, read-only and unknown dictionaries are ignored. Entries
// EXIF readers require (versions, resolution, colour space, YCbCr positioning) are added when
// missing. The pixels are not touched.
Expected<std::vector<std::uint8_t>> writeImageProperties(std::span<const std::uint8_t> jpeg,
                                                         const PropertyDictionary& properties);

// Returns the JPEG with its GPS directory removed and everything else as it was; the pixels are
// not touched.
Expected<std::vector<std::uint8_t>> withoutLocation(std::span<const std::uint8_t> jpeg);

}  // namespace ardeno
