// ardeno-film-cli: the editor's pipeline on many photos, for scripts and batch work.
//
//   ardeno-film-cli render [options] INPUT...
//   ardeno-film-cli films [--json]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "cli/Inputs.h"
#include "app/FilmCatalogue.h"
#include "app/EditTools.h"
#include "app/ViewController.h"
#include "platform/Documents.h"
#include "platform/ImageCodec.h"
#include "platform/ImageProperties.h"
#include "platform/MainQueue.h"
#include "platform/PhotoLibrary.h"
#include "platform/Resources.h"
#include "platform/UserDefaults.h"

namespace fs = std::filesystem;
using namespace ardeno;

namespace {

constexpr const char* kUsage =
    "usage: ardeno-film-cli render [options] [--] INPUT...\n"
    "       ardeno-film-cli films [--json]\n"
    "\n"
    "render options:\n"
    "  -o PATH          output file (one input) or folder (several); default: the photo library\n"
    "  --film NAME      film look: a table name such as TLVN_03.jpg or a code such as TLVN_03\n"
    "  --strength N     film strength in tenths, 0-10 (default 10)\n"
    "  --quality Q      JPEG quality, 1-100 (default 90)\n"
    "  --no-gps         leave the photo's GPS position out of the saved file\n"
    "  --               ends the options: every argument after it is an input\n"
    "  a name ending in .png writes a PNG; transparent areas of an input are composited onto white\n"
    "\n"
    "edits, baked in the order given, as the editor's tools bake them:\n"
    "  --exposure V --brightness V --contrast V --sharpen V     -0.5 to 0.5\n"
    "  --saturation V                                           -1 to 1\n"
    "  --vignette V --highlights V --shadows V                  0 to 1\n"
    "  --temperature K  white balance in kelvin, 1000-10000 (steps of 100)\n"
    "  --grain V        0-10\n"
    "  --leak N, --leak2 N, --dust N   overlay 1-50; --frame N   frame 1-20\n"
    "  --overlay-strength V            strength of the overlays that follow, 0-10 (default 10)\n"
    "  --rotate 90|180|270, --flip-h, --flip-v\n"
    "  --crop X,Y,SIZE  a square: top-left corner as fractions of the width and height, side as a\n"
    "                   fraction of the shorter side; it must lie within the photo\n"
    "  --mood           the soft Mood glow, at render\n";

// One edit of the command line, applied in the order given.
struct Edit {
    std::string option;
    double value = 0;
    double x = 0, y = 0, size = 0;  // --crop
};

// The command line's location answer: the photo's own GPS is kept unless --no-gps.
class CommandLineLocationPolicy final : public LocationService {
public:
    explicit CommandLineLocationPolicy(bool allowed) : allowed_(allowed) {}
    LocationAuthorizationStatus authorizationStatus() const override {
        return allowed_ ? LocationAuthorizationStatus::AuthorizedWhenInUse : LocationAuthorizationStatus::Denied;
    }
    void requestWhenInUseAuthorization(std::function<void(LocationAuthorizationStatus)> handler) override {
        if (handler) handler(authorizationStatus());
    }
    void startUpdatingLocation() override {}
    void stopUpdatingLocation() override {}

private:
    bool allowed_;
};

struct RenderOptions {
    std::optional<fs::path> output;
    std::string film = kIdentityTable;
    int strength = 10;
    int quality = 90;
    bool noGps = false;
    bool mood = false;
    std::vector<Edit> edits;
    std::vector<fs::path> inputs;
};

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

struct RangeOption {
    const char* option;
    double low, high;
    bool whole;
};
// Slider values of the editor's tools, and the overlay numbers.
constexpr RangeOption kRangeOptions[] = {
    {"--exposure", -0.5, 0.5, false}, {"--brightness", -0.5, 0.5, false}, {"--contrast", -0.5, 0.5, false},
    {"--sharpen", -0.5, 0.5, false},  {"--saturation", -1, 1, false},     {"--vignette", 0, 1, false},
    {"--highlights", 0, 1, false},    {"--shadows", 0, 1, false},         {"--temperature", 1000, 10000, true},
    {"--grain", 0, 10, false},        {"--leak", 1, 50, true},            {"--leak2", 1, 50, true},
    {"--dust", 1, 50, true},          {"--frame", 1, 20, true},           {"--overlay-strength", 0, 10, false},
};

std::string rangeText(const RangeOption& r) {
    char text[160];
    std::snprintf(text, sizeof text, "%s takes %s from %g to %g", r.option, r.whole ? "a whole number" : "a number",
                  r.low, r.high);
    return text;
}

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

Expected<RenderOptions> parseRender(int argc, char** argv) {
    RenderOptions o;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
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
            auto film = cli::filmFileNameFor(*v);
            if (!film) return makeError(film.error());
            o.film = *film;
        } else if (arg == "--strength") {
            auto v = value("--strength");
            if (!v || !parseInt(*v, 0, 10, o.strength)) return makeError("--strength takes a whole number from 0 to 10");
        } else if (arg == "--quality") {
            auto v = value("--quality");
            if (!v || !parseInt(*v, 1, 100, o.quality)) return makeError("--quality takes a whole number from 1 to 100");
        } else if (arg == "--no-gps") {
            o.noGps = true;
        } else if (arg == "--mood") {
            o.mood = true;
        } else if (arg == "--flip-h" || arg == "--flip-v") {
            o.edits.push_back({arg});
        } else if (arg == "--rotate") {
            auto v = value("--rotate");
            if (!v || (*v != "90" && *v != "180" && *v != "270")) return makeError("--rotate takes 90, 180 or 270");
            o.edits.push_back({arg, std::stod(*v)});
        } else if (arg == "--crop") {
            auto v = value("--crop");
            Edit crop{arg};
            const std::string text = v ? *v : "";
            const auto c1 = text.find(','), c2 = text.find(',', c1 == std::string::npos ? 0 : c1 + 1);
            if (!v || c1 == std::string::npos || c2 == std::string::npos ||
                !parseDouble(text.substr(0, c1), 0, 1, crop.x) ||
                !parseDouble(text.substr(c1 + 1, c2 - c1 - 1), 0, 1, crop.y) ||
                !parseDouble(text.substr(c2 + 1), 0, 1, crop.size) || crop.size <= 0)
                return makeError("--crop takes X,Y,SIZE, three numbers from 0 to 1 (SIZE above 0)");
            o.edits.push_back(crop);
        } else if (auto range = std::find_if(std::begin(kRangeOptions), std::end(kRangeOptions),
                                             [&](const RangeOption& r) { return arg == r.option; });
                   range != std::end(kRangeOptions)) {
            auto v = value(range->option);
            Edit edit{arg};
            if (!v || !parseDouble(*v, range->low, range->high, edit.value) ||
                (range->whole && edit.value != std::floor(edit.value)))
                return makeError(rangeText(*range));
            o.edits.push_back(edit);
        } else if (arg == "--") {
            for (++i; i < argc; ++i) o.inputs.emplace_back(argv[i]);
        } else if (!arg.empty() && arg[0] == '-') {
            return makeError("unknown option " + arg);
        } else {
            o.inputs.emplace_back(arg);
        }
    }
    if (o.inputs.empty()) return makeError("no input photo given");
    return o;
}

bool isPNG(const fs::path& path) {
    std::string ext = path.extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".png";
}

// Creates the file only if nothing is there: an existing file, an input among them, is never
// overwritten. In a folder of results a taken name moves on to the next free one, so two writers
// of the same name each keep their own photo.
Expected<fs::path> writeNewFile(const fs::path& path, std::span<const std::uint8_t> bytes, bool nextFreeName) {
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const std::string stem = path.stem().string(), extension = path.extension().string();
    return publishNewFile(
        folder, bytes,
        [&](int attempt) { return attempt == 0 ? path.filename().string() : stem + "-" + std::to_string(attempt) + extension; },
        nextFreeName ? 10000 : 1);
}

Expected<std::string> writeResult(const RenderedPhoto& photo, const RenderOptions& o, const fs::path& input,
                                  bool severalInputs, PhotoLibrary* library) {
    if (!o.output) {
        auto url = library->writeImage(photo.stored, photo.properties);
        if (!url) return makeError(url.error());
        return *url;
    }
    const bool toFolder = severalInputs || fs::is_directory(*o.output);
    const fs::path target =
        toFolder ? *o.output / (input.stem().string() + (isPNG(*o.output) ? ".png" : ".jpg")) : *o.output;
    // In a folder a taken name (the input's own included) moves on to the next free one.
    std::error_code ec;
    if (!toFolder && fs::exists(target, ec) && fs::equivalent(target, input, ec))
        return makeError("the output would replace the input; choose another name");
    Expected<std::vector<std::uint8_t>> bytes = makeError("");
    if (isPNG(target)) {
        bytes = encodePNG(photo.upright.bitmap());  // PNG has no orientation entry: store it upright
    } else {
        auto jpeg = encodeJPEG(photo.stored, JPEGOptions{o.quality});
        if (!jpeg) return makeError(jpeg.error());
        bytes = writeImageProperties(*jpeg, photo.properties);
    }
    if (!bytes) return makeError(bytes.error());
    auto written = writeNewFile(target, *bytes, toFolder);
    if (!written) return makeError(written.error());
    return written->string();
}

// Bakes one edit into the open photo the way the editor's tool does: open the tool, set its
// slider or choose its overlay, confirm.
Expected<void> applyEdit(ViewController& editor, const Edit& edit, double& overlayStrength) {
    const std::string& o = edit.option;
    auto slider = [&](Button& button, double value) {
        editor.editOpen(button);
        editor.editSliderValueChanged(value);
        editor.editSaveAction();
    };
    auto overlay = [&](double number, bool hasStrength) {
        editor.leakTableDidSelectRow(static_cast<int>(number) - 1);
        if (hasStrength) editor.editSliderValueChanged(overlayStrength);
        editor.editSaveAction();
    };
    if (o == "--exposure") slider(editor.editButtonExposure, edit.value);
    else if (o == "--brightness") slider(editor.editButtonBrightness, edit.value);
    else if (o == "--contrast") slider(editor.editButtonContrast, edit.value);
    else if (o == "--saturation") slider(editor.editButtonSaturation, edit.value);
    else if (o == "--vignette") slider(editor.editButtonVignette, edit.value);
    else if (o == "--sharpen") slider(editor.editButtonSharpen, edit.value);
    else if (o == "--highlights") slider(editor.editButtonHighlights, edit.value);
    else if (o == "--shadows") slider(editor.editButtonShadows, edit.value);
    else if (o == "--temperature") slider(editor.editButtonTemperature, (11000.0 - edit.value) / 100.0);
    else if (o == "--grain") slider(editor.editButtonGrain, edit.value);
    else if (o == "--overlay-strength") overlayStrength = edit.value;
    else if (o == "--leak" || o == "--leak2") {
        editor.editOpen(editor.editButtonLeak);
        Alert sheet;
        sheet.tag = kLeakSheetTag;
        editor.actionSheet(sheet, o == "--leak" ? 0 : 1);
        overlay(edit.value, true);
    } else if (o == "--dust") {
        editor.editOpen(editor.editButtonDustScratch);
        overlay(edit.value, true);
    } else if (o == "--frame") {
        editor.editOpen(editor.editButtonLeak2);  // the second overlay button opens the frames
        overlay(edit.value, false);
    } else if (o == "--rotate" || o == "--flip-h" || o == "--flip-v") {
        editor.editOpen(editor.editButtonRotateFlip);
        if (o == "--flip-h") editor.rotateFlipHAction();
        else if (o == "--flip-v") editor.rotateFlipVAction();
        else
            for (int turn = 0; turn < static_cast<int>(edit.value) / 90; ++turn) editor.rotate90Action();
        editor.editSaveAction();
    } else if (o == "--crop") {
        const prismel::Size size = editor.sizeOriginal();
        const double side = edit.size * std::min(size.width, size.height);
        const prismel::Rect region{edit.x, edit.y, side / size.width, side / size.height};
        if (region.x + region.width > 1 + 1e-9 || region.y + region.height > 1 + 1e-9)
            return makeError("the --crop square does not lie within the photo");
        editor.cropWorkingImageTo(region);
        editor.setIsEditing(true);
        editor.pickedPhoto();
        editor.setIsEditing(false);
    }
    return {};
}

int render(int argc, char** argv) {
    auto options = parseRender(argc, argv);
    if (!options) {
        std::fprintf(stderr, "ardeno-film-cli: %s\n\n%s", options.error().c_str(), kUsage);
        return 2;
    }
    const RenderOptions& o = *options;
    if (o.inputs.size() > 1 && o.output && !fs::is_directory(*o.output)) {
        std::fprintf(stderr, "ardeno-film-cli: -o must name an existing folder when several photos are given (%s is not)\n",
                     cli::printableName(*o.output).c_str());
        return 2;
    }

    RunLoop mainLoop;
    MainQueue::install(&mainLoop);
    UserDefaults defaults(UserDefaults::standardDirectory());
    auto documents = documentsDirectory();
    AppDelegate app(defaults, documents ? *documents : standardDocumentsDirectory());
    ViewController editor(app, DeviceProfile::defaultProfile());
    editor.setBatchMode(true);
    editor.setLocationService(std::make_shared<CommandLineLocationPolicy>(!o.noGps));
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

    const bool terminal = ::isatty(STDERR_FILENO);
    int failed = 0;
    const std::size_t total = o.inputs.size();
    for (std::size_t i = 0; i < total; ++i) {
        const fs::path& input = o.inputs[i];
        if (terminal && total > 1) {
            std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", i + 1, total, cli::printableName(input.filename()).c_str());
            std::fflush(stderr);
        }
        auto fail = [&](const std::string& reason) {
            if (terminal && total > 1) std::fprintf(stderr, "\r\033[K");
            std::fprintf(stderr, "%s: %s\n", cli::printableName(input).c_str(), cli::printableName(reason).c_str());
            ++failed;
        };
        if (auto opened = editor.openPhotoFile(input); !opened) {
            // openPhotoFile names the file already.
            const std::string& message = opened.error();
            const std::string prefix = input.string() + ": ";
            fail(message.rfind(prefix, 0) == 0 ? message.substr(prefix.size()) : message);
            continue;
        }
        if (!editor.photoDecodeWarning().empty()) {
            if (terminal && total > 1) std::fprintf(stderr, "\r\033[K");
            std::fprintf(stderr, "%s: warning: %s\n", cli::printableName(input).c_str(),
                         editor.photoDecodeWarning().c_str());
        }
        editor.selectConfirmedPhoto();
        double overlayStrength = 10;
        std::string editFailure;
        for (const Edit& edit : o.edits)
            if (auto applied = applyEdit(editor, edit, overlayStrength); !applied) {
                editFailure = applied.error();
                break;
            }
        if (!editFailure.empty()) {
            fail(editFailure);
            continue;
        }
        editor.chooseFilm(o.film, o.strength);
        editor.setIsMood(o.mood);
        auto photo = editor.renderPhoto();
        if (!photo) {
            fail(photo.error());
            continue;
        }
        auto written = writeResult(*photo, o, input, total > 1, library.get());
        if (!written) {
            fail(written.error());
            continue;
        }
        if (terminal && total > 1) std::fprintf(stderr, "\r\033[K");
        std::printf("%s -> %s\n", cli::printableName(input).c_str(), cli::printableName(*written).c_str());
        std::fflush(stdout);
    }
    MainQueue::install(nullptr);
    if (total > 1) std::fprintf(stderr, "%zu of %zu photos rendered\n", total - failed, total);
    return failed == 0 ? 0 : 1;
}

int films(int argc, char** argv) {
    const bool json = argc > 2 && std::strcmp(argv[2], "--json") == 0;
    if (argc > 2 && !json) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    nlohmann::json list = nlohmann::json::array();
    for (const char* category : {kTolvennaCategory, kMoodCategory}) {
        const int count = filmRowCount(StripOwner::Editor, category);
        for (int row = 0; row < count; ++row) {
            const std::string file = filmFileName(category, row);
            if (!resourcePath(file)) continue;
            const std::string code = file.substr(0, file.find('.'));
            if (json)
                list.push_back({{"code", code}, {"file", file}, {"category", category}, {"number", row + 1}});
            else
                std::printf("%-10s %-13s %s %s\n", code.c_str(), file.c_str(), category, rowNumberText(row).c_str());
        }
    }
    if (json) std::printf("%s\n", list.dump(2).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "render") == 0) return render(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "films") == 0) return films(argc, argv);
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("%s", kUsage);
        return 0;
    }
    std::fprintf(stderr, "%s", kUsage);
    return 2;
}
