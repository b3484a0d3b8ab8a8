// One photo being edited, without any screen: the photo as picked (pixels, properties, the file's
// orientation), the working image every edit is baked into, the film and its strength, the Mood,
// and the edits in the order they were baked. Its operations return a value or an error and touch
// no widget, so the editor screens and the command line share them.
//
// Threads: the main thread owns every screen model. Long work (apply, bake, render, Mood) runs on
// a worker with these operations and posts its result to the main queue, where models change; a
// debug build asserts that (see Observable in Widgets.h). A session itself belongs to one thread
// at a time: whoever runs an operation owns it until the operation returns. The engine's
// processing queue never waits on the main thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PrismelCropFilter.h"
#include "PrismelFilmLookupFilter.h"
#include "PrismelFilter.h"
#include "PrismelTwoInputFilter.h"
#include "PrismelTypes.h"
#include "app/EditTools.h"
#include "platform/Expected.h"
#include "platform/Image.h"
#include "platform/ImageProperties.h"

namespace ardeno {

// One baked edit: a tool with its slider value (grain included), an overlay with its number in
// the list (0-based) and strength, a quarter turn or mirror, or a square crop.
struct EditStep {
    enum class Turn { None, Clockwise, FlipHorizontal, FlipVertical };
    int code = 0;
    double value = 0;  // slider tools and grain: the slider value; overlays: the strength (0 to 10)
    int row = 0;       // overlays: the list row
    Turn turn = Turn::None;
    prismel::Rect region{};  // crop: unit coordinates
};

// The rendered photo before it is written: the upright pixels, the pixels turned back to the picked
// file's storage orientation, and the properties the library photo carries.
struct RenderedPhoto {
    Image upright;
    Image stored;
    PropertyDictionary properties;
    // When the photo is saved smaller than it was opened, the size and why ("Saved at …: …").
    std::string sizeNote;
};

// The largest working image this machine takes: the GL texture limit on each side, and the
// pixels its memory holds for an edit's copies of the image.
struct WorkingImageLimit {
    double longerSide = 0;
    double pixels = 0;  // 0: no bound known
};
WorkingImageLimit workingImageLimit();
// A picked photo's size fitted within the limit (the size itself when it fits); `why` says which
// limit shrank it.
prismel::Size fittedWorkingSize(prismel::Size picked, const WorkingImageLimit& limit,
                                std::string* why = nullptr);

// What the render needs to know about where the photo came from and what may be kept.
struct RenderMetadata {
    bool fromCamera = false;
    PropertyDictionary gps;  // a camera shot's position
    bool keepGPS = false;    // location use is authorized
};

// Whether the engine can take a photo of these proportions: a picture at most one texture long, so a
// thinner one would lose its short side. The error says why, with the size.
Expected<void> checkPhotoProportions(const Bitmap& bitmap);

// The image of a result, or an empty image for a failure (previews that simply stay as they were).
inline Image imageOrEmpty(const Expected<Image>& image) { return image ? *image : Image(); }

// The engine steps every operation is built from, each reading the result back.
Expected<Image> filteredImage(const Image& input, const std::shared_ptr<prismel::PrismelFilter>& filter);
// A two-input blend of base (first input) and overlay (second input).
Expected<Image> blendedImage(const std::shared_ptr<prismel::PrismelTwoInputFilter>& blend, const Image& base,
                             const Image& overlay);
// A plain filter forced to size.
Expected<Image> resizedImage(const Image& source, prismel::Size size);
// The film's lookup filter (a plain filter for no film, "LKUP.png"); an error naming the film when
// its table cannot be read.
Expected<std::shared_ptr<prismel::PrismelOutput>> makeFilmFilter(const prismel::PrismelFilmLook& film);
// The exposure correction every film chain starts with.
inline constexpr float kChainExposure = -0.1f;
// The exposure correction and the film as one pass: the film's lookup with the correction applied to
// its input (the exposure filter alone for no film). Equal to an exposure filter followed by
// makeFilmFilter, for one full-size pass and framebuffer fewer.
Expected<std::shared_ptr<prismel::PrismelOutput>> makeExposedFilmFilter(const prismel::PrismelFilmLook& film);
// A bundle overlay (light leak, dust, frame) by tool code and 0-based row, as stored.
Expected<Image> overlayImage(int code, int row);
// The bundle's grain texture, decoded once and kept while its file stays the same.
Expected<Image> grainTexture();
// An overlay at a strength in tenths: the texture itself at 10, an opacity copy below.
Image overlayAtStrength(const Image& overlay, double strength);

class EditSession {
public:
    // --- The photo ---
    // Takes over a picked photo (stored pixels tagged with the file's orientation) and its
    // properties; the working image is its upright render at full size, fitted only where this
    // machine cannot take it (see workingImageLimit).
    Expected<void> open(const Image& picked, PropertyDictionary properties = {});
    // Replaces the working image as it is (the editor's start photo, tests).
    void setWorkingImage(Image image);
    const Image& workingImage() const { return working_; }
    bool empty() const { return working_.empty(); }
    // The picked photo's displayed size, before it was fitted, and why it was (empty: it was not).
    prismel::Size pickedSize() const { return pickedSize_; }
    const std::string& fittedBecause() const { return fittedBecause_; }
    ImageOrientation originalOrientation() const { return originalOrientation_; }
    const PropertyDictionary& properties() const { return properties_; }
    void setProperties(PropertyDictionary properties) { properties_ = std::move(properties); }
    // The working image's displayed size and rotation code.
    prismel::Size sizeOriginal() const;
    int rotationCode() const;

    // --- Film and Mood ---
    void setFilm(prismel::PrismelFilmLook film) { film_ = std::move(film); }
    const prismel::PrismelFilmLook& film() const { return film_; }
    // The Mood is part of every render while it stays chosen; apply bakes it in and switches it off.
    void setMood(bool chosen) { mood_ = chosen; }
    bool mood() const { return mood_; }
    // The "ResizeMoodMaxSize" setting: 1 keeps the Mood at full resolution, 0 scales the photo to
    // 2048 pixels; the radius follows the photo's size unless it is 0.
    void setMoodSizeSetting(int setting) { moodSizeSetting_ = setting; }
    int moodSizeSetting() const { return moodSizeSetting_; }
    float moodRadius() const { return moodRadius_; }
    void setMoodRadius(float radius) { moodRadius_ = radius; }
    // The working image through the Mood at its working size.
    Expected<Image> moodImage() const;

    // --- Edits, baked into the working image in order ---
    Expected<void> apply(const EditStep& step);
    // A slider tool at a slider value.
    Expected<void> bakeTool(int code, double value);
    // The grain texture stretched over the working image and blended at a slider value (0 to 10),
    // in one pass of the engine that reads the texture itself at the working image's pixels;
    // returns the texture as decoded (its stretched copy is resizedImage of it to the working size).
    Expected<Image> bakeGrain(double value);
    // An overlay image (as the editor shows it, turns included) at a strength in tenths.
    Expected<void> bakeOverlay(int code, const Image& overlay, double strength, int row = 0);
    void turn(EditStep::Turn turn);
    Expected<void> crop(const prismel::Rect& region);
    const std::vector<EditStep>& edits() const { return edits_; }
    // Back to an earlier (or later) working image and its steps: undo and redo.
    void restore(Image working, std::vector<EditStep> edits) {
        working_ = std::move(working);
        edits_ = std::move(edits);
    }

    // --- Results ---
    // Bakes the Mood (when chosen), the exposure correction and the film into the working image.
    Expected<void> applyFilm();
    // The working image through the Mood (when chosen), the exposure correction and the film, upright.
    Expected<Image> renderImage();
    // The finished photo with its properties.
    Expected<RenderedPhoto> render(const RenderMetadata& metadata);
    // For a session rendered once and then dropped (the command line): the render lets go of the
    // working image as soon as it is on the GPU, so the readback can reuse its memory. The session
    // is empty after such a render.
    void setReleaseWorkingImageOnRender(bool release) { releaseWorkingImageOnRender_ = release; }

private:
    // What the film is drawn over: the working image, or its Mood composition when the Mood is on.
    Expected<Image> filmInput();
    // The input is let go of once it is on the GPU.
    Expected<Image> throughFilm(Image input, bool turned);
    void keep(const Image& baked);
    std::string sizeNote(const Image& rendered) const;

    Image working_;
    bool releaseWorkingImageOnRender_ = false;
    prismel::Size pickedSize_;
    std::string fittedBecause_;
    ImageOrientation originalOrientation_ = ImageOrientation::Up;
    PropertyDictionary properties_;
    prismel::PrismelFilmLook film_;
    bool mood_ = false;
    int moodSizeSetting_ = 0;
    float moodRadius_ = 2.1f;
    std::vector<EditStep> edits_;
};

}  // namespace ardeno
