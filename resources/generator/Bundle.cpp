/*
 * Turns four JSON definition documents into a list of independent jobs that render and encode
 * pictures in memory. loadDefinitions() runs first; bundleJobs() then reads names, sizes, seeds
 * and recipes, but rendering waits until a job's make function is called. Each job holds its own
 * copies of what it needs, so it shares no changing state with the others and does not depend on
 * the Definitions object staying alive. A make function returns named byte buffers, or an encoding
 * error prefixed with the item it concerns, and writes nothing to disk itself.
 */
#include "resources/generator/Bundle.h"

#include <cstdio>
#include <fstream>

#include "resources/generator/Canvas.h"
#include "resources/generator/LookupTable.h"
#include "resources/generator/Overlays.h"
#include "resources/generator/Random.h"

namespace ardeno::resgen {

namespace {

using json = nlohmann::json;

// Turns a parse exception into an error that carries the path, so the caller has one kind of
// failure to handle.
Expected<json> readJson(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) return makeError("cannot read " + path.string());
    try {
        return json::parse(in);
    } catch (const json::exception& e) {
        return makeError(path.string() + ": " + e.what());
    }
}

// Two digits is a minimum, not a limit: FRAME- with 7 gives FRAME-07, with 100 it gives FRAME-100.
std::string numbered(const std::string& prefix, int number) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", number);
    return prefix + buf;
}

// Both options may be left out of the definitions, giving quality 90 and chroma444 off. A dither
// of 0 means plain rounding.
Expected<std::vector<std::uint8_t>> jpeg(const Canvas& c, std::uint32_t dither, const json& options) {
    return encodeJPEG(Image(toBitmap(c, dither)),
                      JPEGOptions{options.value("quality", 90), options.value("chroma444", false)});
}

struct Size {
    int width, height;
};
// Expects a [width, height] array; a shorter one makes at() throw a json::exception.
Size sizeOf(const json& j) { return {j.at(0).get<int>(), j.at(1).get<int>()}; }

// A neutral scene to show a frame on in its thumbnail: sky over ground.
Canvas placeholderScene(int w, int h) {
    Canvas c(w, h, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // t runs from 0 at the top to just under 1 at the bottom, with the horizon at 0.6. Red
            // is 0.62 - 0.045 = 0.575 at t = 0.3 and 0.42 + 0.01 = 0.43 at t = 0.8.
            const double t = static_cast<double>(y) / h;
            const Rgb sky{0.62, 0.70, 0.78}, ground{0.42, 0.40, 0.33};
            for (int i = 0; i < 3; ++i)
                c.at(x, y)[i] = static_cast<float>(t < 0.6 ? sky[i] - 0.15 * t : ground[i] + 0.05 * (1 - t));
        }
    return c;
}

// One job per overlay of a set: the picture and its thumbnail(s).
using Renderer = std::function<Canvas(const json&, std::uint64_t, int, int)>;

// Items are numbered from 1, and that number goes into the file names and the seed alike. Each job
// returns the picture first and its thumbnail second, matching the order of its names.
void addOverlaySet(std::vector<Job>& jobs, const json& set, const Renderer& render, bool maxThumbnail) {
    const int count = set.at("count").get<int>();
    const auto seed = set.at("seed").get<std::uint64_t>();
    const Size size = sizeOf(set.at("size")), thumb = sizeOf(set.at("thumbnailSize"));
    const std::string prefix = set.at("prefix").get<std::string>();
    const std::string thumbPrefix = set.at("thumbnailPrefix").get<std::string>();
    for (int i = 1; i <= count; ++i) {
        json recipe = set.at("recipe");
        // Variants are dealt out in turn: with three of them, items 1, 2, 3, 4 get entries 0, 1,
        // 2, 0. The entry overrides a variant already in this item's copy of the recipe.
        if (set.contains("variants")) recipe["variant"] = set.at("variants").at((i - 1) % set.at("variants").size());
        const std::string name = numbered(prefix, i) + ".jpg", thumbName = numbered(thumbPrefix, i) + ".jpg";
        // Capturing by value copies set and recipe, even though set is a reference. The job runs
        // after this function has returned, when references to its locals would dangle.
        jobs.push_back({{name, thumbName}, [=]() -> Expected<std::vector<Output>> {
                            const std::uint64_t s = itemSeed(seed, i);
                            const Canvas full = render(recipe, s, size.width, size.height);
                            Canvas small = resizeArea(full, thumb.width, thumb.height);
                            // The two reductions have the same size and channels, so one index
                            // fits both. A speck of 1.0 filling 1% of a black block averages to
                            // 0.01, but the mix gives 0.3 * 0.01 + 0.7 * 1.0 = 0.703.
                            if (maxThumbnail) {
                                // Specks vanish in an average; keep the brightest of each block.
                                const Canvas peaks = resizeMax(full, thumb.width, thumb.height);
                                for (std::size_t k = 0; k < small.data.size(); ++k)
                                    small.data[k] = 0.3f * small.data[k] + 0.7f * peaks.data[k];
                            }
                            // The low 32 bits of the item's seed drive the dither, so the noise
                            // pattern is repeatable. The thumbnail is rounded plainly.
                            auto a = jpeg(full, static_cast<std::uint32_t>(s), set.at("jpeg"));
                            if (!a) return makeError(name + ": " + a.error());
                            auto b = jpeg(small, 0, set.at("thumbnailJpeg"));
                            if (!b) return makeError(thumbName + ": " + b.error());
                            return std::vector<Output>{{name, std::move(*a)}, {thumbName, std::move(*b)}};
                        }});
    }
}

}  // namespace

// Stops at the first document that fails. Film stocks are parsed here and not inside the jobs, so
// a bad film is reported before rendering starts.
Expected<Definitions> loadDefinitions(const std::filesystem::path& folder) {
    Definitions d;
    for (auto [file, target] : {std::pair{"lookup.json", &d.lookup}, std::pair{"films.json", &d.films},
                                std::pair{"overlays.json", &d.overlays}, std::pair{"frames.json", &d.frames}}) {
        auto j = readJson(folder / file);
        if (!j) return makeError(j.error());
        *target = std::move(*j);
    }
    try {
        for (const auto& f : d.films.at("films")) {
            auto stock = parseFilmStock(f);
            if (!stock) return makeError(stock.error());
            d.stocks.push_back(std::move(*stock));
        }
    } catch (const json::exception& e) {
        return makeError(std::string("films.json: ") + e.what());
    }
    return d;
}

// Unlike jpeg(), both keys are required here; a missing one throws.
JPEGOptions lookupJpegOptions(const Definitions& d) {
    const auto& j = d.lookup.at("jpeg");
    return {j.at("quality").get<int>(), j.at("chroma444").get<bool>()};
}

// The keys read while the list is built must exist, because a json::exception is not caught here
// and reaches the caller.
std::vector<Job> bundleJobs(const Definitions& d) {
    std::vector<Job> jobs;
    const int fitStep = d.lookup.at("fitStep").get<int>();
    const JPEGOptions tableJpeg = lookupJpegOptions(d);

    // Films first: they are the slowest items.
    for (const FilmStock& stock : d.stocks)
        jobs.push_back({{stock.name}, [stock, fitStep, tableJpeg]() -> Expected<std::vector<Output>> {
                            // The inner lambda refers to the job's own copy of the stock. The
                            // stock's name is used as the output name unchanged, with no extension
                            // added.
                            const LookupTable t = fittedTable([&](const Rgb& c) { return stock(c); }, fitStep);
                            auto bytes = encodeJPEG(Image(tableBitmap(t)), tableJpeg);
                            if (!bytes) return makeError(stock.name + ": " + bytes.error());
                            return std::vector<Output>{{stock.name, std::move(*bytes)}};
                        }});
    // The pair holds a function pointer, so each table is built only when its job runs. PNG is
    // lossless, so storing these two adds no compression error, unlike the JPEG tables above.
    for (auto [name, table] : {std::pair{"LKUP.png", &identityTable}, std::pair{"LKUP_BW.png", &monochromeTable}})
        jobs.push_back({{name}, [name, table]() -> Expected<std::vector<Output>> {
                            auto bytes = encodePNG(tableBitmap(table()));
                            if (!bytes) return makeError(std::string(name) + ": " + bytes.error());
                            return std::vector<Output>{{name, std::move(*bytes)}};
                        }});

    const json& o = d.overlays;
    addOverlaySet(jobs, o.at("leaks"), renderLeak, false);
    addOverlaySet(jobs, o.at("flares"), renderFlare, false);
    addOverlaySet(jobs, o.at("dust"), renderDust, true);

    const json& g = o.at("grain");
    // Grain is a single picture, so it uses its seed directly, without an item number, and has no
    // thumbnail.
    jobs.push_back({{g.at("name").get<std::string>()}, [g]() -> Expected<std::vector<Output>> {
                        const Size size = sizeOf(g.at("size"));
                        const Canvas c = renderGrain(g.at("recipe"), g.at("seed").get<std::uint64_t>(), size.width, size.height);
                        auto bytes = jpeg(c, 0, g.at("jpeg"));
                        if (!bytes) return makeError("grain: " + bytes.error());
                        return std::vector<Output>{{g.at("name").get<std::string>(), std::move(*bytes)}};
                    }});

    const json& f = d.frames;
    const Size size = sizeOf(f.at("size"));
    const auto seed = f.at("seed").get<std::uint64_t>();
    int index = 0;
    for (const json& design : f.at("designs")) {
        // The position in the list sets both the file name and the seed, so reordering the designs
        // changes the output of those that move.
        ++index;
        const std::string name = numbered("FRAME-", index) + ".png";
        std::vector<std::string> names{name};
        for (const auto& t : f.at("thumbnails")) names.push_back(numbered(t.at("prefix").get<std::string>(), index) + ".jpg");
        jobs.push_back({names, [=]() -> Expected<std::vector<Output>> {
                            const Canvas c = renderFrame(design, itemSeed(seed, index), size.width, size.height);
                            auto png = encodePNG(toBitmap(c, 0));
                            if (!png) return makeError(name + ": " + png.error());
                            std::vector<Output> out{{name, std::move(*png)}};
                            // names[0] is the PNG, so thumbnails start at 1. They were added in
                            // the same order as this loop visits them: two thumbnails use names[1]
                            // and names[2].
                            std::size_t k = 1;
                            for (const auto& t : f.at("thumbnails")) {
                                const Size ts = sizeOf(t.at("size"));
                                Canvas scene = placeholderScene(ts.width, ts.height);
                                // The frame is multiplied by its alpha before it is reduced, and
                                // reduced to the scene's size before it is laid over, because
                                // compositeOver() reads both canvases at the same coordinates. The
                                // PNG above is made from the untouched canvas, since toBitmap()
                                // expects straight alpha.
                                compositeOver(scene, resizeArea(premultiplied(c), ts.width, ts.height));
                                auto bytes = jpeg(scene, 0, f.at("thumbnailJpeg"));
                                if (!bytes) return makeError(names[k] + ": " + bytes.error());
                                out.emplace_back(names[k++], std::move(*bytes));
                            }
                            return out;
                        }});
    }
    return jobs;
}

}  // namespace ardeno::resgen
