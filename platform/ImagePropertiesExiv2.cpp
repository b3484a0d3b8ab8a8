// The property dictionary read from and written into image files through exiv2. Kept apart from the
// dictionary itself so that the image engine, which only fills dictionaries, does not link exiv2.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exiv2/exiv2.hpp>
#include <fstream>
#include <limits>
#include <mutex>
#include <numeric>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/ImageCodec.h"
#include "platform/ImageProperties.h"
#include "platform/PhotoDecoders.h"

namespace ardeno {

namespace {

// Each public function below calls this before it touches exiv2. The once flag makes callers on
// other threads wait until the set-up is finished, so none of them meets a half-initialized
// library.
void initializeExiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Damaged files are reported through our error values; exiv2's own warnings would only
        // repeat them on stderr.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // The XMP toolkit's set-up is not thread-safe by itself, which is why it sits inside the
        // once block instead of being left to the first read.
        Exiv2::XmpParser::initialize();
    });
}

bool fileIsHEIF(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::uint8_t head[64] = {};
    file.read(reinterpret_cast<char*>(head), sizeof head);
    return isHEIF(std::span<const std::uint8_t>(head, static_cast<std::size_t>(file.gcount())));
}

// Makers whose dictionaries carry well-known names; other maker groups use "{Maker<group>}".
constexpr std::pair<const char*, const char*> kMakerGroups[] = {
    {"Canon", "{MakerCanon}"},     {"Nikon3", "{MakerNikon}"},  {"Fujifilm", "{MakerFuji}"},
    {"Olympus", "{MakerOlympus}"}, {"Pentax", "{MakerPentax}"}, {"Minolta", "{MakerMinolta}"},
};

// The inverse of groupForMakerDictionary: a listed group gets its fixed name, and a group such as
// "Sony1" becomes "{MakerSony1}". The two must change together, or maker entries that were read
// could not be written back.
std::string makerDictionaryForGroup(const std::string& group) {
    for (auto [g, d] : kMakerGroups)
        if (group == g) return d;
    return "{Maker" + group + "}";
}

// Listed names are tried first because their groups cannot be cut out of them: "{MakerNikon}"
// stands for "Nikon3", not "Nikon". A nullopt makes the writer skip the whole dictionary.
std::optional<std::string> groupForMakerDictionary(std::string_view dictionary) {
    for (auto [g, d] : kMakerGroups)
        if (dictionary == d) return std::string(g);
    // The braces and "Maker" take 7 characters, so a longer name is sure to hold at least one
    // character of group.
    if (dictionary.starts_with("{Maker") && dictionary.ends_with("}") && dictionary.size() > 7) {
        // "{MakerSony1}" has 12 characters: skipping 6 and taking 12 - 7 = 5 leaves "Sony1".
        std::string group(dictionary.substr(6, dictionary.size() - 7));
        // The same test the reader applies, so a name made up by a caller does not turn into an
        // EXIF key.
        if (group != "MakerNote" && Exiv2::ExifTags::isMakerGroup(group)) return group;
    }
    return std::nullopt;
}

// Tags that describe the layout of one particular file (where its strips, thumbnail or sub-IFDs
// sit); copied into another file they would point at the wrong bytes.
const std::set<std::string, std::less<>>& layoutTags() {
    // Built on the first call and shared from then on; the language guards the construction of a
    // local static against concurrent callers.
    static const std::set<std::string, std::less<>> tags = {"NewSubfileType",
                                                            "SubfileType",
                                                            "ImageWidth",
                                                            "ImageLength",
                                                            "BitsPerSample",
                                                            "Compression",
                                                            "PhotometricInterpretation",
                                                            "StripOffsets",
                                                            "SamplesPerPixel",
                                                            "RowsPerStrip",
                                                            "StripByteCounts",
                                                            "PlanarConfiguration",
                                                            "TileWidth",
                                                            "TileLength",
                                                            "TileOffsets",
                                                            "TileByteCounts",
                                                            "SubIFDs",
                                                            "JPEGInterchangeFormat",
                                                            "JPEGInterchangeFormatLength",
                                                            "ExifTag",
                                                            "GPSTag",
                                                            "XMLPacket",
                                                            "IPTCNAA",
                                                            "InterColorProfile",
                                                            "MakerNote",
                                                            "InteroperabilityTag"};
    return tags;
}

// GPS keys drop the tags' "GPS" prefix, except the version.
std::string gpsKeyForTag(const std::string& tag) {
    // Taken before the prefix rule, which would turn it into "VersionID".
    if (tag == "GPSVersionID") return kImagePropertyGPSVersion;
    if (tag.starts_with("GPS")) return tag.substr(3);
    // Tags exiv2 does not know are named by their hexadecimal number and have no prefix to drop.
    return tag;
}

// The inverse of gpsKeyForTag: "Latitude" becomes "GPSLatitude", while hexadecimal names pass
// unchanged. A key that matches no tag is not caught here; setEntry drops it when the EXIF key
// cannot be built.
std::string gpsTagForKey(std::string_view key) {
    if (key == kImagePropertyGPSVersion) return "GPSVersionID";
    if (key.starts_with("0x")) return std::string(key);
    return "GPS" + std::string(key);
}

// These tags store three rationals for degrees, minutes and seconds, while the dictionary holds
// one decimal number. convertGPSValue and exifValueFor both ask here, so the two directions agree
// on which tags are converted.
bool isDegreesTag(const std::string& tag) {
    return tag == "GPSLatitude" || tag == "GPSLongitude" || tag == "GPSDestLatitude" ||
           tag == "GPSDestLongitude";
}

// The 64-bit integer types are not listed, so convertValue gives such values as text.
bool isIntegerType(Exiv2::TypeId t) {
    switch (t) {
        case Exiv2::unsignedByte:
        case Exiv2::unsignedShort:
        case Exiv2::unsignedLong:
        case Exiv2::signedByte:
        case Exiv2::signedShort:
        case Exiv2::signedLong:
        case Exiv2::tiffIfd:
            return true;
        default:
            return false;
    }
}

bool isRationalType(Exiv2::TypeId t) { return t == Exiv2::unsignedRational || t == Exiv2::signedRational; }
bool isFloatType(Exiv2::TypeId t) { return t == Exiv2::tiffFloat || t == Exiv2::tiffDouble; }

// One component as a double, or nullopt for a zero denominator, which EXIF writers use for
// "unknown". Callers then leave out the whole entry rather than store an infinity or NaN.
std::optional<double> rationalAt(const Exiv2::Value& v, long i) {
    // toRational() gives signed halves, which would turn an unsigned 2^31 or more negative.
    if (auto* u = dynamic_cast<const Exiv2::URationalValue*>(&v); u && i >= 0 && i < v.count()) {
        // The index was checked in the condition above, because value_ is a plain vector that does
        // not check it.
        const Exiv2::URational r = u->value_[static_cast<std::size_t>(i)];
        if (r.second == 0) return std::nullopt;
        return static_cast<double>(r.first) / static_cast<double>(r.second);
    }
    Exiv2::Rational r = v.toRational(i);
    if (r.second == 0) return std::nullopt;
    return static_cast<double>(r.first) / static_cast<double>(r.second);
}

// Stored EXIF text counts its terminating NUL, and some writers pad with more. Only the trailing
// ones go; a NUL inside the text stays.
std::string trimNul(std::string s) {
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

// The generic reading of an EXIF value by its stored type.
std::optional<PropertyValue> convertValue(const Exiv2::Value& v) {
    const Exiv2::TypeId t = v.typeId();
    const long n = v.count();
    // Handled before the count check below, so empty text stays an empty string instead of being
    // dropped.
    if (t == Exiv2::asciiString) return PropertyValue(trimNul(v.toString()));
    if (t == Exiv2::undefined) {
        // For this type the size in bytes is the number of elements. The byte order passed to copy
        // has no effect on single bytes, and an empty value gives empty data.
        PropertyBytes bytes(static_cast<std::size_t>(v.size()));
        if (!bytes.empty()) v.copy(bytes.data(), Exiv2::littleEndian);
        return PropertyValue(std::move(bytes));
    }
    // A numeric entry without components has nothing to show and is left out.
    if (n <= 0) return std::nullopt;
    auto element = [&](long i) -> std::optional<PropertyValue> {
        if (isIntegerType(t)) return PropertyValue(static_cast<std::int64_t>(v.toLong(i)));
        if (isRationalType(t)) {
            auto d = rationalAt(v, i);
            if (!d) return std::nullopt;
            return PropertyValue(*d);
        }
        if (isFloatType(t)) return PropertyValue(static_cast<double>(v.toFloat(i)));
        return std::nullopt;
    };
    // Types that are neither numbers nor plain text, such as EXIF comments, are given in exiv2's
    // own text form.
    if (!isIntegerType(t) && !isRationalType(t) && !isFloatType(t))
        return PropertyValue(trimNul(v.toString()));
    // A single component becomes a plain number and several become an array, so callers must
    // expect either form from a tag whose count varies.
    if (n == 1) return element(0);
    PropertyArray values;
    for (long i = 0; i < n; ++i) {
        auto e = element(i);
        // One unreadable component drops the whole array; skipping just that one would shift the
        // positions of those after it.
        if (!e) return std::nullopt;
        values.push_back(std::move(*e));
    }
    return PropertyValue(std::move(values));
}

// Why a GPS position or time stamp cannot be what it claims (empty when it can): a position beyond
// the globe, minutes or seconds beyond 60, a zero denominator or a number that is no number. Such
// values come from damaged or crafted files; carried on, they would make nonsense positions.
std::string gpsRangeProblem(const std::string& tag, const Exiv2::Value& v) {
    const bool degrees = isDegreesTag(tag);
    if (!degrees && tag != "GPSTimeStamp") return {};
    const std::string what = gpsKeyForTag(tag);
    const double limit = !degrees ? 24.0 : tag.ends_with("Latitude") ? 90.0 : 180.0;
    auto show = [](double x) {
        char text[48];
        std::snprintf(text, sizeof text, "%.10g", x);
        return std::string(text);
    };
    if (v.count() == 3 && isRationalType(v.typeId())) {
        double parts[3];
        for (long i = 0; i < 3; ++i) {
            auto part = rationalAt(v, i);
            if (!part) return what + " has a zero denominator";
            if (*part < 0) return what + " is negative (" + show(*part) + ")";
            parts[i] = *part;
        }
        if (parts[1] > 60 || parts[2] > 60) return what + " has minutes or seconds beyond 60";
        // A leap second may take a time stamp to 60 seconds.
        const double total = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
        if (total > limit) return what + " is out of range (" + show(total) + ")";
        return {};
    }
    if (!degrees) return {};  // other forms of a time stamp are kept as stored
    // Degrees stored in another form: one finite number within the globe is still a position.
    const long n = v.count();
    if (n != 1 || !(isRationalType(v.typeId()) || isFloatType(v.typeId()) || isIntegerType(v.typeId())))
        return what + " is not a number of degrees";
    double x = 0;
    if (isRationalType(v.typeId())) {
        auto d = rationalAt(v, 0);
        if (!d) return what + " has a zero denominator";
        x = *d;
    } else if (isFloatType(v.typeId())) {
        x = static_cast<double>(v.toFloat(0));
    } else {
        x = static_cast<double>(v.toLong(0));
    }
    if (!std::isfinite(x)) return what + " is not a number";
    if (x < 0 || x > limit) return what + " is out of range (" + show(x) + ")";
    return {};
}

// GPS entries whose dictionary form differs from the stored one are rebuilt here; the rest, and
// those of unexpected shape, go through convertValue.
std::optional<PropertyValue> convertGPSValue(const std::string& tag, const Exiv2::Value& v) {
    if (isDegreesTag(tag) || tag == "GPSTimeStamp") {
        if (v.count() != 3 || !isRationalType(v.typeId())) return convertValue(v);
        auto a = rationalAt(v, 0), b = rationalAt(v, 1), c = rationalAt(v, 2);
        if (!a || !b || !c) return std::nullopt;
        // 52/1 30/1 36/1 gives 52 + 0.5 + 0.01 = 52.51. The result carries no sign, since the
        // hemisphere is in the separate Ref tag.
        if (isDegreesTag(tag)) return PropertyValue(*a + *b / 60.0 + *c / 3600.0);
        // Summed first so that fractions of a minute carry over: 10 h, 30.5 min and 0 s make 37830
        // s, printed as 10:30:30.000000.
        double seconds = *a * 3600.0 + *b * 60.0 + *c;
        auto whole = static_cast<long long>(std::floor(seconds));
        char buf[32];
        // Taking off the whole minutes leaves the seconds with their fraction. The field is 9 wide
        // with 6 decimals, so 5.25 prints as 05.250000. parseTimeStamp reads this form back.
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%09.6f", whole / 3600, (whole / 60) % 60,
                      seconds - static_cast<double>(whole - whole % 60));
        return PropertyValue(std::string(buf));
    }
    if (tag == "GPSVersionID" && isIntegerType(v.typeId())) {
        std::string s;
        for (long i = 0; i < v.count(); ++i) s += (i ? "." : "") + std::to_string(v.toLong(i));
        return PropertyValue(std::move(s));
    }
    // Text rather than a number, the same form getGPSDictionaryForLocation gives it.
    if (tag == "GPSAltitudeRef" && isIntegerType(v.typeId()) && v.count() == 1)
        return PropertyValue(std::to_string(v.toLong(0)));
    return convertValue(v);
}

// Whether an entry may hold an offset into the file it came from: a tag that points at a
// directory, or a tag exiv2 does not know stored as a 32-bit unsigned number (the form offsets
// take). Copied into another file such a value would point at the wrong bytes, so neither the
// reader nor the writer carries it over; only the layout the writer makes itself holds offsets.
bool mayHoldOffset(const Exiv2::Exifdatum& d) {
    const Exiv2::TypeId type = d.typeId();
    if (type == Exiv2::tiffIfd || type == Exiv2::tiffIfd8) return true;
    if (layoutTags().contains(d.tagName())) return true;
    const bool unknown = d.tagName().starts_with("0x");
    // A known 32-bit tag such as PixelXDimension passes, because its meaning is settled; only
    // unnamed ones are suspect.
    return unknown && (type == Exiv2::unsignedLong || type == Exiv2::unsignedLongLong);
}

// DNG's own tags and the colour filter layout describe a raw file's sensor data, not a developed
// photo.
bool describesSensorData(const Exiv2::Exifdatum& d) {
    return d.groupName() == "Image" && ((d.tag() >= 0xC612 && d.tag() <= 0xC7FF) || d.tag() == 0x828D ||
                                        d.tag() == 0x828E || d.tag() == 0x9217);
}

PropertyDictionary readFromExif(const Exiv2::ExifData& exif, int pixelWidth, int pixelHeight,
                                std::vector<std::string>* warnings) {
    PropertyDictionary result;
    std::string positionProblem;
    for (const Exiv2::Exifdatum& d : exif) {
        const std::string group = d.groupName();
        const std::string tag = d.tagName();
        std::string dictionary;
        std::optional<PropertyValue> value;
        if (mayHoldOffset(d) || describesSensorData(d)) continue;
        if (group == "Image") {
            if (layoutTags().contains(tag)) continue;
            dictionary = kImagePropertyTIFFDictionary;
        } else if (group == "Photo") {
            if (layoutTags().contains(tag)) continue;
            dictionary = kImagePropertyExifDictionary;
        } else if (group == "GPSInfo") {
            dictionary = kImagePropertyGPSDictionary;
            if (const std::string problem = gpsRangeProblem(tag, d.value()); !problem.empty()) {
                if (positionProblem.empty()) positionProblem = problem;
                continue;
            }
            value = convertGPSValue(tag, d.value());
            if (value) result.ensureDictionary(dictionary).set(gpsKeyForTag(tag), std::move(*value));
            continue;
        } else if (group != "MakerNote" && Exiv2::ExifTags::isMakerGroup(group)) {
            dictionary = makerDictionaryForGroup(group);
        } else {
            continue;  // thumbnail IFD, interoperability, sub-images
        }
        value = convertValue(d.value());
        if (value) result.ensureDictionary(dictionary).set(tag, std::move(*value));
    }
    if (!positionProblem.empty()) {
        // A position that cannot be is no position: nothing of it goes into a saved photo.
        result.erase(kImagePropertyGPSDictionary);
        if (warnings)
            warnings->push_back("the GPS data is not valid (" + positionProblem +
                                "); the photo is treated as having no position");
    }

    if (pixelWidth > 0) result.set(kImagePropertyPixelWidth, static_cast<std::int64_t>(pixelWidth));
    if (pixelHeight > 0) result.set(kImagePropertyPixelHeight, static_cast<std::int64_t>(pixelHeight));
    if (const PropertyDictionary* tiff = result.dictionary(kImagePropertyTIFFDictionary)) {
        if (const PropertyValue* o = tiff->find(kImagePropertyTIFFOrientation); o && o->integer())
            result.set(kImagePropertyOrientation, *o->integer());
        double perInch = 1.0;
        if (const PropertyValue* unit = tiff->find("ResolutionUnit"); unit && unit->integer() == 3)
            perInch = 2.54;
        if (const PropertyValue* x = tiff->find("XResolution"); x && x->number())
            result.set(kImagePropertyDPIWidth, *x->number() * perInch);
        if (const PropertyValue* y = tiff->find("YResolution"); y && y->number())
            result.set(kImagePropertyDPIHeight, *y->number() * perInch);
    }
    return result;
}

// exiv2 also takes video containers as images, and its QuickTime reader can spin for as long as a
// crafted box asks: a photo is never one of them.
// The numbers are exiv2's own (riff 20, mkv 21, qtime 22, asf 24); their headers do not compile on
// their own.
bool isVideoContainer(int imageType) {
    constexpr int kRiff = 20, kMatroska = 21, kQuickTime = 22, kAsf = 24;
    return imageType == kRiff || imageType == kMatroska || imageType == kQuickTime || imageType == kAsf;
}

PropertyDictionary readFromImage(Exiv2::Image& image, std::vector<std::string>* warnings) {
    if (isVideoContainer(image.imageType())) throw std::runtime_error("a video container, not a photo");
    image.readMetadata();
    return readFromExif(image.exifData(), image.pixelWidth(), image.pixelHeight(), warnings);
}

// exiv2 0.27 does not read HEIF files: their Exif block comes through libheif.
PropertyDictionary readFromHEIF(std::span<const std::uint8_t> bytes, std::vector<std::string>* warnings) {
    const std::vector<std::uint8_t> block = heifExifBlock(bytes);
    Exiv2::ExifData exif;
    if (!block.empty())
        Exiv2::ExifParser::decode(exif, block.data(), static_cast<std::uint32_t>(block.size()));
    return readFromExif(exif, 0, 0, warnings);
}

// --- writing ----------------------------------------------------------------------------------

// The closest fraction with numerator and denominator within limit (continued fractions), so that
// 1/300 s comes back as 1/300 rather than 3333/1000000.
std::pair<std::int64_t, std::int64_t> approximateFraction(double x, std::int64_t limit) {
    // The search works on the magnitude; the sign returns on the numerator, so the denominator is
    // always positive.
    const bool negative = x < 0;
    x = std::fabs(x);
    // Infinity and NaN have no fraction and become 0/1, while finite values too large for the type
    // are clamped to limit on the next line.
    if (!std::isfinite(x)) return {0, 1};
    if (x >= static_cast<double>(limit)) return {negative ? -limit : limit, 1};
    // The two previous fractions, seeded with 1/0 and 0/1 as the recurrence needs. For 0.75 the
    // whole parts are 0, 1 and 3, giving 0/1, 1/1 and then (3*1+0)/(3*1+1) = 3/4.
    std::int64_t h1 = 1, h2 = 0, k1 = 0, k2 = 1;
    std::int64_t bestH = static_cast<std::int64_t>(std::llround(x)), bestK = 1;
    double r = x;
    for (int i = 0; i < 64; ++i) {
        double a = std::floor(r);
        if (a > static_cast<double>(limit)) break;
        auto ai = static_cast<std::int64_t>(a);
        std::int64_t h = ai * h1 + h2, k = ai * k1 + k2;
        // Numerators and denominators do not shrink from step to step, so the first fraction past
        // limit ends the search and the last one that fitted is kept.
        if (h > limit || k > limit) break;
        bestH = h;
        bestK = k;
        // Close enough for a double. Going on would chase rounding noise and replace 1/300 with a
        // fraction of huge terms.
        if (std::fabs(x - static_cast<double>(h) / static_cast<double>(k)) <= 1e-12 * std::max(1.0, x)) break;
        h2 = h1;
        h1 = h;
        k2 = k1;
        k1 = k;
        double frac = r - a;
        // Nothing is left to expand, and the division below would blow up.
        if (frac < 1e-15) break;
        r = 1.0 / frac;
    }
    return {negative ? -bestH : bestH, bestK};
}

// Gives the "n/d" form that exiv2 parses. The limits are the largest 32-bit values of each kind;
// -0.5 gives "-1/2" when signed, but "0/1" when unsigned, since negatives are clamped to zero.
std::string fractionText(double x, bool isSigned) {
    auto [n, d] =
        approximateFraction(isSigned ? x : std::max(0.0, x), isSigned ? 0x7fffffffLL : 0xffffffffLL);
    return std::to_string(n) + "/" + std::to_string(d);
}

// Exact sixtieths: degrees (or hours), minutes and seconds to the microsecond, rounding carried.
// Only for values a position or a time of day can take: anything else has no sixtieths to write.
std::optional<std::string> sexagesimalText(double value) {
    if (!std::isfinite(value) || std::fabs(value) > 360.0) return std::nullopt;
    auto micro = static_cast<long long>(std::llround(std::fabs(value) * 3600e6));
    long long whole = micro / 3600'000000LL;
    long long minutes = (micro / 60'000000LL) % 60;
    long long secondsMicro = micro % 60'000000LL;
    long long g = std::gcd(secondsMicro, 1'000000LL);
    return std::to_string(whole) + "/1 " + std::to_string(minutes) + "/1 " +
           std::to_string(secondsMicro / g) + "/" + std::to_string(1'000000LL / g);
}

// "HH:mm:ss.SSSSSS" as seconds since midnight.
std::optional<double> parseTimeStamp(const std::string& text) {
    int h = 0, m = 0;
    double s = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%lf", &h, &m, &s) != 3) return std::nullopt;
    // Hour 24 and second 60 are let through, the latter for leap seconds. The text must have all
    // three parts, so "12:30" has already been refused above.
    if (h < 0 || h > 24 || m < 0 || m > 59 || s < 0 || s >= 61) return std::nullopt;
    return h * 3600.0 + m * 60.0 + s;
}

// The numbers of a value: a number, an array of numbers, or text of numbers ("2.2.0.0", "1").
std::optional<std::vector<double>> numbersOf(const PropertyValue& value, bool dotsSeparate) {
    std::vector<double> out;
    if (auto n = value.number()) {
        out.push_back(*n);
    } else if (const PropertyArray* a = value.array()) {
        for (const auto& e : *a) {
            auto n = e.number();
            // One element that is not a number refuses the whole array, so no shortened list gets
            // written.
            if (!n) return std::nullopt;
            out.push_back(*n);
        }
    } else if (const std::string* t = value.text()) {
        std::string s = *t;
        if (dotsSeparate)
            for (char& c : s)
                if (c == '.') c = ' ';
        std::istringstream in(s);
        double d;
        while (in >> d) out.push_back(d);
        // Reading stops early at anything that is not a number, so not having reached the end
        // means stray text. Empty text yields no numbers and is refused as well.
        if (!in.eof() || out.empty()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    return out;
}

// exiv2 parses the text by the rules of the type and returns non-zero when it cannot; the null
// result makes setEntry leave the entry alone.
std::unique_ptr<Exiv2::Value> makeValue(Exiv2::TypeId type, const std::string& text) {
    auto v = Exiv2::Value::create(type);
    if (v->read(text) != 0) return nullptr;
    // Ownership moves from exiv2's own smart pointer to the standard one; without the release both
    // would delete the value.
    return std::unique_ptr<Exiv2::Value>(v.release());
}

std::unique_ptr<Exiv2::Value> makeBytes(Exiv2::TypeId type, const PropertyBytes& bytes) {
    auto v = Exiv2::Value::create(type);
    // Empty data skips the read and leaves a value of the right type with no bytes, which still
    // counts as success.
    if (!bytes.empty() && v->read(bytes.data(), static_cast<long>(bytes.size()), Exiv2::littleEndian) != 0)
        return nullptr;
    return std::unique_ptr<Exiv2::Value>(v.release());
}

std::unique_ptr<Exiv2::Value> numbersValue(Exiv2::TypeId type, const std::vector<double>& numbers) {
    std::string text;
    for (double x : numbers) {
        if (!text.empty()) text += ' ';
        if (isRationalType(type))
            text += fractionText(x, type == Exiv2::signedRational);
        else if (isFloatType(type) && std::isfinite(x))
            text += std::to_string(x);
        else if (std::isfinite(x) && std::fabs(x) < 0x1p62)
            text += std::to_string(std::llround(x));
        else
            return nullptr;  // no integer (or float) of the tag's type holds it
    }
    return makeValue(type, text);
}

// The EXIF value for a dictionary value, in the tag's own type where the value fits it.
std::unique_ptr<Exiv2::Value> exifValueFor(const Exiv2::ExifKey& key, const PropertyValue& value) {
    const Exiv2::TypeId type = key.defaultTypeId();
    const std::string tag = key.tagName();

    if (key.groupName() == "GPSInfo") {
        if (isDegreesTag(tag)) {
            // The sign lives in the reference entry; the magnitude stays on the globe.
            auto n = value.number();
            const double limit = tag.ends_with("Latitude") ? 90.0 : 180.0;
            if (!n || !std::isfinite(*n) || std::fabs(*n) > limit) return nullptr;
            auto text = sexagesimalText(*n);
            return text ? makeValue(Exiv2::unsignedRational, *text) : nullptr;
        }
        if (tag == "GPSTimeStamp") {
            std::optional<double> seconds;
            if (const std::string* t = value.text()) seconds = parseTimeStamp(*t);
            auto text = seconds ? sexagesimalText(*seconds / 3600.0) : std::nullopt;
            return text ? makeValue(Exiv2::unsignedRational, *text) : nullptr;
        }
    }
    if (value.kind() == PropertyValue::Kind::Dictionary) return nullptr;
    if (const PropertyBytes* bytes = value.data())
        return makeBytes(type == Exiv2::unsignedByte ? Exiv2::unsignedByte : Exiv2::undefined, *bytes);
    if (const std::string* text = value.text()) {
        if (type == Exiv2::undefined)
            return makeBytes(Exiv2::undefined, PropertyBytes(text->begin(), text->end()));
        if (isIntegerType(type) || isRationalType(type) || isFloatType(type)) {
            auto numbers = numbersOf(value, isIntegerType(type));
            return numbers ? numbersValue(type, *numbers) : nullptr;
        }
        return makeValue(Exiv2::asciiString, *text);
    }
    auto numbers = numbersOf(value, false);
    if (!numbers) return nullptr;
    if (isIntegerType(type) || isRationalType(type) || isFloatType(type)) return numbersValue(type, *numbers);
    // A tag without a numeric type of its own (an unknown maker-note tag): pick one that holds it.
    bool integral = true, negative = false, small = true;
    for (double x : *numbers) {
        integral = integral && std::trunc(x) == x;
        negative = negative || x < 0;
        small = small && x >= 0 && x <= 65535;
    }
    if (type == Exiv2::undefined && integral) {
        PropertyBytes bytes;
        for (double x : *numbers) {
            if (x < 0 || x > 255) return nullptr;
            bytes.push_back(static_cast<std::uint8_t>(x));
        }
        return makeBytes(Exiv2::undefined, bytes);
    }
    if (!integral) return numbersValue(negative ? Exiv2::signedRational : Exiv2::unsignedRational, *numbers);
    return numbersValue(negative ? Exiv2::signedLong : (small ? Exiv2::unsignedShort : Exiv2::unsignedLong),
                        *numbers);
}

// Joins the parts of an exiv2 key, such as "Exif.Photo.ExposureTime". It does not check that the
// tag exists; setEntry does.
std::optional<std::string> exifKeyFor(std::string_view dictionary, std::string_view key) {
    if (dictionary == kImagePropertyTIFFDictionary) return "Exif.Image." + std::string(key);
    if (dictionary == kImagePropertyExifDictionary) return "Exif.Photo." + std::string(key);
    if (dictionary == kImagePropertyGPSDictionary) return "Exif.GPSInfo." + gpsTagForKey(key);
    if (auto group = groupForMakerDictionary(dictionary)) return "Exif." + *group + "." + std::string(key);
    return std::nullopt;
}

// Replaces or adds one entry. The old entry is erased only after the new value has been built, so
// a value that cannot be converted leaves what the file already had.
void setEntry(Exiv2::ExifData& exif, const std::string& keyText, const PropertyValue& value) {
    std::optional<Exiv2::ExifKey> key;
    try {
        // The constructor throws for an unknown group or tag. Caught here, it costs one entry; let
        // through, it would fail the whole write.
        key.emplace(keyText);
    } catch (const std::exception&) {
        return;  // not an EXIF tag: nothing to write it as
    }
    if (layoutTags().contains(key->tagName())) return;
    std::unique_ptr<Exiv2::Value> v = exifValueFor(*key, value);
    if (!v) return;
    auto it = exif.findKey(*key);
    // add() appends without looking for duplicates, so the old entry has to go first. It copies
    // the value, which is why v may be freed on return.
    if (it != exif.end()) exif.erase(it);
    exif.add(*key, v.get());
}

// Runs after the caller's entries are in, so both those and the file's own win over these
// defaults.
void addIfMissing(Exiv2::ExifData& exif, const char* keyText, Exiv2::TypeId type, const std::string& text) {
    Exiv2::ExifKey key(keyText);
    if (exif.findKey(key) != exif.end()) return;
    if (auto v = makeValue(type, text)) exif.add(key, v.get());
}

// Entries EXIF readers require of a JPEG's EXIF block (exiftool -validate names them); a block we
// start from nothing lacks them.
void addRequiredEntries(Exiv2::ExifData& exif, int pixelWidth, int pixelHeight) {
    // Together with the unit 2 below, inches, this states 72 dots per inch. Each entry is checked
    // by itself, so a resolution already present is kept even when its unit has to be added.
    addIfMissing(exif, "Exif.Image.XResolution", Exiv2::unsignedRational, "72/1");
    addIfMissing(exif, "Exif.Image.YResolution", Exiv2::unsignedRational, "72/1");
    addIfMissing(exif, "Exif.Image.ResolutionUnit", Exiv2::unsignedShort, "2");
    addIfMissing(exif, "Exif.Image.YCbCrPositioning", Exiv2::unsignedShort, "1");
    addIfMissing(exif, "Exif.Photo.ExifVersion", Exiv2::undefined, "48 50 51 48");  // "0230"
    addIfMissing(exif, "Exif.Photo.ComponentsConfiguration", Exiv2::undefined, "1 2 3 0");
    addIfMissing(exif, "Exif.Photo.FlashpixVersion", Exiv2::undefined, "48 49 48 48");  // "0100"
    addIfMissing(exif, "Exif.Photo.ColorSpace", Exiv2::unsignedShort, "1");
    // Only when missing: a caller may state the size of the photo this one was made from.
    if (pixelWidth > 0 && pixelHeight > 0) {
        addIfMissing(exif, "Exif.Photo.PixelXDimension", Exiv2::unsignedLong, std::to_string(pixelWidth));
        addIfMissing(exif, "Exif.Photo.PixelYDimension", Exiv2::unsignedLong, std::to_string(pixelHeight));
    }
}

// --- what is read ------------------------------------------------------------------------------

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// A chunk of a PNG's that carries EXIF (eXIf, or hex text as ImageMagick and exiftool write it) is
// a few hundred kilobytes at most; a larger one is no EXIF block worth its cost.
constexpr std::size_t kMaxPNGExifChunk = 4u << 20;

// Bytes read by position: from memory, or from a file through a window, so a scan over a large file
// reads only the parts it looks at.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t size() const = 0;
    // count bytes at offset, valid until the next call; null when they are not all there.
    virtual const std::uint8_t* at(std::size_t offset, std::size_t count) = 0;
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t size() const override { return bytes_.size(); }
    const std::uint8_t* at(std::size_t offset, std::size_t count) override {
        return offset <= bytes_.size() && count <= bytes_.size() - offset ? bytes_.data() + offset : nullptr;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

class FileSource : public ByteSource {
public:
    explicit FileSource(const std::filesystem::path& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) size_ = std::size_t(info.st_size);
    }
    ~FileSource() override {
        if (fd_ >= 0) ::close(fd_);
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    bool ok() const { return fd_ >= 0 && size_ > 0; }
    std::size_t size() const override { return size_; }
    const std::uint8_t* at(std::size_t offset, std::size_t count) override {
        if (offset > size_ || count > size_ - offset) return nullptr;
        if (offset >= start_ && offset + count <= start_ + window_.size())
            return window_.data() + (offset - start_);
        window_.resize(std::min(std::max(count, kWindow), size_ - offset));
        start_ = offset;
        std::size_t got = 0;
        while (got < window_.size()) {
            const ssize_t r = ::pread(fd_, window_.data() + got, window_.size() - got, off_t(offset + got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += std::size_t(r);
        }
        window_.resize(got);
        return got >= count ? window_.data() : nullptr;
    }

private:
    static constexpr std::size_t kWindow = 64u << 10;
    int fd_ = -1;
    std::size_t size_ = 0;
    std::size_t start_ = 0;
    std::vector<std::uint8_t> window_;
};

// Only the EXIF block and the pixel size are used. XMP and IPTC may be as large as the file (a
// 500 MB text chunk), and exiv2 parses whatever it meets into several times that memory, so a
// JPEG or a PNG is handed over as a small copy of the same format holding only its size and its
// EXIF. Other formats (nullopt) are read whole.
std::optional<std::vector<std::uint8_t>> exifOnlyCopy(ByteSource& source) {
    const std::size_t n = source.size();
    std::vector<std::uint8_t> out;
    auto append = [&](std::size_t from, std::size_t count) {
        if (const std::uint8_t* p = source.at(from, count)) out.insert(out.end(), p, p + count);
    };
    auto byteAt = [&](std::size_t offset) -> int {
        const std::uint8_t* p = source.at(offset, 1);
        return p ? *p : -1;
    };

    const std::uint8_t* head = source.at(0, std::min<std::size_t>(n, 8));
    if (!head) return std::nullopt;
    // One frame header and one EXIF block each: a file repeating them must not grow the copy.
    bool haveFrame = false, haveExif = false;
    if (n >= 4 && head[0] == 0xFF && head[1] == 0xD8) {
        out = {0xFF, 0xD8};
        std::size_t pos = 2;
        while (pos + 4 <= n) {
            if (byteAt(pos) != 0xFF) break;  // not at a marker: the rest is nothing we read
            while (pos + 4 <= n && byteAt(pos + 1) == 0xFF) ++pos;  // fill bytes
            const int marker = byteAt(pos + 1);
            if (marker < 0 || marker == 0xD9 || marker == 0xDA) break;  // end of image, start of scan
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                pos += 2;
                continue;
            }
            const std::uint8_t* header = source.at(pos, 4);
            if (!header) break;
            const std::size_t length = std::size_t(header[2]) << 8 | header[3];
            if (length < 2 || length > n - pos - 2) break;
            const bool frame =
                marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            const std::uint8_t* tag = marker == 0xE1 && length >= 8 ? source.at(pos + 4, 6) : nullptr;
            const bool exif = tag && std::memcmp(tag, "Exif\0\0", 6) == 0;
            if ((frame && !haveFrame) || (exif && !haveExif)) append(pos, 2 + length);
            haveFrame = haveFrame || frame;
            haveExif = haveExif || exif;
            pos += 2 + length;
        }
        out.insert(out.end(), {0xFF, 0xD9});
        return out;
    }

    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n >= 8 && std::memcmp(head, kSignature, 8) == 0) {
        out.assign(kSignature, kSignature + 8);
        std::size_t pos = 8;
        while (pos + 12 <= n) {
            const std::uint8_t* header = source.at(pos, 8);
            if (!header) break;
            const std::size_t length = bigEndian32(header);
            const std::string type(reinterpret_cast<const char*>(header + 4), 4);
            if (length > n - pos - 12 || type == "IEND") break;
            const bool frame = type == "IHDR" && !haveFrame;
            bool exif = type == "eXIf" && length <= kMaxPNGExifChunk;
            if ((type == "tEXt" || type == "zTXt" || type == "iTXt") && length <= kMaxPNGExifChunk) {
                // The keyword ends at the first NUL, within 80 bytes.
                const std::size_t look = std::min<std::size_t>(length, 80);
                const std::uint8_t* text = source.at(pos + 8, look);
                const std::string_view keyword =
                    text ? std::string_view(reinterpret_cast<const char*>(text), look) : std::string_view();
                const std::string_view name = keyword.substr(0, keyword.find('\0'));
                exif = name == "Raw profile type exif" || name == "Raw profile type APP1";
            }
            if (frame || (exif && !haveExif)) append(pos, 12 + length);
            haveFrame = haveFrame || frame;
            haveExif = haveExif || exif;
            pos += 12 + length;
        }
        static constexpr std::uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
        out.insert(out.end(), kEnd, kEnd + 12);
        return out;
    }
    return std::nullopt;
}

// Throws what exiv2 throws; nullopt when exiv2 knows no such format.
std::optional<PropertyDictionary> readExifOf(std::span<const std::uint8_t> bytes,
                                             std::vector<std::string>* warnings) {
    auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
    if (!image.get()) return std::nullopt;
    return readFromImage(*image, warnings);
}

}  // namespace

Expected<PropertyDictionary> readImageProperties(std::span<const std::uint8_t> bytes,
                                                 std::vector<std::string>* warnings) {
    initializeExiv2();
    if (bytes.empty()) return makeError("Cannot read image properties: the data is empty");
    try {
        if (isHEIF(bytes)) return readFromHEIF(bytes, warnings);
        MemorySource source(bytes);
        const std::optional<std::vector<std::uint8_t>> small = exifOnlyCopy(source);
        auto properties = readExifOf(small ? std::span<const std::uint8_t>(*small) : bytes, warnings);
        if (!properties) return makeError("Cannot read image properties: unknown image format");
        return std::move(*properties);
    } catch (const std::exception& e) {
        return makeError(std::string("Cannot read image properties: ") + e.what());
    }
}

Expected<PropertyDictionary> readImagePropertiesFile(const std::filesystem::path& path,
                                                     std::vector<std::string>* warnings) {
    initializeExiv2();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return makeError("Cannot read image properties of " + path.string() + ": no such file");
    try {
        if (fileIsHEIF(path)) {
            auto bytes = readFileBytes(path);
            if (!bytes) return makeError("Cannot read image properties of " + bytes.error());
            return readFromHEIF(*bytes, warnings);
        }
        FileSource source(path);
        if (source.ok())
            if (auto small = exifOnlyCopy(source))
                if (auto properties = readExifOf(*small, warnings)) return std::move(*properties);
        auto image = Exiv2::ImageFactory::open(path.string());
        if (!image.get())
            return makeError("Cannot read image properties of " + path.string() + ": unknown image format");
        return readFromImage(*image, warnings);
    } catch (const std::exception& e) {
        return makeError("Cannot read image properties of " + path.string() + ": " + e.what());
    }
}

namespace {

// The image's file as exiv2 wrote it after writeMetadata.
Expected<std::vector<std::uint8_t>> writtenBytes(Exiv2::Image& image) {
    image.writeMetadata();
    Exiv2::BasicIo& io = image.io();
    if (io.open() != 0)
        return makeError("Cannot write image properties: the encoded image cannot be read back");
    io.seek(0, Exiv2::BasicIo::beg);
    Exiv2::DataBuf buf = io.read(static_cast<long>(io.size()));
    io.close();
    if (buf.size_ <= 0) return makeError("Cannot write image properties: the encoded image came back empty");
    return std::vector<std::uint8_t>(buf.pData_, buf.pData_ + buf.size_);
}

// The JPEG with its EXIF changed by `edit(exif, image)`, the pixels untouched; `edit` returns
// whether it changed anything (when not, the bytes come back as they were).
template <typename Edit>
Expected<std::vector<std::uint8_t>> rewrittenExif(std::span<const std::uint8_t> jpeg, Edit edit) {
    initializeExiv2();
    if (jpeg.empty() ||
        Exiv2::ImageFactory::getType(jpeg.data(), static_cast<long>(jpeg.size())) != Exiv2::ImageType::jpeg)
        return makeError("Cannot write image properties: the data is not a JPEG image");
    try {
        auto image = Exiv2::ImageFactory::open(jpeg.data(), static_cast<long>(jpeg.size()));
        image->readMetadata();
        if (!edit(image->exifData(), *image)) return std::vector<std::uint8_t>(jpeg.begin(), jpeg.end());
        return writtenBytes(*image);
    } catch (const std::exception& e) {
        return makeError(std::string("Cannot write image properties: ") + e.what());
    }
}

}  // namespace

Expected<std::vector<std::uint8_t>> writeImageProperties(std::span<const std::uint8_t> jpeg,
                                                         const PropertyDictionary& properties) {
    return rewrittenExif(jpeg, [&](Exiv2::ExifData& exif, Exiv2::Image& image) {
        for (const auto& [name, value] : properties) {
            const PropertyDictionary* dictionary = value.dictionary();
            if (!dictionary) continue;
            for (const auto& [key, entry] : *dictionary)
                if (auto exifKey = exifKeyFor(name, key)) setEntry(exif, *exifKey, entry);
        }
        if (const PropertyValue* orientation = properties.find(kImagePropertyOrientation))
            setEntry(exif, "Exif.Image.Orientation", *orientation);
        for (auto it = exif.begin(); it != exif.end();) {
            const std::string group = it->groupName();
            const bool laidOutByUs =
                group == "Image" || group == "Photo" || group == "GPSInfo" || group == "Iop";
            // exiv2 lays out the directories it writes, and the maker notes it knows; anything else
            // that may hold an offset is dropped.
            if (laidOutByUs && mayHoldOffset(*it) && !layoutTags().contains(it->tagName()))
                it = exif.erase(it);
            else
                ++it;
        }
        if (!exif.empty()) {
            // The saved pixels are sRGB whatever the source was: its "uncalibrated" colour space
            // and a DCF Adobe RGB mark (InteropIndex R03) would make viewers show them wrongly.
            setEntry(exif, "Exif.Photo.ColorSpace", PropertyValue(std::int64_t(1)));
            if (auto interop = exif.findKey(Exiv2::ExifKey("Exif.Iop.InteroperabilityIndex"));
                interop != exif.end())
                exif.erase(interop);
            addRequiredEntries(exif, image.pixelWidth(), image.pixelHeight());
        }
        return true;
    });
}

Expected<std::vector<std::uint8_t>> withoutLocation(std::span<const std::uint8_t> jpeg) {
    return rewrittenExif(jpeg, [](Exiv2::ExifData& exif, Exiv2::Image&) {
        bool found = false;
        for (auto it = exif.begin(); it != exif.end();) {
            if (it->groupName() == "GPSInfo" || it->key() == "Exif.Image.GPSTag") {
                it = exif.erase(it);
                found = true;
            } else {
                ++it;
            }
        }
        return found;
    });
}

}  // namespace ardeno
