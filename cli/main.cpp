// ardeno-film-cli: the editor's pipeline on many photos, for scripts and batch work.
//
//   ardeno-film-cli render [options] INPUT...
//   ardeno-film-cli films [--json]
//   ardeno-film-cli looks import|remove|export ...
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/EditSession.h"
#include "app/EditTools.h"
#include "app/FilmCatalogue.h"
#include "app/ImportedLooks.h"
#include "cli/Inputs.h"
#include "platform/ImageCodec.h"
#include "platform/ImageProperties.h"
#include "platform/LookFolder.h"
#include "platform/MainQueue.h"
#include "platform/PhotoLibrary.h"
#include "platform/Resources.h"
#include "platform/UserDefaults.h"

namespace fs = std::filesystem;
using namespace ardeno;

namespace {

// The opening of the help text; usage() appends the tools' generated lines and then kUsageTail.
// The limits quoted here (0-10, 1-100) are plain text, so they have to be changed together with
// the parseInt calls in parseRender.
constexpr const char* kUsageHead =
    "usage: ardeno-film-cli render [options] [--] INPUT...\n"
    "       ardeno-film-cli films [--json]\n"
    "       ardeno-film-cli looks import FILE... [--name NAME]\n"
    "       ardeno-film-cli looks remove NAME\n"
    "       ardeno-film-cli looks export NAME --format cube|hald [--size N | --level L] [--strength N] -o "
    "FILE\n"
    "       ardeno-film-cli --help | --version\n"
    "\n"
    "render options:\n"
    "  -o PATH          output file (one input) or folder (several); default: the photo library\n"
    "  --film NAME      film look: a table name such as TLVN_03.jpg, a code such as TLVN_03, or the\n"
    "                   name of an imported look\n"
    "  --look FILE      a look file (.cube, or a Hald CLUT .png) used as the film\n"
    "  --strength N     film strength in tenths, 0-10 (default 10: the film, or the look file exactly)\n"
    "  --quality Q      JPEG quality, 1-100 (default 90)\n"
    "  --no-gps         leave the photo's GPS position out of the saved file\n"
    "  --               ends the options: every argument after it is an input\n"
    "  a name ending in .png writes a PNG; transparent areas of an input are composited onto white\n"
    "  inputs: JPEG, PNG, HEIC/HEIF, AVIF, TIFF, WebP and camera raw files (DNG, CR2, CR3, NEF, ARW,\n"
    "  RAF, ORF, RW2), recognised by their content\n"
    "\n"
    "edits, baked in the order given, as the editor's tools bake them:\n";

// Turns, flips, crops and Mood are described by hand, because usage() skips the rotate and crop
// tools and Mood is a flag of RenderOptions rather than an entry in the edit list.
constexpr const char* kUsageTail =
    "  --rotate 90|180|270, --flip-h, --flip-v\n"
    "  --crop X,Y,SIZE  a square: top-left corner as fractions of the width and height, side as a\n"
    "                   fraction of the shorter side; it must lie within the photo\n"
    "  --mood           the soft Mood glow, at render\n";

// The edit options' lines, from the tools' declaration: "  --exposure V   -0.5 to 0.5".
std::string usage() {
    std::string text = kUsageHead;
    auto line = [&](const std::string& option, const std::string& what) {
        // snprintf bounds the line at 199 characters, newline included; a longer description would
        // lose its end.
        char buffer[200];
        std::snprintf(buffer, sizeof buffer, "  %-22s %s\n", option.c_str(), what.c_str());
        text += buffer;
    };
    auto range = [](double low, double high) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g to %g", low, high);
        return std::string(buffer);
    };
    for (const EditToolSpec& tool : editTools()) {
        // These two kinds are not described by a single number with a minimum and a maximum, so
        // range() has nothing to show for them.
        if (tool.kind == EditToolKind::RotateFlip || tool.kind == EditToolKind::Crop) continue;
        const std::string span = range(tool.optionMinimum(), tool.optionMaximum());
        if (tool.kind == EditToolKind::Overlay)
            line(std::string(tool.option) + " N", span + "  " + tool.name + ", by number");
        else if (tool.label == EditLabelRule::Kelvin)
            line(std::string(tool.option) + " K",
                 span + "  kelvin as the editor's label shows it, whole numbers (steps of 100)");
        else
            line(std::string(tool.option) + " V",
                 span + "  or the editor's percentage (" + tool.valueLabel(tool.maximum) + ")");
    }
    // The pointer is dereferenced unchecked, here and in parseRender, so the tool table must keep
    // an entry for Leak. The default of 10 in the text below repeats the starting value of
    // overlayStrength in parseRender.
    const EditToolSpec& leak = *editToolForCode(EditCode::Leak);
    line(std::string(kOverlayStrengthOption) + " V",
         range(leak.minimum, leak.maximum) +
             "  strength of the light leaks and dust that follow (default 10)");
    return text + kUsageTail;
}

// One edit of the command line, applied in the order given. A crop keeps its square until the
// photo's size at that point is known.
struct Edit {
    EditStep step;
    double x = 0, y = 0, size = 0;  // --crop
};

struct RenderOptions {
    std::optional<fs::path> output;
    // The identity table doubles as the sign that no film was chosen: parseRender compares against
    // it to refuse --look after --film.
    std::string film = kIdentityTable;
    std::optional<fs::path> lookFile;
    // parseRender stores only the path of the look file; render() fills this table before the
    // first call of filmLook(), which reads it whenever lookFile is set.
    Bitmap lookTable;  // the look file's table, once read
    int strength = 10;
    int quality = 90;
    bool noGps = false;
    bool mood = false;
    std::vector<Edit> edits;
    std::vector<fs::path> inputs;
};

// Accepts the text only if stod consumes all of it: "0.5x" stops after 3 of 4 characters and is
// refused. The range test is written as a negated "inside", so a NaN, which stod can read, fails
// it too. Text that is no number, or too large for a double, makes stod throw and ends as false.
// On failure out keeps its old value.
bool parseDouble(const std::string& text, double low, double high, double& out) {
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        if (used != text.size() || !(value >= low && value <= high)) return false;
        out = value;
        return true;
    } catch (...) {
        return false;
    }
}

std::string rangeText(const EditToolSpec& tool) {
    char text[160];
    std::snprintf(text, sizeof text, "%s takes %s from %g to %g", tool.option,
                  tool.wholeOption ? "a whole number" : "a number", tool.optionMinimum(),
                  tool.optionMaximum());
    return text;
}

// The same contract as parseDouble, for whole numbers: "8.5" is refused because stoi stops at the
// point after one character, and a value too large for an int throws and returns false.
bool parseInt(const std::string& text, int low, int high, int& out) {
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used != text.size() || value < low || value > high) return false;
        out = value;
        return true;
    } catch (...) {
        return false;
    }
}

bool isHelpOption(const char* arg) { return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0; }
bool isVersionOption(const char* arg) { return std::strcmp(arg, "--version") == 0; }

int printUsage() {
    std::printf("%s", usage().c_str());
    return 0;
}

int printVersion() {
    std::printf("ardeno-film-cli %s\n", ARDENO_VERSION);
    return 0;
}

// --help or --version among a command's options (before any "--", after which every argument is
// an input): asked for, it is answered instead of running the command.
std::optional<int> answerInformationOption(int argc, char** argv) {
    // Starts at 2, after the program and command names. The scan does not know which options take
    // a value, so a --help standing where a value belongs is answered as well. An empty result
    // tells the caller to go on with its command.
    for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (isHelpOption(argv[i])) return printUsage();
        if (isVersionOption(argv[i])) return printVersion();
    }
    return std::nullopt;
}

// Reads the arguments once from left to right and returns at the first error. Edits are appended
// as they are met, so their order on the command line is the order renderPhoto applies them in;
// for single settings such as --quality the last one given wins.
Expected<RenderOptions> parseRender(int argc, char** argv) {
    RenderOptions o;
    // A running setting, not part of the result: each overlay edit copies the value in force when
    // it is parsed, so a later change leaves the earlier overlays as they were.
    double overlayStrength = 10;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not see it again as an
        // option or input. A leading dash is not examined, which is what lets an edit take a
        // negative number such as -0.5.
        auto value = [&](const char* option) -> Expected<std::string> {
            if (i + 1 >= argc) return makeError(std::string(option) + " needs a value");
            return std::string(argv[++i]);
        };
        if (arg == "-o" || arg == "--output") {
            auto v = value("-o");
            if (!v) return makeError(v.error());
            o.output = *v;
        } else if (arg == "--film") {
            auto v = value("--film");
            if (!v) return makeError(v.error());
            // The pair is refused in whichever order it comes: this test catches --look first, the
            // one under --look catches --film first.
            if (o.lookFile) return makeError("--film and --look cannot be given together");
            auto film = cli::filmFileNameFor(*v);
            if (!film) return makeError(film.error());
            o.film = *film;
        } else if (arg == "--look") {
            auto v = value("--look");
            if (!v) return makeError(v.error());
            if (o.film != kIdentityTable) return makeError("--film and --look cannot be given together");
            o.lookFile = *v;
        } else if (arg == "--strength") {
            auto v = value("--strength");
            if (!v || !parseInt(*v, 0, 10, o.strength))
                return makeError("--strength takes a whole number from 0 to 10");
        } else if (arg == "--quality") {
            auto v = value("--quality");
            if (!v || !parseInt(*v, 1, 100, o.quality))
                return makeError("--quality takes a whole number from 1 to 100");
        } else if (arg == "--no-gps") {
            o.noGps = true;
        } else if (arg == "--mood") {
            o.mood = true;
        } else if (arg == "--flip-h" || arg == "--flip-v") {
            Edit flip{{EditCode::RotateFlip}};
            flip.step.turn =
                arg == "--flip-h" ? EditStep::Turn::FlipHorizontal : EditStep::Turn::FlipVertical;
            o.edits.push_back(flip);
        } else if (arg == "--rotate") {
            auto v = value("--rotate");
            if (!v || (*v != "90" && *v != "180" && *v != "270"))
                return makeError("--rotate takes 90, 180 or 270");
            Edit turn{{EditCode::RotateFlip}};
            turn.step.turn = EditStep::Turn::Clockwise;
            // A turn is stored as quarter turns: 270 / 90 = 3 adds three clockwise steps to the
            // list. stoi cannot throw here, since the text was just matched against the three
            // accepted values.
            for (int quarter = 0; quarter < std::stoi(*v) / 90; ++quarter) o.edits.push_back(turn);
        } else if (arg == "--crop") {
            auto v = value("--crop");
            Edit crop{{EditCode::Crop}};
            const std::string text = v ? *v : "";
            // For "0.1,0.2,0.5" the commas are at 3 and 7, so the pieces are substr(0, 3),
            // substr(4, 3) and substr(8). With no comma at all, the second search restarts at 0
            // and finds none either. The position tests below come before the substr calls in the
            // same condition, so npos never reaches them. A third comma stays in the last piece,
            // which parseDouble then refuses.
            const auto c1 = text.find(','), c2 = text.find(',', c1 == std::string::npos ? 0 : c1 + 1);
            if (!v || c1 == std::string::npos || c2 == std::string::npos ||
                !parseDouble(text.substr(0, c1), 0, 1, crop.x) ||
                !parseDouble(text.substr(c1 + 1, c2 - c1 - 1), 0, 1, crop.y) ||
                !parseDouble(text.substr(c2 + 1), 0, 1, crop.size) || crop.size <= 0)
                return makeError("--crop takes X,Y,SIZE, three numbers from 0 to 1 (SIZE above 0)");
            // Only the three fractions are checked by now. Whether the square fits depends on the
            // photo's proportions after the edits before it, so applyEdit decides that.
            o.edits.push_back(crop);
        } else if (arg == kOverlayStrengthOption) {
            auto v = value(kOverlayStrengthOption);
            const EditToolSpec& leak = *editToolForCode(EditCode::Leak);
            // The bounds are taken from the leak tool but the message spells them out, so a change
            // of the tool's range needs the text changed with it.
            if (!v || !parseDouble(*v, leak.minimum, leak.maximum, overlayStrength))
                return makeError(std::string(kOverlayStrengthOption) + " takes a number from 0 to 10");
        } else if (const EditToolSpec* tool = editToolForOption(arg)) {
            auto v = value(tool->option);
            double number = 0;
            // "+20%" is what the editor's label shows for 0.2.
            const auto percent = v ? tool->sliderFromLabelPercent(*v) : std::nullopt;
            // Three outcomes: a label percentage within the range is used; a percentage outside it
            // is an error and is not tried again as a plain number; anything else must parse as a
            // number in range, and a whole one where the tool asks for it.
            if (percent && *percent >= tool->optionMinimum() && *percent <= tool->optionMaximum())
                number = *percent;
            else if (!v || percent ||
                     !parseDouble(*v, tool->optionMinimum(), tool->optionMaximum(), number) ||
                     (tool->wholeOption && number != std::floor(number)))
                return makeError(rangeText(*tool));
            Edit edit{{tool->code}};
            if (tool->kind == EditToolKind::Overlay) {
                // The command line counts overlays from 1, as the films list does, while rows
                // count from 0: "3" becomes row 2.
                edit.step.row = static_cast<int>(number) - 1;
                // Overlay strengths move in whole tenths; frames always cover at full strength.
                edit.step.value =
                    tool->code == EditCode::Frames ? 10 : nearestInteger(static_cast<float>(overlayStrength));
            } else {
                // The option's number may be in another unit than the step's, kelvin for instance,
                // so the tool converts it.
                edit.step.value = tool->sliderValue(number);
            }
            o.edits.push_back(edit);
        } else if (arg == "--") {
            // The inner loop advances the same i up to argc, which also ends the outer loop.
            for (++i; i < argc; ++i) o.inputs.emplace_back(argv[i]);
        } else if (!arg.empty() && arg[0] == '-') {
            // Reached only after editToolForOption found no tool of that name. A lone "-" lands
            // here as well; a file whose name begins with a dash has to follow "--" or be written
            // as ./-name.
            return makeError("unknown option " + arg);
        } else {
            o.inputs.emplace_back(arg);
        }
    }
    if (o.inputs.empty()) return makeError("no input photo given");
    return o;
}

// Used both to warm up the engine and for each photo, so the two ask for the same look. A look
// file takes precedence over o.film, which parseRender leaves at the identity table in that case.
prismel::PrismelFilmLook filmLook(const RenderOptions& o) {
    if (o.lookFile)
        return prismel::PrismelFilmLook::forLookTable(o.lookTable, o.lookFile->filename().string(),
                                                      o.strength);
    return prismel::PrismelFilmLook::forTable(o.film, o.strength);
}

bool isPNG(const fs::path& path) {
    std::string ext = path.extension().string();
    // tolower is undefined for negative values, which a plain char can hold for bytes outside
    // ASCII, hence the cast to unsigned char. ".PNG" and ".Png" count as PNG.
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".png";
}

// Creates the file only if nothing is there: an existing file, an input among them, is never
// overwritten. In a folder of results a taken name moves on to the next free one, so two writers
// of the same name each keep their own photo.
Expected<fs::path> writeNewFile(const fs::path& path, std::span<const std::uint8_t> bytes,
                                bool nextFreeName) {
    // A bare name such as "out.jpg" has an empty parent path, which stands for the current folder.
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const std::string stem = path.stem().string(), extension = path.extension().string();
    // The user's own name is the only candidate: the callback ignores the attempt number and gives
    // the same name back.
    if (!nextFreeName)
        return publishNewFile(
            folder, bytes, [&](int) { return path.filename().string(); }, 1);
    // A name made from an input's (up to the longest the file system takes) is shortened, not
    // refused, when its number or extension would take it past that length.
    const std::size_t limit = fileNameLimit(folder);
    // For "a.jpg" the names offered are a.jpg, a-1.jpg, a-2.jpg and so on. Number and extension
    // are passed together as the ending, apart from the stem, so that shortening falls on the
    // stem.
    return publishNewFile(folder, bytes, [&](int attempt) {
        return fileNameWithin(stem, (attempt == 0 ? "" : "-" + std::to_string(attempt)) + extension, limit);
    });
}

// Saves one rendered photo and returns where it went, as text for the result line. library must
// not be null when o.output is empty; render() creates it in exactly that case. Called on the
// writer thread.
Expected<std::string> writeResult(const RenderedPhoto& photo, const RenderOptions& o, const fs::path& input,
                                  bool severalInputs, PhotoLibrary* library) {
    if (!o.output) {
        auto url = library->writeImage(photo.stored, photo.properties);
        if (!url) return makeError(url.error());
        return *url;
    }
    // One input with -o naming an existing folder is treated like several inputs: the file is
    // named after the input and a taken name is numbered.
    const bool toFolder = severalInputs || fs::is_directory(*o.output);
    // Into a folder "out", IMG_1.heic becomes out/IMG_1.jpg. The test for PNG looks at the name
    // given to -o, so a folder whose own name ends in .png receives PNG files.
    const fs::path target =
        toFolder ? *o.output / (input.stem().string() + (isPNG(*o.output) ? ".png" : ".jpg")) : *o.output;
    // In a folder a taken name (the input's own included) moves on to the next free one.
    std::error_code ec;
    // equivalent() compares the files themselves and not the spelling of their paths, so a link or
    // another relative path to the input is recognised. With ec passed, a failing lookup counts as
    // false instead of throwing; an existing target is still refused by writeNewFile.
    if (!toFolder && fs::exists(target, ec) && fs::equivalent(target, input, ec))
        return makeError("the output would replace the input; choose another name");
    // Starts as an error only to have a value; both branches below replace it.
    Expected<std::vector<std::uint8_t>> bytes = makeError("");
    if (isPNG(target)) {
        bytes = encodePNG(photo.upright.bitmap());  // PNG has no orientation entry: store it upright
    } else {
        // Encoding and properties are two steps: the pixels are compressed first, then the
        // properties are written into the finished JPEG bytes. The PNG branch passes no properties
        // on.
        auto jpeg = encodeJPEG(photo.stored, JPEGOptions{o.quality});
        if (!jpeg) return makeError(jpeg.error());
        bytes = writeImageProperties(*jpeg, photo.properties);
    }
    if (!bytes) return makeError(bytes.error());
    auto written = writeNewFile(target, *bytes, toFolder);
    if (!written) return makeError(written.error());
    return written->string();
}

// Bakes one edit into the open photo; a crop's square is placed on the photo as it is by then.
Expected<void> applyEdit(EditSession& session, const Edit& edit) {
    if (edit.step.code != EditCode::Crop) return session.apply(edit.step);
    const prismel::Size size = session.sizeOriginal();
    // The side is a fraction of the shorter edge, but the region wants fractions of each edge. On
    // a 4000 x 3000 photo, --crop 0.25,0,0.5 gives a side of 1500, so a region 0.375 wide and 0.5
    // high, which is square in pixels.
    const double side = edit.size * std::min(size.width, size.height);
    const prismel::Rect region{edit.x, edit.y, side / size.width, side / size.height};
    // The small tolerance accepts a square that touches the edge exactly but whose floating-point
    // sum comes out a hair above 1. On that 4000 x 3000 photo, --crop 0.5,0,1 reaches 0.5 + 0.75 =
    // 1.25 and is refused.
    if (region.x + region.width > 1 + 1e-9 || region.y + region.height > 1 + 1e-9)
        return makeError("the --crop square does not lie within the photo");
    return session.crop(region);
}

// The photo file decoded as a picker hands it over, with its properties.
struct OpenedFile {
    Image image;
    PropertyDictionary properties;
    std::vector<std::string> warnings;  // the photo is rendered, but the user hears of these
};

Expected<OpenedFile> readPhoto(const fs::path& path) {
    auto image = decodePhotoFile(path);
    if (!image) {
        // The decoder names the file already; the failure line names it once.
        const std::string& message = image.error();
        const std::string prefix = path.string() + ": ";
        // rfind with position 0 can match only at the start, so this is a "begins with" test. The
        // writer puts the input's name in front of the message again.
        return makeError(message.rfind(prefix, 0) == 0 ? message.substr(prefix.size()) : message);
    }
    if (image->empty()) return makeError("the image has no pixels");
    OpenedFile file{*image, {}, {}};
    // A damaged photo that still decodes is rendered, but never silently.
    if (!image->decodeWarning.empty()) file.warnings.push_back(image->decodeWarning);
    // The URL is built from an absolute path. When no properties come back the dictionary stays
    // empty and the photo is still rendered.
    if (auto properties = PhotoLibrary::propertiesForAssetURL(
            PhotoLibrary::assetURLForPath(fs::absolute(path)), &file.warnings))
        file.properties = *properties;
    return file;
}

// The engine's part of one photo: open, edits in order, film, Mood, render. Runs on the main
// thread, which owns the sessions.
Expected<RenderedPhoto> renderPhoto(OpenedFile file, const RenderOptions& o, int moodSizeSetting) {
    // A new session for each photo, so no edit or setting carries over from the one before.
    EditSession session;
    session.setMoodSizeSetting(moodSizeSetting);
    // Nothing reads the working image after render(), the session's last call, so it need not stay
    // in memory until the session ends.
    session.setReleaseWorkingImageOnRender(true);
    if (auto opened = session.open(file.image, std::move(file.properties)); !opened)
        return makeError(opened.error());
    file.image = Image();  // the session holds the pixels now
    // The first edit that fails ends this photo with its message; no partly edited result is
    // returned, and the run goes on with the next input.
    for (const Edit& edit : o.edits)
        if (auto applied = applyEdit(session, edit); !applied) return makeError(applied.error());
    session.setFilm(filmLook(o));
    session.setMood(o.mood);
    RenderMetadata metadata;
    metadata.keepGPS = !o.noGps;
    return session.render(metadata);
}

// A queue between two stages that holds one item: a stage that runs ahead waits for the next.
template <typename T>
class BoundedQueue {
public:
    void push(T item) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !item_; });
        item_ = std::move(item);
        // Waiters for a full slot and for an empty one share this condition variable, so all are
        // woken and each checks its own condition again.
        changed_.notify_all();
    }
    // Waits until the item has been taken, so the next one is only made when it can go in.
    void waitUntilEmpty() {
        // The answer holds after the lock is released only because each queue has a single
        // producer: a second one could fill the slot in between.
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !item_; });
    }
    // Blocks until an item arrives. There is no end signal, so a consumer has to know how many
    // items to expect, and the producer must push one for every input, failures included, or this
    // waits forever.
    T pop() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return item_.has_value(); });
        T item = std::move(*item_);
        // Moving the value out does not empty the optional; without the reset, item_ would still
        // count as present and the next push would never return.
        item_.reset();
        changed_.notify_all();
        return item;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<T> item_;
};

struct Decoded {
    std::size_t index;
    Expected<OpenedFile> file;
};

struct Rendered {
    std::size_t index;
    Expected<RenderedPhoto> photo;
    std::vector<std::string> warnings;
};

// Lines of output from several threads, and on a terminal a progress line kept below them: a
// line clears the progress line, is written, and the progress line is drawn again.
class Console {
public:
    explicit Console(bool showProgress) : showProgress_(showProgress) {}
    void progress(std::string text) {
        // Read without the lock, since it is set in the constructor and does not change
        // afterwards.
        if (!showProgress_) return;
        std::lock_guard lock(mutex_);
        progress_ = std::move(text);
        // The carriage return goes back to the start of the line and the escape sequence erases to
        // its end. No newline follows, so the next update overwrites this text; an empty text just
        // leaves the line blank.
        std::fprintf(stderr, "\r\033[K%s", progress_.c_str());
        std::fflush(stderr);
    }
    void line(std::FILE* stream, const std::string& text) {
        std::lock_guard lock(mutex_);
        if (showProgress_ && !progress_.empty()) std::fprintf(stderr, "\r\033[K");
        std::fprintf(stream, "%s\n", text.c_str());
        // Flushed before the progress line is redrawn on stderr; otherwise buffered stdout text
        // could reach the terminal after it and be appended to it.
        std::fflush(stream);
        if (showProgress_ && !progress_.empty()) {
            std::fprintf(stderr, "%s", progress_.c_str());
            std::fflush(stderr);
        }
    }

private:
    bool showProgress_;
    std::mutex mutex_;
    std::string progress_;
};

// Checks everything that can stop the whole run first, then runs the pipeline. Returns 2 for a
// command line that cannot be used, 1 when the run is stopped or at least one photo failed, and 0
// when every photo was written.
int render(int argc, char** argv) {
    if (auto answered = answerInformationOption(argc, argv)) return *answered;
    auto options = parseRender(argc, argv);
    if (!options) {
        std::fprintf(stderr, "ardeno-film-cli: %s\n\n%s", options.error().c_str(), usage().c_str());
        return 2;
    }
    // A look file is read and converted once, before any photo; a bad one stops the run.
    if (options->lookFile) {
        auto table = lookFileTable(*options->lookFile);
        if (!table) {
            std::fprintf(stderr, "ardeno-film-cli: %s\n", cli::printableName(table.error()).c_str());
            return 1;
        }
        options->lookTable = std::move(*table);
    }
    // From here on the options are only read, which is why the three threads can share them
    // without a lock.
    const RenderOptions& o = *options;
    if (o.inputs.size() > 1 && o.output && !fs::is_directory(*o.output)) {
        std::fprintf(
            stderr,
            "ardeno-film-cli: -o must name an existing folder when several photos are given (%s is not)\n",
            cli::printableName(*o.output).c_str());
        return 2;
    }

    // The main queue holds a pointer to this local loop, so it is taken out again at the end,
    // before the loop goes out of scope.
    RunLoop mainLoop;
    MainQueue::install(&mainLoop);
    UserDefaults defaults(UserDefaults::standardDirectory());
    const int moodSizeSetting = defaults.integerForKey(kResizeMoodMaxSizeKey).value_or(0);
    // Stays null when -o is given; writeResult uses it only without -o.
    std::unique_ptr<PhotoLibrary> library;
    if (!o.output) {
        library = std::make_unique<PhotoLibrary>(PhotoLibrary::defaultFolder(), o.quality);
        // The first save makes the library folder, as the library's authorization request does.
        if (auto ready = library->prepareFolder(); !ready) {
            std::fprintf(stderr, "ardeno-film-cli: %s\n", cli::printableName(ready.error()).c_str());
            return 1;
        }
    } else if (fs::is_directory(*o.output)) {
        removeStaleTemporaryFiles(*o.output);
    }

    // One output file: refuse before any work when it would replace something.
    if (o.output && o.inputs.size() == 1 && !fs::is_directory(*o.output) && fs::exists(*o.output)) {
        std::error_code ec;
        const bool isInput = fs::equivalent(*o.output, o.inputs[0], ec);
        std::fprintf(stderr, "%s: %s\n", cli::printableName(o.inputs[0]).c_str(),
                     isInput ? "the output would replace the input; choose another name"
                             : (cli::printableName(*o.output) + " already exists; not overwritten").c_str());
        return 1;
    }

    // Asks about stderr, where progress is drawn, so progress still shows when stdout is piped to
    // a file.
    const bool terminal = ::isatty(STDERR_FILENO);
    const std::size_t total = o.inputs.size();
    Console console(terminal && total > 1);
    // Three stages on three threads, one photo in each: while the engine renders photo n, photo
    // n + 1 is decoded and photo n - 1 encoded and written. The queues hold one photo each, and the
    // decoder starts a photo only when the last one has been taken, so at most four photos are in
    // memory. Results, warnings and failures are written by the last stage, in the order of the
    // inputs.
    BoundedQueue<Decoded> decoded;
    BoundedQueue<Rendered> rendered;
    // The threads capture locals by reference, and destroying a std::thread that is still joinable
    // terminates the program. Any return added below this point must therefore join them first.
    std::thread decoder([&] {
        for (std::size_t i = 0; i < total; ++i) {
            decoded.waitUntilEmpty();
            decoded.push(Decoded{i, readPhoto(o.inputs[i])});
        }
    });
    // While the first photo decodes, the engine starts on this thread: the GL context, the film's
    // table and its shader program, which the renders then find made. A film that cannot be made
    // is reported by the render, photo by photo.
    (void)makeExposedFilmFilter(filmLook(o));
    // Changed only by the writer thread and read after it has been joined, so a plain int is
    // enough.
    int failed = 0;
    std::thread writer([&] {
        for (std::size_t i = 0; i < total; ++i) {
            Rendered item = rendered.pop();
            const fs::path& input = o.inputs[item.index];
            const std::string name = cli::printableName(input);
            // Printed before the result is looked at, so the warnings of a photo that then fails
            // are shown as well.
            for (const std::string& warning : item.warnings)
                console.line(stderr, name + ": warning: " + warning);
            Expected<std::string> written = item.photo
                                                ? writeResult(*item.photo, o, input, total > 1, library.get())
                                                : Expected<std::string>(makeError(item.photo.error()));
            if (!written) {
                console.line(stderr, name + ": " + cli::printableName(written.error()));
                ++failed;
                // Besides going on to the next photo, this keeps the lines below from reading
                // item.photo when it holds an error.
                continue;
            }
            console.line(stdout, name + " -> " + cli::printableName(*written));
            // Saved smaller than it was opened: the size and why, as the window's saved notice says.
            if (!item.photo->sizeNote.empty()) console.line(stderr, name + ": " + item.photo->sizeNote);
        }
    });
    for (std::size_t i = 0; i < total; ++i) {
        Decoded item = decoded.pop();
        console.progress("[" + std::to_string(i + 1) + "/" + std::to_string(total) + "] " +
                         cli::printableName(o.inputs[i].filename()));
        Rendered result{i, makeError(""), {}};
        if (item.file) {
            // The warnings are taken out first, because the next statement moves the rest of the
            // file into renderPhoto.
            result.warnings = std::move(item.file->warnings);
            result.photo = renderPhoto(std::move(*item.file), o, moodSizeSetting);
        } else {
            result.photo = makeError(item.file.error());
        }
        // A failed photo is pushed too: the writer pops exactly total items and reports the error
        // in its turn.
        rendered.push(std::move(result));
    }
    decoder.join();
    writer.join();
    // An empty text erases the last progress line, so the summary starts at the beginning of a
    // blank line.
    console.progress("");
    MainQueue::install(nullptr);
    if (total > 1) std::fprintf(stderr, "%zu of %zu photos rendered\n", total - failed, total);
    return failed == 0 ? 0 : 1;
}

int films(int argc, char** argv) {
    if (auto answered = answerInformationOption(argc, argv)) return *answered;
    const bool json = argc > 2 && std::strcmp(argv[2], "--json") == 0;
    if (argc > 2 && !json) {
        std::fprintf(stderr, "%s", usage().c_str());
        return 2;
    }
    nlohmann::json list = nlohmann::json::array();
    for (const char* category : {kTolvennaCategory, kMoodCategory}) {
        const int count = filmRowCount(StripOwner::Editor, category);
        for (int row = 0; row < count; ++row) {
            const std::string file = filmFileName(category, row);
            // Rows whose table is not among the resources are left out, but the others keep their
            // numbers, so the list can have gaps.
            if (!resourcePath(file)) continue;
            // "TLVN_03.jpg" gives the code TLVN_03; a name without a point is kept whole, as find
            // then returns npos.
            const std::string code = file.substr(0, file.find('.'));
            if (json)
                list.push_back({{"code", code}, {"file", file}, {"category", category}, {"number", row + 1}});
            else
                std::printf("%-10s %-13s %s %s\n", code.c_str(), file.c_str(), category,
                            rowNumberText(row).c_str());
        }
    }
    for (const ImportedLook& look : importedLooks()) {
        // Imported looks carry an "imported" flag and no number, since they belong to no numbered
        // strip. JSON gets the names as they are, the plain listing passes them through
        // printableName.
        if (json)
            list.push_back(
                {{"code", look.name}, {"file", look.filmName}, {"category", "Imported"}, {"imported", true}});
        else
            std::printf("%-10s %-13s Imported (imported look)\n", cli::printableName(look.name).c_str(),
                        cli::printableName(look.filmName).c_str());
    }
    if (json) std::printf("%s\n", list.dump(2).c_str());
    return 0;
}

// Returns the exit status for a misused command line, so a handler can report the problem and
// leave in one statement.
int looksUsage(const std::string& problem) {
    std::fprintf(stderr, "ardeno-film-cli: %s\n\n%s", problem.c_str(), usage().c_str());
    return 2;
}

int looksImport(int argc, char** argv) {
    std::vector<fs::path> files;
    std::optional<std::string> name;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--name") {
            if (i + 1 >= argc) return looksUsage("--name needs a value");
            name = argv[++i];
        } else if (arg == "--") {
            for (++i; i < argc; ++i) files.emplace_back(argv[i]);
        } else if (!arg.empty() && arg[0] == '-') {
            return looksUsage("unknown option " + arg);
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.empty()) return looksUsage("no look file given");
    auto imported = importLookFiles(files, name);
    if (!imported) {
        std::fprintf(stderr, "ardeno-film-cli: %s\n", cli::printableName(imported.error()).c_str());
        return 1;
    }
    // Files and looks are paired by index, which relies on importLookFiles returning the looks in
    // the order of the files.
    for (std::size_t i = 0; i < imported->size(); ++i)
        std::printf("%s -> %s\n", cli::printableName(files[i]).c_str(),
                    cli::printableName((*imported)[i].name).c_str());
    return 0;
}

int looksRemove(int argc, char** argv) {
    // Exactly four arguments: program, "looks", "remove" and the name. No options are parsed, so a
    // name that begins with a dash is taken as it stands.
    if (argc != 4) return looksUsage("looks remove takes one look name");
    if (auto removed = removeImportedLook(argv[3]); !removed) {
        std::fprintf(stderr, "ardeno-film-cli: %s\n", cli::printableName(removed.error()).c_str());
        return 1;
    }
    return 0;
}

int looksExport(int argc, char** argv) {
    std::string name, format;
    std::optional<fs::path> output;
    // Optional rather than preset to their defaults, so the checks after the loop can tell a
    // --size or --level that was given from one that was not.
    std::optional<int> size, level;
    int strength = 10;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "-o" || arg == "--output") {
            if (!hasValue) return looksUsage("-o needs a value");
            output = argv[++i];
        } else if (arg == "--format") {
            if (!hasValue) return looksUsage("--format needs a value");
            format = argv[++i];
            if (format != "cube" && format != "hald") return looksUsage("--format takes cube or hald");
        } else if (arg == "--size") {
            int n = 0;
            // hasValue is tested first and || stops there, so argv is not read past its last
            // argument. The limits in the message are written out and must follow kMinCubeSize and
            // kMaxCubeSize.
            if (!hasValue || !parseInt(argv[++i], kMinCubeSize, kMaxCubeSize, n))
                return looksUsage("--size takes a whole number from 2 to 129");
            size = n;
        } else if (arg == "--level") {
            int n = 0;
            if (!hasValue || !parseInt(argv[++i], kMinHaldLevel, kMaxHaldLevel, n))
                return looksUsage("--level takes a whole number from 2 to 16");
            level = n;
        } else if (arg == "--strength") {
            if (!hasValue || !parseInt(argv[++i], 0, 10, strength))
                return looksUsage("--strength takes a whole number from 0 to 10");
        } else if (!arg.empty() && arg[0] == '-') {
            return looksUsage("unknown option " + arg);
        } else if (name.empty()) {
            name = arg;
        } else {
            return looksUsage("looks export takes one film name");
        }
    }
    if (name.empty()) return looksUsage("looks export needs a film name");
    if (!output) return looksUsage("looks export needs -o FILE");
    if (format.empty()) return looksUsage("looks export needs --format cube or --format hald");
    if (format == "cube" && level) return looksUsage("--level belongs to --format hald");
    if (format == "hald" && size) return looksUsage("--size belongs to --format cube");

    auto film = cli::filmFileNameFor(name);
    if (!film) {
        std::fprintf(stderr, "ardeno-film-cli: %s\n", film.error().c_str());
        return 1;
    }
    auto look = filmLookFunction(*film, strength);
    if (!look) {
        std::fprintf(stderr, "ardeno-film-cli: %s\n", cli::printableName(look.error()).c_str());
        return 1;
    }
    std::string title =
        isImportedLookName(*film) ? importedLookDisplayName(*film) : film->substr(0, film->find('.'));
    // TLVN_03.jpg at strength 7 gets the title "TLVN_03 at strength 7"; at the full strength of 10
    // the name stands alone. Only the cube format uses the title.
    if (strength != 10) title += " at strength " + std::to_string(strength);
    Expected<std::vector<std::uint8_t>> bytes = makeError("");
    if (format == "cube") {
        const std::string text = cubeText(*look, size.value_or(33), title);
        bytes = std::vector<std::uint8_t>(text.begin(), text.end());
    } else {
        bytes = encodePNG(haldImage(*look, level.value_or(8)));
        if (!bytes) {
            std::fprintf(stderr, "ardeno-film-cli: %s\n", bytes.error().c_str());
            return 1;
        }
    }
    // Passing false means an existing file is refused, not numbered. The format follows --format
    // alone; the extension given to -o is not consulted.
    auto written = writeNewFile(*output, *bytes, false);
    if (!written) {
        std::fprintf(stderr, "ardeno-film-cli: %s\n", cli::printableName(written.error()).c_str());
        return 1;
    }
    std::printf("%s -> %s\n", cli::printableName(name).c_str(), cli::printableName(*written).c_str());
    return 0;
}

int looks(int argc, char** argv) {
    if (auto answered = answerInformationOption(argc, argv)) return *answered;
    // A bare "looks" gives an empty word here, matches none of the three and ends in the usage
    // error.
    const std::string what = argc > 2 ? argv[2] : "";
    if (what == "import") return looksImport(argc, argv);
    if (what == "remove") return looksRemove(argc, argv);
    if (what == "export") return looksExport(argc, argv);
    return looksUsage("looks takes import, remove or export");
}

}  // namespace

// The command word is compared first, so "render --help" reaches render(), which answers it
// itself. Help that was asked for goes to stdout with status 0; a missing or unknown command
// prints the same text to stderr and returns 2.
int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "render") == 0) return render(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "films") == 0) return films(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "looks") == 0) return looks(argc, argv);
    if (argc >= 2 && isHelpOption(argv[1])) return printUsage();
    if (argc >= 2 && isVersionOption(argv[1])) return printVersion();
    std::fprintf(stderr, "%s", usage().c_str());
    return 2;
}
