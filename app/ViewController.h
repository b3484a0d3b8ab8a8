// The editor screen: one opened photo in three tiers (the working image every edit is baked into,
// the preview tier, the thumbnail tier), its film preview, the strength slider, apply, the
// original view, the film strips, the first-use guide and the menu tabs. The tablet screen
// (iPadViewController) is this controller on a tablet profile, with its few differences.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Linux/PrismelPicture.h"
#include "Linux/PrismelView.h"
#include "PrismelFilter.h"
#include "app/AppDelegate.h"
#include "app/DeviceProfile.h"
#include "app/ProgressOverlay.h"
#include "app/Widgets.h"

namespace ardeno {

// A film strip cell: its number and the live thumbnail view the engine draws into.
struct FilterCell {
    Label filterNumberLabel;
    std::shared_ptr<prismel::PrismelView> thumbnailView;
    Colour selectedBackgroundColor;
};

struct CategoryCell {
    Label textLabel;
    Colour selectedBackgroundColor;
};

// What the screen asks its front end to do: present or dismiss a screen, open the picker.
enum class ScreenRequest { UseCamera, UseVideo, PresentSettings, PresentFilterList, DismissPresented, OpenSettingsPage };

class ViewController {
public:
    ViewController(AppDelegate& app, DeviceProfile device);
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // Screen start.
    virtual void viewDidLoad();
    virtual void viewWillAppear();
    virtual void viewDidAppear();
    void didBecomeActive();

    // The opened photo.
    void pickedPhoto();
    void updatePreview();
    void stabilizePrismel();
    void applyFilter();
    void applyFilterAction();
    void originalShow() { originalViewHidden_ = false; }
    void originalHide() { originalViewHidden_ = true; }

    // The strength slider's events, each running its bound handlers in order.
    void sliderTouchDown();
    void sliderValueChanged(double value);
    void sliderTouchUp();
    void filterPercentLabel();
    void filterMixSlider();
    void filterMixVC();
    void filterPercentLabelHide();
    void filterMixSliderTouchUp();

    // Guide, tabs, settings.
    void checkGuide();
    void openGuide();
    void closeGuide();
    void menuAction(Button& sender);
    void settingOpen();
    void settingClose() {}

    // Strips: the category strip and the film strip (rows are 0-based).
    int numberOfSectionsInTableView(const Strip&) const { return 1; }
    int numberOfRowsInSection(const Strip& strip, int section = 0) const;
    double heightForRowAtIndexPath(const Strip& strip, int row) const;
    void didSelectRowAtIndexPath(Strip& strip, int row);
    CategoryCell& categoryCellForRow(int row);
    FilterCell& filterCellForRow(int row);
    void reloadFilmStrip();
    void randomFilter();
    void markFavorite();
    void filterList();
    void dismissList();
    int getRandomNumberBetween(int low, int high) const;

    // The Mood effect.
    void checkMoodRadius(prismel::Size size);
    Image applyMoodEffect(const Image& image, float radius);
    // The working image through the Mood effect at full resolution, or scaled to a 2048-pixel
    // long side when "ResizeMoodMaxSize" is 0.
    Image fullResolutionMood();
    // leakImage at opacity 0.28 and 0.55 on transparent canvases of its size.
    Image blend28ratio() const;
    Image blend77ratio() const;
    // The image stretched upright into a canvas of exactly that size.
    static Image withImage(const Image& image, prismel::Size size);
    const Image& leakImage() const { return leakImage_; }

    // Widgets and state, for the front end and tests.
    Slider filterSlider;
    Label filterPercent;
    Button filterApplyButton, originalButton, buttonFavorite, buttonRandom, buttonGuide, buttonSetting, buttonRender,
        buttonCamera, buttonOpen, buttonFilter, buttonEdit;
    Panel viewForFilter, viewForEdit, viewForSetting, menuBottomView, containerView;
    Strip filterTableCategory, filterTableFilter;
    ProgressOverlay HUD;
    std::optional<Alert> presentedAlert;

    const std::shared_ptr<prismel::PrismelView>& previewView() const { return previewView_; }
    const std::shared_ptr<prismel::PrismelView>& originalView() const { return originalView_; }
    bool originalViewHidden() const { return originalViewHidden_; }

    const Image& frameImageResize() const { return frameImageResize_; }
    void setFrameImageResize(Image image) { frameImageResize_ = std::move(image); }
    const Image& frameImagePreview() const { return frameImagePreview_; }
    const Image& frameImageThumbnail() const { return frameImageThumbnail_; }
    prismel::Size sizeOriginal() const { return sizeOriginal_; }
    prismel::Size sizeCompressed() const { return sizeCompressed_; }
    int isRotate() const { return isRotate_; }
    const std::string& filterPreviewName() const { return filterPreviewName_; }
    const std::string& filterCategoryName() const { return filterCategoryName_; }
    bool isMood() const { return isMood_; }
    void setIsMood(bool v) { isMood_ = v; }
    bool isEditing() const { return isEditing_; }
    void setIsEditing(bool v) { isEditing_ = v; }
    float radiusPreview() const { return radiusPreview_; }
    float radiusOriginal() const { return radiusOriginal_; }
    int marginHeightForiPhoneX() const { return marginHeightForiPhoneX_; }
    const DeviceProfile& device() const { return device_; }
    AppDelegate& app() const { return app_; }

    // Requests a front end carries out (open the picker, present a screen, …), in order.
    void setRequestHandler(std::function<void(ScreenRequest)> handler) { requestHandler_ = std::move(handler); }

protected:
    // The rotation code of an orientation tag and whether sizes are stored swapped.
    static int rotationCodeForOrientation(ImageOrientation orientation, bool* swap);
    static prismel::PrismelInputRotation inputRotationForCode(int code);
    // A plain filter forced to size, fed by a picture of source, read back.
    static Image resizedImage(const Image& source, prismel::Size size);
    // Preview and thumbnail tiers of the working image (steps shared by pickedPhoto and apply).
    void buildTiers();
    // The film filter of a chain: a plain filter for no film, else the film lookup group.
    std::shared_ptr<prismel::PrismelOutput> makeFilmFilter();
    void request(ScreenRequest r) {
        if (requestHandler_) requestHandler_(r);
    }
    void renderFilmCell(FilterCell& cell, int row);
    void selectFilm(int row);
    void selectCategory(int row);
    void hideFilmControls();

    AppDelegate& app_;
    DeviceProfile device_;
    Image frameImageResize_, frameImagePreview_, frameImageThumbnail_, leakImage_;
    prismel::Size sizeOriginal_, sizeCompressed_;
    int isRotate_ = 2;
    std::string filterPreviewName_ = "LKUP.png";
    std::string filterCategoryName_ = "\u2014";
    bool isMood_ = false;
    float radiusPreview_ = 1.05f, radiusOriginal_ = 2.1f;
    bool isEditing_ = false;
    bool isLaunch_ = false;
    int marginHeightForiPhoneX_ = 0;
    std::shared_ptr<prismel::PrismelPicture> sourcePicture_;
    std::shared_ptr<prismel::PrismelOutput> filter_;
    std::shared_ptr<prismel::PrismelView> previewView_, originalView_;
    bool originalViewHidden_ = true;
    std::map<int, FilterCell> filterCells_;
    std::map<int, CategoryCell> categoryCells_;
    std::function<void(ScreenRequest)> requestHandler_;
};

// The tablet editor: the same screen on a tablet profile, started without the phone's
// first-appearance steps.
class iPadViewController : public ViewController {
public:
    iPadViewController(AppDelegate& app, DeviceProfile device) : ViewController(app, std::move(device)) {}
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override {}
};

}  // namespace ardeno
