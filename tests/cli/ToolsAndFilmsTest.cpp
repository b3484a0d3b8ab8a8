// The command line against the editor: its options' ranges are the editor's slider ranges (both
// read the one declaration of the tools), and a film it cannot load fails that photo by name.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "EditorTestSupport.h"
#include "app/EditTools.h"
#include "app/ViewController.h"
#include "platform/ImageCodec.h"

namespace ardeno {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;  // standard output and error together
};

Outcome run(const std::string& environment, const std::string& arguments) {
    Outcome result;
    FILE* pipe = ::popen((environment + " " + ARDENO_CLI + " " + arguments + " 2>&1").c_str(), "r");
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        result.out.append(buffer.data(), n);
    result.status = WEXITSTATUS(::pclose(pipe));
    return result;
}

// "  --exposure V    -0.5 to 0.5 ..." → {-0.5, 0.5}; nothing when the option has no line.
std::optional<std::pair<double, double>> helpRange(const std::string& help, const std::string& option) {
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first, placeholder, to;
        double low = 0, high = 0;
        if (words >> first >> placeholder >> low >> to >> high && first == option && to == "to")
            return std::pair{low, high};
    }
    return std::nullopt;
}

class ToolsAndFilms : public test::EditorTest {
protected:
    std::string environment() const {
        const fs::path home = dir_.path();
        return "XDG_CONFIG_HOME='" + (home / "cli-config").string() + "' XDG_DATA_HOME='" +
               (home / "data").string() + "' ARDENO_LIBRARY_DIR='" + (home / "library").string() + "'";
    }
};

TEST_F(ToolsAndFilms, HelpRangesAreTheEditorsSliderRanges) {
    const Outcome help = run(environment(), "--help");
    ASSERT_EQ(help.status, 0) << help.out;
    ViewController& editor = startEditor();
    openPhoto(test::gradientPhoto(32, 24));
    const std::pair<Button*, int> tools[] = {
        {&editor.editTools().editButtonExposure, EditCode::Exposure},
        {&editor.editTools().editButtonBrightness, EditCode::Brightness},
        {&editor.editTools().editButtonContrast, EditCode::Contrast},
        {&editor.editTools().editButtonSaturation, EditCode::Saturation},
        {&editor.editTools().editButtonVignette, EditCode::Vignette},
        {&editor.editTools().editButtonSharpen, EditCode::Sharpen},
        {&editor.editTools().editButtonTemperature, EditCode::Temperature},
        {&editor.editTools().editButtonHighlights, EditCode::Highlights},
        {&editor.editTools().editButtonShadows, EditCode::Shadows},
        {&editor.editTools().editButtonGrain, EditCode::Grain},
        {&editor.editTools().editButtonDustScratch, EditCode::DustScratch},
        {&editor.editTools().editButtonLeak2, EditCode::Frames},
    };
    for (const auto& [button, code] : tools) {
        const EditToolSpec& tool = *editToolForCode(code);
        SCOPED_TRACE(tool.option);
        editor.editTools().editOpen(*button);
        EXPECT_EQ(editor.editTools().editTool(), code);
        EXPECT_EQ(editor.editTools().editSlider.minimumValue, tool.minimum);
        EXPECT_EQ(editor.editTools().editSlider.maximumValue, tool.maximum);
        EXPECT_EQ(editor.editTools().editSlider.value, tool.start);
        const auto range = helpRange(help.out, tool.option);
        ASSERT_TRUE(range) << help.out;
        if (tool.kind == EditToolKind::Overlay) {
            // Overlays are chosen by their number in the editor's list.
            EXPECT_EQ(range->first, 1);
            EXPECT_EQ(range->second, editor.numberOfRowsInSection(editor.editTools().leakTable));
        } else {
            // The slider's ends in the option's units (kelvin for the temperature).
            const double a = tool.optionValue(editor.editTools().editSlider.minimumValue);
            const double b = tool.optionValue(editor.editTools().editSlider.maximumValue);
            EXPECT_EQ(range->first, std::min(a, b));
            EXPECT_EQ(range->second, std::max(a, b));
        }
        editor.editTools().editClose();
    }
    // The light leaks open from their sheet.
    editor.editTools().editOpen(editor.editTools().editButtonLeak);
    editor.presentedAlert->press("Light Leaks 2");
    EXPECT_EQ(helpRange(help.out, "--leak2")->second,
              editor.numberOfRowsInSection(editor.editTools().leakTable));
}

// The command line means what the editor's label shows: "--temperature 8000" is the photo the
// editor saves after its Temperature slider read "8000K", and "+20%" for a tool is its label's 20%.
TEST_F(ToolsAndFilms, TheCommandLineTakesWhatTheEditorsLabelShows) {
    const Image photo = test::gradientPhoto(48, 32);
    const fs::path input = dir_.path() / "photo.png";
    ASSERT_TRUE(writeFileAtomically(input, encodePNG(photo.bitmap()).value()).ok());
    const struct {
        int code;
        double slider;
        const char* label;  // what the editor shows, and what the command line is given
        const char* option;
    } cases[] = {
        {EditCode::Temperature, 80, "8000K", "--temperature 8000"},
        {EditCode::Temperature, 25, "2500K", "--temperature 2500"},
        {EditCode::Exposure, 0.2, "+20%", "--exposure +20%"},
        {EditCode::Saturation, -0.6, "-60%", "--saturation -60%"},
        {EditCode::Grain, 6, "+60%", "--grain 60%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const EditToolSpec& tool = *editToolForCode(c.code);
        EXPECT_EQ(tool.valueLabel(c.slider), c.label);
        // The editor: the tool baked at that slider value, then saved.
        ViewController& editor = startEditor();
        openPhoto(photo);
        const std::map<int, Button*> buttons{
            {EditCode::Temperature, &editor.editTools().editButtonTemperature},
            {EditCode::Exposure, &editor.editTools().editButtonExposure},
            {EditCode::Saturation, &editor.editTools().editButtonSaturation},
            {EditCode::Grain, &editor.editTools().editButtonGrain}};
        editor.editTools().editOpen(*buttons.at(c.code));
        ASSERT_EQ(editor.editTools().editTool(), c.code);
        editor.editTools().editSliderValueChanged(c.slider);
        EXPECT_EQ(editor.editTools().editLabelPercent.text, c.label);
        editor.editTools().editSaveAction();
        auto saved = editor.renderPhoto();
        ASSERT_TRUE(saved.ok()) << saved.error();
        // The command line given the label's value.
        const fs::path output = dir_.path() / "out.png";
        fs::remove(output);
        const Outcome r = run(environment(), std::string("render ") + c.option + " -o " + output.string() +
                                                 " " + input.string());
        ASSERT_EQ(r.status, 0) << r.out;
        auto rendered = decodeImageFile(output);
        ASSERT_TRUE(rendered.ok()) << rendered.error();
        EXPECT_LE(test::maxChannelDifference(rendered->bitmap(), saved->upright.bitmap()), 1);
    }
    // And the cooler label cools: 8000K gives a bluer photo than 2500K.
    const auto meanBlueMinusRed = [&](const char* option) {
        const fs::path output = dir_.path() / "tone.png";
        fs::remove(output);
        EXPECT_EQ(run(environment(),
                      std::string("render ") + option + " -o " + output.string() + " " + input.string())
                      .status,
                  0);
        const Bitmap b = decodeImageFile(output).value().bitmap();
        double sum = 0;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) sum += double(b.row(y)[x * 4 + 2]) - b.row(y)[x * 4];
        return sum / (b.width() * b.height());
    };
    EXPECT_GT(meanBlueMinusRed("--temperature 8000"), meanBlueMinusRed("--temperature 2500") + 5);
}

// A film whose table was deleted is refused by name before any work; one whose table cannot be read
// fails its photo with one line naming the film. Neither writes to the library.
TEST_F(ToolsAndFilms, AFilmThatCannotBeLoadedFailsByNameAndWritesNothing) {
    const fs::path resources = dir_.path() / "resources";
    fs::create_directories(resources);
    for (const auto& entry : fs::directory_iterator(ARDENO_TEST_RESOURCE_DIR))
        if (entry.is_regular_file() && entry.path().filename() != "TLVN_03.jpg" &&
            entry.path().filename() != "TLVN_04.jpg")
            fs::create_symlink(entry.path(), resources / entry.path().filename());
    std::ofstream(resources / "TLVN_04.jpg") << "not an image";
    const std::string photo = std::string(ARDENO_FIXTURE_DIR) + "/golden_photo.jpg";
    const std::string env = environment() + " ARDENO_RESOURCES='" + resources.string() + "'";
    const fs::path library = dir_.path() / "library";
    fs::create_directories(library);

    for (const char* film : {"TLVN_03", "TLVN_04"}) {
        SCOPED_TRACE(film);
        const Outcome r = run(env, std::string("render --film ") + film + " " + photo);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.out.find(film), std::string::npos) << r.out;
        EXPECT_TRUE(fs::is_empty(library));
    }
    const Outcome unreadable = run(env, std::string("render --film TLVN_04 ") + photo);
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(std::count(unreadable.out.begin(), unreadable.out.end(), '\n'), 1) << unreadable.out;
}

}  // namespace
}  // namespace ardeno
