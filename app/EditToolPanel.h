// The editor's edit tools: the row of tool buttons, the tool's panel that slides up over the bottom
// menu (name, value label, slider, cancel and confirm), the Rotate & Flip buttons, and the overlay
// list with its turn buttons. Opening a tool sets the panel up from the tool's declaration
// (EditTools.h); moving the slider rewrites the value label, releasing it draws the preview through
// the tool and the film; confirm bakes the tool into the working image, cancel drops it. The crop
// (code 25) is the CropTool given at construction: the panel opens it, closes it and bakes its
// region.
//
// Threads: everything here runs on the main thread. A bake takes a ToolBake read from the models
// here; the screen runs bakeOpenTool on a copy of its session on the progress overlay's worker and
// calls finishBake on the main thread once it has taken the result over. Workers never touch these
// models. Observers of `changed` hear of every change of the panel, its controls and the overlay.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/CropTool.h"
#include "app/DeviceProfile.h"
#include "app/EditSession.h"
#include "app/EditTools.h"
#include "app/FilmCatalogue.h"
#include "app/Widgets.h"

namespace ardeno {

class EditToolPanel {
public:
    // The open tool as a bake takes it: read on the main thread, used by the worker.
    struct ToolBake {
        int code = 0;
        double value = 0;
        Image overlay;
        int row = 0;
        std::optional<prismel::Rect> cropRegion;
    };
    // A grain bake's texture, stretched to this size when first read as the overlay.
    using GrainTexture = std::optional<std::pair<Image, prismel::Size>>;

    // What the panel asks of the screen that holds it; all called on the main thread.
    struct Host {
        // The preview tier the previews start from (empty while no photo is open).
        std::function<const Image&()> previewTier;
        // Whether previews are drawn at all (not in batch use).
        std::function<bool()> drawsPreviews;
        // An image drawn through exposure −0.1 and the film into the preview; through the film
        // lookup filter even for no film when alwaysFilm.
        std::function<void(const Image& image, bool alwaysFilm)> showThroughFilm;
        // The engine's film chain made ready again after a blend preview (stabilizePrismel).
        std::function<void()> stabilize;
        // The preview as the film choice alone draws it.
        std::function<void()> updatePreview;
        // Whether a photo is open to bake into.
        std::function<bool()> hasPhoto;
        // Bakes the open tool into the working image, on the progress overlay's worker when
        // onWorker, else at once; then calls finishBake.
        std::function<void(ToolBake bake, bool onWorker)> bake;
        // A quarter turn or mirror of the working image, at once.
        std::function<void(EditStep::Turn turn)> turn;
        std::function<void(Alert)> presentAlert;
        std::function<void(Notice::Kind, std::string)> notify;
        // After `changed`'s observers: the screen tells its own.
        std::function<void()> told;
    };
    EditToolPanel(const DeviceProfile& device, CropTool& crop, Host host);
    EditToolPanel(const EditToolPanel&) = delete;
    EditToolPanel& operator=(const EditToolPanel&) = delete;

    // --- Models ---
    Button editButtonExposure, editButtonBrightness, editButtonContrast, editButtonSaturation,
        editButtonVignette, editButtonGrain, editButtonRotateFlip, editButtonCrop, editButtonSharpen,
        editButtonTemperature, editButtonHighlights, editButtonShadows, editButtonLeak, editButtonLeak2,
        editButtonDustScratch;
    // The tool's panel and the bottom menu it slides over.
    SlidingPanel editView;
    Panel menuView;
    Slider editSlider;
    Label editLabelName, editLabelPercent;
    Button editConfirm, editCancel, rotate90, rotateFlipH, rotateFlipV;
    // The overlay list; its tag is the open overlay tool's code.
    TaggedStrip leakTable;
    Button leakRotate90, leakFlipH, leakFlipV;
    Observable changed;

    // The code of the tool opened last (kept after the panel closes), and the overlay row chosen.
    int editTool() const { return editTool_; }
    int leakNumber() const { return leakNumber_; }
    // Whether the tool's panel is up.
    bool isOpen() const { return editView.frame.y <= device_.screenBounds().height; }

    // --- Operations a person triggers ---
    // A tool button opens its tool (the light leaks first ask for a set on a choice sheet).
    void editOpen(Button& sender);
    // The light-leak sheet's button with that index (0 and 1 the sets; any other is "Cancel").
    void actionSheet(const Alert& sheet, int buttonIndex);
    // The slider: every value change rewrites the value label; release draws the preview.
    void editSliderValueChanged(double value);
    void editSliderVC();
    void editSliderAction();
    // Confirm bakes the tool under the progress overlay (editSaveAction: at once); cancel drops it.
    void editSave();
    void editSaveAction();
    void editClose();
    // Rotate & Flip: the working image turned a quarter clockwise or mirrored, at once.
    void rotate90Action();
    void rotateFlipHAction();
    void rotateFlipVAction();
    // The overlay list: its rows, a row's thumbnail, choosing a row.
    int leakRowCount() const;
    ResourceName leakCellForRow(int row) const;
    void leakTableDidSelectRow(int row);
    // The overlay turned a quarter or mirrored, and drawn again.
    void leakRotateAction();
    void leakFlipHAction();
    void leakFlipVAction();

    // --- Previews ---
    // The preview tier blended with the overlay, then the film, into the preview.
    void leakPreview();
    // The preview through the film alone (always the film lookup filter).
    void resetEditValue();
    // The open tool's preview drawn again (the view was resized): an overlay, the grain or a
    // slider tool's filter; the film preview for Rotate & Flip, Crop and no tool.
    void redrawPreview();

    // --- The overlay ---
    // The overlay; after a grain bake, the grain texture stretched to the working image, made the
    // first time it is asked for (the editor itself never draws it again).
    const Image& leakImage() const;
    void setLeakImage(Image image);
    // The overlay at the slider's opacity (v / 10) on a transparent canvas of its size.
    Image leakImageByApplyingAlpha() const;

    // --- The bake ---
    ToolBake openToolBake() const;
    // The bake's image work on a session (any thread; touches no model).
    static Expected<void> bakeOpenTool(EditSession& session, const ToolBake& bake, GrainTexture& grain);
    // The bake's result is the screen's: the panel closes (main thread).
    void finishBake(GrainTexture grain);

    // The screen's device profile changed in place: the panel's frames follow, open or closed as
    // it was (wasOpen, measured on the old profile).
    void deviceChanged(bool wasOpen);

private:
    struct Change {
        EditToolPanel& panel;
        ~Change() {
            panel.changed.notifyObservers();
            if (panel.host_.told) panel.host_.told();
        }
    };
    // The overlay the blends take: the texture itself at 10, its opacity copy below.
    Image overlayAtSliderOpacity() const;
    void showToolPreview(const Image& image, bool alwaysFilm = false);
    void grainPreview();
    bool loadLeakImage(const ResourceName& name);
    void showOverlayTool(int code, const std::string& name, const ResourceName& texture);
    void slideEditView(bool open, double seconds);
    void turnOverlay(Bitmap (*transform)(const Bitmap&));
    void turnWorkingImage(EditStep::Turn turn);
    double panelHeight() const;

    const DeviceProfile& device_;
    CropTool& crop_;
    Host host_;
    int editTool_ = 0;
    int leakNumber_ = 0;
    // The overlay, and the size it is still to be stretched to when first read (zero: as it is).
    mutable Image leakImage_;
    mutable prismel::Size leakImageStretch_;
};

}  // namespace ardeno
