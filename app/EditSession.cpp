/*
 * Carries one photo from opening to a finished render. open settles the size and orientation and
 * fills working_; each edit then draws working_ through the engine, puts the result in its place
 * and appends a step to edits_. Film and Mood stay settings until applyFilm bakes them in, or
 * renderImage draws them into a separate picture. render builds on renderImage, adding the stored
 * orientation, the size note and the properties. Operations check their input and the engine's
 * answer before changing the session, so a failed edit leaves the image and its steps as they
 * were.
 */
#include "app/EditSession.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Linux/PrismelPicture.h"
#include "PrismelAlphaBlendFilter.h"
#include "PrismelContext.h"
#include "PrismelCropFilter.h"
#include "PrismelExposureFilter.h"
#include "PrismelOverlayAtOpacityFilter.h"
#include "PrismelReadBack.h"
#include "PrismelScreenBlendFilter.h"
#include "app/FilmCatalogue.h"
#include "app/MoodEffect.h"
#include "app/Orientation.h"
#include "platform/Drawing.h"
#include "platform/ImageCodec.h"
#include "platform/LowMemoryMonitor.h"
#include "platform/Resources.h"

namespace ardeno {

using prismel::asInput;

using prismel::PrismelPicture;

namespace {

// How many copies of the working image an edit holds at its peak (the image, its texture, the
// result's framebuffer and readback, the history's earlier image, the render's turned copy...).
constexpr double kWorkingCopiesAtPeak = 12;

Error notApplied(const char* what) { return makeError(std::string("The ") + what + " could not be applied"); }

void removeMakerDictionaries(PropertyDictionary& properties) {
    std::vector<std::string> makers;
    // Matching keys are gathered first and erased afterwards, because erasing the entry a range
    // loop stands on can invalidate its iterator. The rfind call with position 0 is a prefix test,
    // so a key with the text further in is kept.
    for (const auto& [key, value] : properties)
        if (key.rfind("{Maker", 0) == 0) makers.push_back(key);
    for (const auto& key : makers) properties.erase(key);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Engine steps

Expected<Image> filteredImage(const Image& input, const std::shared_ptr<prismel::PrismelFilter>& filter) {
    auto result = prismel::drawAndReadBack(filter, {input});
    // The filter belongs to the caller and may outlive this call, so its targets are detached
    // before the result is checked, on failure as well as success.
    filter->removeAllTargets();
    if (!result) return makeError("The engine brought no image back");
    return Image(std::move(result).value());
}

Expected<Image> blendedImage(const std::shared_ptr<prismel::PrismelTwoInputFilter>& blend, const Image& base,
                             const Image& overlay) {
    auto result = prismel::drawAndReadBack(blend, {base, overlay});
    blend->removeAllTargets();
    if (!result) return makeError("The engine brought no image back");
    return Image(std::move(result).value());
}

Expected<Image> resizedImage(const Image& source, prismel::Size size) {
    auto filter = std::make_shared<prismel::PrismelFilter>();
    filter->forceProcessingAtSize(size);
    return filteredImage(source, filter);
}

Expected<std::shared_ptr<prismel::PrismelOutput>> makeFilmFilter(const prismel::PrismelFilmLook& film) {
    if (film.tableName == kIdentityTable)
        return std::shared_ptr<prismel::PrismelOutput>(std::make_shared<prismel::PrismelFilter>());
    auto lookup = prismel::PrismelFilmLookupFilter::create(film);
    if (!lookup) {
        // The message names the film by its table name up to the first dot. A name without a dot
        // is kept whole, since find then gives npos and substr takes everything.
        const std::string code = film.tableName.substr(0, film.tableName.find('.'));
        return makeError("The film " + code + " could not be loaded: " + lookup.error());
    }
    return std::shared_ptr<prismel::PrismelOutput>(*lookup);
}

Expected<std::shared_ptr<prismel::PrismelOutput>> makeExposedFilmFilter(
    const prismel::PrismelFilmLook& film) {
    // With no film there is no table to load, so this branch has no error path; the exposure
    // filter alone still applies the -0.1 correction that the lookup otherwise takes as its second
    // argument.
    if (film.tableName == kIdentityTable) {
        auto exposure = std::make_shared<prismel::PrismelExposureFilter>();
        exposure->setExposure(kChainExposure);
        return std::shared_ptr<prismel::PrismelOutput>(exposure);
    }
    auto lookup = prismel::PrismelFilmLookupFilter::create(film, kChainExposure);
    if (!lookup) {
        const std::string code = film.tableName.substr(0, film.tableName.find('.'));
        return makeError("The film " + code + " could not be loaded: " + lookup.error());
    }
    return std::shared_ptr<prismel::PrismelOutput>(*lookup);
}

Expected<Image> overlayImage(int code, int row) {
    // The row is checked before a resource name is built from it. Rows count from 0 but the
    // message counts from 1, so a bad row 7 is reported as overlay 8.
    if (row < 0 || row >= overlayRowCount(code))
        return makeError("There is no overlay " + std::to_string(row + 1));
    const ResourceName name = overlayImageName(code, row);
    auto path = resourcePath(name.name, name.type);
    if (!path) return makeError(path.error());
    return decodeImageFile(*path);
}

Expected<Image> grainTexture() {
    auto path = resourcePath(kGrainTexture.name, kGrainTexture.type);
    if (!path) return makeError(path.error());
    // Every grain bake and grain preview reads the same 2048 x 1536 texture, whose decode costs
    // about as much as the upload of the photo: the decoded texture is kept, keyed by the file and
    // its modification, and let go of on a low-memory warning.
    struct Cache {
        std::mutex mutex;
        std::string key;
        Image texture;
        Cache() {
            // The handler takes the same lock as the readers because a warning can arrive on
            // another thread. Clearing the key and the texture makes the next call decode the file
            // again.
            LowMemoryMonitor::subscribe([this] {
                std::lock_guard lock(mutex);
                key.clear();
                texture = Image();
            });
        }
    };
    // A function-local static is initialised once even when several threads arrive together, so
    // there is a single subscription. The cache is not deleted, which keeps the pointer captured
    // by that subscription valid.
    static Cache* const cache = new Cache();  // outlives every caller, the monitor's thread included
    std::error_code ec;
    // Passing the error code makes a failed file query return an error value instead of throwing,
    // so a key is still formed and a missing file is left for the decoder to report.
    const auto stamp = std::filesystem::last_write_time(*path, ec).time_since_epoch().count();
    const std::string key = path->string() + "@" + std::to_string(stamp) + ":" +
                            std::to_string(std::filesystem::file_size(*path, ec));
    {
        // The lock covers the lookup but not the decode below, so a low-memory warning need not
        // wait for a decode. Two callers that both miss may each decode the texture; the later
        // one's copy stays in the cache.
        std::lock_guard lock(cache->mutex);
        if (cache->key == key && !cache->texture.empty()) return cache->texture;
    }
    auto texture = decodeImageFile(*path);
    // A failed decode returns before the cache is touched, so the failure is not remembered and
    // the next call tries again.
    if (!texture) return texture;
    std::lock_guard lock(cache->mutex);
    cache->key = key;
    cache->texture = *texture;
    return texture;
}

Image overlayAtStrength(const Image& overlay, double strength) {
    // Strength 10 or more needs no copy, and an empty overlay has nothing to fade. Below that,
    // strength 5 becomes an opacity of 0.5.
    if (strength >= 10 || overlay.empty()) return overlay;
    return imageWithOpacity(overlay, static_cast<float>(strength) / 10.0f);
}

// ---------------------------------------------------------------------------------------------
// The photo

Expected<void> checkPhotoProportions(const Bitmap& bitmap) {
    // The ratio decides, not the size: with a texture limit of 4096, 8192 x 2 has a ratio of 4096
    // and passes, while 8192 x 1 is refused because fitting its length would leave half a pixel of
    // height. open rejects an empty image first, so the shorter side is not 0 there.
    const double longer = std::max(bitmap.width(), bitmap.height());
    const double shorter = std::min(bitmap.width(), bitmap.height());
    if (longer / shorter > prismel::PrismelContext::maximumTextureSizeForThisDevice())
        return makeError("the photo is too narrow to process (" + std::to_string(bitmap.width()) + " x " +
                         std::to_string(bitmap.height()) + " pixels)");
    return {};
}

WorkingImageLimit workingImageLimit() {
    WorkingImageLimit limit;
    limit.longerSide = prismel::PrismelContext::maximumTextureSizeForThisDevice();
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    // Each pixel is counted as 4 bytes in 12 copies, 48 bytes in all, so 8 GiB of memory gives
    // about 179 million pixels. If the system does not report its memory, pixels stays 0, which
    // fittedWorkingSize takes as no bound.
    if (pages > 0 && pageSize > 0)
        limit.pixels =
            static_cast<double>(pages) * static_cast<double>(pageSize) / (4.0 * kWorkingCopiesAtPeak);
    return limit;
}

prismel::Size fittedWorkingSize(prismel::Size picked, const WorkingImageLimit& limit, std::string* why) {
    const double w0 = picked.width, h0 = picked.height;
    double scale = 1;
    // The side limit comes first: 8000 x 6000 with a limit of 4096 gives a scale of 0.512 and 4096
    // x 3072.
    if (std::max(w0, h0) > limit.longerSide) {
        scale = limit.longerSide / std::max(w0, h0);
        if (why)
            *why = "this machine's graphics take at most " +
                   std::to_string(static_cast<long>(limit.longerSide)) + " pixels a side";
    }
    // The test uses the area left after the side limit. The new scale is worked out from the
    // picked size and replaces the old one; it is smaller whenever this branch runs, so the side
    // limit still holds. With 3 million pixels allowed, 8000 x 6000 gets sqrt(3/48) = 0.25 and
    // becomes 2000 x 1500, and the reason changes to memory, the tighter bound.
    if (limit.pixels > 0 && w0 * h0 * scale * scale > limit.pixels) {
        scale = std::sqrt(limit.pixels / (w0 * h0));
        if (why) *why = "a larger photo would not fit in this machine's memory";
    }
    // A photo that fits comes back unrounded, which lets open compare the sizes for equality. The
    // reason is left untouched here, so a caller should start with an empty string.
    if (scale >= 1) return picked;
    // Each side keeps at least one pixel: a very thin photo must not fit to nothing.
    return {std::max(1.0, std::floor(w0 * scale + 0.5)), std::max(1.0, std::floor(h0 * scale + 0.5))};
}

Expected<void> EditSession::open(const Image& picked, PropertyDictionary properties) {
    if (picked.empty()) return makeError("The photo has no pixels");
    if (auto fits = checkPhotoProportions(picked.bitmap()); !fits) return fits;
    const ImageOrientation orientation = picked.imageOrientation();
    const double w0 = picked.width() * picked.scale(), h0 = picked.height() * picked.scale();
    // The photo at full size, unless this machine's texture limit or memory cannot take it.
    std::string fitted;
    const prismel::Size size = fittedWorkingSize({w0, h0}, workingImageLimit(), &fitted);
    const double w = size.width, h = size.height;
    Image upright;
    // A photo already upright and within the limit is its upright render already.
    if (orientation == ImageOrientation::Up && w == w0 && h == h0 &&
        picked.bitmap().layout().bytesPerRow == static_cast<std::size_t>(w0) * 4) {
        // This shortcut also requires tightly packed rows, four bytes a pixel. A bitmap with
        // padding at its row ends is drawn through the filter even when it is upright and
        // unscaled.
        upright = Image(picked.bitmap());
    } else {
        auto turned = std::make_shared<prismel::PrismelFilter>();
        // The rotation and the forced size work together: w and h are the displayed sides, so the
        // output is drawn at the size the photo has after turning.
        turned->setInputRotation(orientationCase(orientation).upright, 0);
        turned->forceProcessingAtSize({w, h});
        auto rendered = filteredImage(picked, turned);
        if (!rendered) return makeError("The photo could not be turned upright");
        upright = *rendered;
    }
    // Members change from here on, after the last point that can fail, so a photo that cannot be
    // opened leaves the previous one in place.
    pickedSize_ = {w0, h0};
    fittedBecause_ = std::move(fitted);
    working_ = upright;
    originalOrientation_ = orientation;
    properties_ = std::move(properties);
    // The radius follows the picked size, not the fitted one, and replaces any radius set earlier.
    // The film and the Mood size setting carry over to the new photo, while the Mood choice and
    // the steps do not.
    moodRadius_ = moodRadiusForSize({w0, h0}, moodSizeSetting_);
    mood_ = false;
    edits_.clear();
    return {};
}

void EditSession::setWorkingImage(Image image) { working_ = std::move(image); }

prismel::Size EditSession::sizeOriginal() const {
    const OrientationCase& c = orientationCase(working_.imageOrientation());
    const double w = working_.bitmap().width(), h = working_.bitmap().height();
    // Stored pixels of 4000 x 3000 under an orientation that swaps sides are displayed as 3000 x
    // 4000.
    return c.swapsSides ? prismel::Size{h, w} : prismel::Size{w, h};
}

int EditSession::rotationCode() const { return orientationCase(working_.imageOrientation()).rotationCode; }

void EditSession::keep(const Image& baked) {
    // The engine's result has its pixels in the same arrangement as the image it was drawn from,
    // so the orientation tag must be carried over or the photo would show turned. turn and crop do
    // not come through here, because they set the working image with its own orientation.
    working_ = Image(baked.bitmap(), 1.0, working_.imageOrientation());
}

// ---------------------------------------------------------------------------------------------
// Edits

Expected<void> EditSession::apply(const EditStep& step) {
    const EditToolSpec* tool = editToolForCode(step.code);
    if (!tool) return makeError("There is no edit tool " + std::to_string(step.code));
    switch (tool->kind) {
        case EditToolKind::Slider:
            return bakeTool(step.code, step.value);
        case EditToolKind::Grain: {
            // bakeGrain answers with the texture, which a step has no use for; its error alone is
            // passed on.
            auto grain = bakeGrain(step.value);
            if (!grain) return makeError(grain.error());
            return {};
        }
        case EditToolKind::Overlay: {
            // A step holds a list row, not a picture, so the overlay is loaded again as stored.
            // Turns made to an overlay on screen reach bakeOverlay through its image argument
            // instead.
            auto overlay = overlayImage(step.code, step.row);
            if (!overlay) return makeError(overlay.error());
            return bakeOverlay(step.code, *overlay, step.value, step.row);
        }
        case EditToolKind::RotateFlip:
            turn(step.turn);
            return {};
        case EditToolKind::Crop:
            return crop(step.region);
    }
    return {};
}

Expected<void> EditSession::bakeTool(int code, double value) {
    const EditToolSpec* tool = editToolForCode(code);
    // The filter maker is tested as well as the tool, since calling an empty one would fail.
    if (!tool || !tool->makeFilter) return makeError("There is no slider tool " + std::to_string(code));
    if (working_.empty()) return makeError("No photo is open");
    auto baked = filteredImage(working_, tool->makeFilter(static_cast<float>(value)));
    if (!baked) return notApplied(tool->name);
    keep(*baked);
    edits_.push_back({code, value});
    return {};
}

Expected<Image> EditSession::bakeGrain(double value) {
    if (working_.empty()) return makeError("No photo is open");
    auto texture = grainTexture();
    if (!texture) return makeError("The grain could not be applied: " + texture.error());
    // One pass: the blend, drawn at the working image's size, reads the texture as its second
    // input with bilinear filtering at its own pixel centres, which is what stretching the texture
    // to that size samples; the stretched copy is neither drawn nor read back (a full-size pass,
    // a 48 MiB readback and its memory at 4096 x 3072), and the blend sees the filtered texture
    // before its rounding to 8 bits, within half a level of the stretched copy.
    auto blend = std::make_shared<prismel::PrismelOverlayAtOpacityFilter>(
        value >= 10 ? 1.0 : static_cast<float>(value) / 10.0f);
    auto baked = prismel::drawAndReadBack(blend, {working_, *texture});
    if (!baked) return notApplied("Grain");
    keep(Image(std::move(baked).value()));
    edits_.push_back({EditCode::Grain, value});
    // The blended photo is already in working_; what goes back is the unstretched texture.
    return *texture;
}

Expected<void> EditSession::bakeOverlay(int code, const Image& overlay, double strength, int row) {
    const EditToolSpec* tool = editToolForCode(code);
    if (!tool || tool->kind != EditToolKind::Overlay)
        return makeError("There is no overlay tool " + std::to_string(code));
    if (working_.empty()) return makeError("No photo is open");
    if (overlay.empty()) return notApplied(tool->name);
    std::shared_ptr<prismel::PrismelTwoInputFilter> blend;
    // Screen blending leaves the photo unchanged where the overlay is black, which suits light on
    // a dark ground. Frames use alpha blending so that their opaque parts cover the photo, dark
    // ones included.
    if (code == EditCode::Frames)
        blend = std::make_shared<prismel::PrismelAlphaBlendFilter>();
    else
        blend = std::make_shared<prismel::PrismelScreenBlendFilter>();
    auto baked = blendedImage(blend, working_, overlayAtStrength(overlay, strength));
    if (!baked) return notApplied(tool->name);
    keep(*baked);
    EditStep step{code, strength};
    step.row = row;
    edits_.push_back(step);
    return {};
}

void EditSession::turn(EditStep::Turn turn) {
    if (working_.empty() || turn == EditStep::Turn::None) return;
    // The transform runs on upright pixels, so clockwise means clockwise as the photo is seen,
    // whatever orientation it was stored in. The result is then tagged Up, as its pixels no longer
    // need turning.
    const Image upright = uprightImage(working_);
    // None has already returned above, so the last branch can mean nothing but FlipVertical.
    Bitmap (*transform)(const Bitmap&) = turn == EditStep::Turn::Clockwise        ? &rotateClockwise
                                         : turn == EditStep::Turn::FlipHorizontal ? &flipHorizontal
                                                                                  : &flipVertical;
    working_ = Image(transform(upright.bitmap()), upright.scale(), ImageOrientation::Up);
    EditStep step{EditCode::RotateFlip};
    step.turn = turn;
    edits_.push_back(step);
}

Expected<void> EditSession::crop(const prismel::Rect& region) {
    if (working_.empty()) return makeError("No photo is open");
    // The region is in unit coordinates, so it is multiplied by the bitmap's sides: 0.0002 of 4000
    // pixels is 0.8 of a pixel. Such a crop succeeds without changing the image or recording a
    // step, so success alone does not prove that edits_ grew.
    const Bitmap& working = working_.bitmap();
    // A square smaller than a pixel of the working image has nothing to keep.
    if (region.width * working.width() < 1 || region.height * working.height() < 1) return {};
    auto filter = std::make_shared<prismel::PrismelCropFilter>(region);
    const Image cropped = filter->imageByFilteringImage(working_);
    // This call signals failure with an empty image instead of an error, so it has to be tested
    // before working_ is replaced.
    if (cropped.empty()) return notApplied("Crop");
    working_ = cropped;
    EditStep step{EditCode::Crop};
    step.region = region;
    edits_.push_back(step);
    return {};
}

// ---------------------------------------------------------------------------------------------
// Results

Expected<Image> EditSession::moodImage() const {
    // Setting 1 skips the scaling and gives the effect the working image itself. Other settings
    // first scale to the size moodWorkingSize works out, with fractions of a pixel cut off by the
    // casts.
    if (moodSizeSetting_ == 1) return moodEffect(working_, moodRadius_);
    const prismel::Size size = moodWorkingSize(sizeOriginal(), moodSizeSetting_);
    return moodEffect(scaledImage(working_, static_cast<int>(size.width), static_cast<int>(size.height)),
                      moodRadius_);
}

Expected<Image> EditSession::throughFilm(Image input, bool turned) {
    auto film = makeExposedFilmFilter(film_);
    if (!film) return makeError(film.error());
    // The rotation is read from working_, so this must come before the release below; an emptied
    // image would no longer carry the photo's orientation.
    if (turned) asInput(*film)->setInputRotation(inputRotationForCode(rotationCode()), 0);
    auto picture = std::make_shared<PrismelPicture>(input);
    // The picture now stands in for the pixels, so this reference is dropped before the readback
    // needs memory of its own.
    input = Image();
    // The release is limited to the turned pass, the one renderImage asks for; applyFilm keeps its
    // working image until the result is there. It happens before the draw, so a failed draw leaves
    // the session empty as well.
    if (turned && releaseWorkingImageOnRender_) working_ = Image();
    auto result = prismel::drawAndReadBack(*film, {picture});
    (*film)->removeAllTargets();
    if (!result) return makeError("The photo could not be rendered");
    return Image(std::move(result).value());
}

Expected<Image> EditSession::filmInput() {
    if (working_.empty()) return makeError("No photo is open");
    // Naming the Expected type on the second arm gives both arms of the choice the same type, so a
    // failing Mood passes its error straight through.
    return mood_ ? moodImage() : Expected<Image>(working_);
}

Expected<void> EditSession::applyFilm() {
    auto input = filmInput();
    if (!input) return makeError(input.error());
    // Drawn without turning, the pixels stay in their stored arrangement and need their
    // orientation tag again below.
    auto baked = throughFilm(*input, false);
    if (!baked) return makeError(baked.error());
    // The Mood is in the pixels now; left on, the next render would draw it a second time.
    mood_ = false;
    // The orientation comes from the input that was drawn, which with the Mood on is the
    // composition and not working_. No step is added to edits_.
    working_ = Image(baked->bitmap(), 1.0, input->imageOrientation());
    return {};
}

Expected<Image> EditSession::renderImage() {
    auto input = filmInput();
    if (!input) return input;
    // The Mood stays chosen: every render of an unchanged edit gives the same picture.
    auto rendered = throughFilm(std::move(*input), true);
    if (!rendered) return rendered;
    // The pass has already turned the pixels, so they are wrapped again without the working
    // image's orientation.
    return Image(rendered->bitmap());
}

std::string EditSession::sizeNote(const Image& rendered) const {
    std::vector<std::string> reasons;
    if (!fittedBecause_.empty()) {
        const int pw = static_cast<int>(pickedSize_.width), ph = static_cast<int>(pickedSize_.height);
        reasons.push_back("the photo is " + std::to_string(pw) + " × " + std::to_string(ph) + " and " +
                          fittedBecause_);
    }
    const prismel::Size working = sizeOriginal();
    if (mood_ && (rendered.bitmap().width() != static_cast<int>(working.width) ||
                  rendered.bitmap().height() != static_cast<int>(working.height)))
        reasons.push_back("the Mood is drawn at its size setting (" +
                          std::to_string(static_cast<int>(
                              std::max(rendered.bitmap().width(), rendered.bitmap().height()))) +
                          " pixels on the longer side; Settings, Maximum Resolution for Mood Filter)");
    // Without a reason to give, the note is empty, and the caller can take that as nothing to
    // tell.
    if (reasons.empty()) return {};
    // An 8000 x 6000 photo held to 4096 a side reads: Saved at 4096 × 3072 pixels: the photo is
    // 8000 × 6000 and this machine's graphics take at most 4096 pixels a side. A second reason
    // follows after a semicolon.
    std::string note = "Saved at " + std::to_string(rendered.bitmap().width()) + " × " +
                       std::to_string(rendered.bitmap().height()) + " pixels: ";
    for (std::size_t i = 0; i < reasons.size(); ++i) note += (i ? "; " : "") + reasons[i];
    return note;
}

Expected<RenderedPhoto> EditSession::render(const RenderMetadata& metadata) {
    auto rendered = renderImage();
    if (!rendered) return makeError(rendered.error());
    RenderedPhoto photo;
    photo.upright = *rendered;
    // Back to the picked file's storage orientation; the file's own orientation entry then shows it
    // upright again.
    photo.stored =
        originalOrientation_ == ImageOrientation::Up
            ? photo.upright
            : Image(orientedBitmap(photo.upright.bitmap(), inverseOrientation(originalOrientation_)));

    photo.sizeNote = sizeNote(photo.upright);

    // The changes below go into a copy, so the session keeps the photo's own properties and a
    // later render starts from them again.
    PropertyDictionary properties = properties_;
    // The metadata never contradicts the pixels: the dimensions are those of the file written.
    if (PropertyDictionary* exif = properties.dictionary(kImagePropertyExifDictionary)) {
        // The stored bitmap is measured, not the upright one: a photo shown as 3000 x 4000 from a
        // sideways file is written as 4000 x 3000.
        exif->set(kImagePropertyExifPixelXDimension, photo.stored.bitmap().width());
        exif->set(kImagePropertyExifPixelYDimension, photo.stored.bitmap().height());
    }
    // Maker notes point into the original file's layout; they do not survive a re-encoding.
    removeMakerDictionaries(properties);
    // The order matters: the camera's position goes in first and the permission is checked last,
    // so without it both that position and one already in the file are removed.
    if (metadata.fromCamera) properties.set(kImagePropertyGPSDictionary, metadata.gps);
    if (!metadata.keepGPS) properties.erase(kImagePropertyGPSDictionary);
    const int exifOrientation = exifFromOrientation(originalOrientation_);
    // The orientation entry describes the stored pixels, which were turned back above. It is
    // written at the top level and in the TIFF dictionary so the two agree; a photo without a TIFF
    // dictionary is not given one.
    properties.set(kImagePropertyOrientation, exifOrientation);
    if (PropertyDictionary* tiff = properties.dictionary(kImagePropertyTIFFDictionary))
        tiff->set(kImagePropertyTIFFOrientation, exifOrientation);
    photo.properties = std::move(properties);
    return photo;
}

}  // namespace ardeno
