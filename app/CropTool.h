// The crop tool: the box laid over the displayed photo, the square inside it that is the crop, its
// four corner handles, the pan gestures that move them, and the dimming mask as a path filled by
// the even-odd rule. The geometry is plain functions, tested without an editor; CropTool holds the
// models and runs the gestures on them. The edit tool panel opens and closes it and bakes its
// region (the crop itself is the edit session's).
//
// Main thread only. Observers of `changed` hear of every change of the box, the square, the
// handles and the mask, after the models are written.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "PrismelCropFilter.h"
#include "PrismelTypes.h"
#include "app/DeviceProfile.h"
#include "app/Widgets.h"

namespace ardeno {

// A corner handle of the crop square: 0 top-left, 1 bottom-left, 2 top-right, 3 bottom-right.
struct CropHandle : ViewModel {
    int tag = 0;
};

enum class GestureState { Began, Changed, Ended };

// One event of a pan gesture: where the touch is in the crop box, and how far it has moved since
// the gesture began. viewTag is the tag of the view the gesture is attached to.
struct PanGesture {
    GestureState state = GestureState::Changed;
    prismel::Point location;
    prismel::Point translation;
    int viewTag = 0;
};

// A path of rectangles filled in one colour by the even-odd rule: a rectangle inside another
// punches a hole, so only the area outside the crop square is dimmed.
struct CropMaskPath {
    std::vector<RectF> rects;
    Colour fill = Colour::black();
    bool evenOdd = true;
    // The mask drawn on a transparent canvas of that size.
    Bitmap render(int width, int height) const;
};

// The crop box's frame inside the preview area (310 points wide, boxHeight high) for a displayed
// photo of size photo: as large as fits, centred.
Rect cropBoxFrame(prismel::Size photo, double boxHeight);

// The square a corner drag starts from: height set to width, then brought inside the box of size
// box (a landscape photo's square by its width is taller than the box).
Rect squaredCropFrame(Rect frame, prismel::Size box);

// One event of a corner drag of the handle with that tag on the square: the dragged corner moves
// along the diagonal through the fixed opposite corner, no closer than a tenth of the box to it
// and not out of the box. Another tag leaves the square as it is.
Rect dragCropCorner(int handleTag, Rect square, prismel::Size box, prismel::Point location,
                    prismel::Point translation);

// The square moved by translation from where it started, stopped at the box's edges.
Rect moveCropFrame(Rect start, prismel::Size box, prismel::Point translation);

// The crop region in normalised units (origin top-left) of a square in a box, always within the
// unit square so that the crop filter accepts it.
prismel::Rect cropRegion(Rect square, prismel::Size box);

class CropTool {
public:
    // What the crop asks of the screen that holds it; all called on the main thread.
    struct Host {
        // The size of the photo as the preview shows it (the preview tier).
        std::function<prismel::Size()> photoSize;
        // The box came up (true) or went: the screen's compare button is away while it is up.
        std::function<void(bool shown)> boxShown;
        // After `changed`'s observers: the screen tells its own.
        std::function<void()> told;
    };
    CropTool(const DeviceProfile& device, Host host);
    CropTool(const CropTool&) = delete;
    CropTool& operator=(const CropTool&) = delete;

    // --- Models ---
    // The box over the photo (hidden except while the tool is open), the dimming layer of the
    // box's size, and the square, whose frame in the box's coordinates is the crop.
    Panel cropBottomView, cropBackground, cropGrid;
    std::array<CropHandle, 4> cropHandles;
    CropMaskPath mask;
    Observable changed;

    bool isOpen() const { return !cropBottomView.hidden; }
    // Lays the box out over the photo, the square the whole photo, and shows it.
    void openCropTool();
    // Hides the box (the tool was confirmed or cancelled).
    void close();
    // The dimming mask and the handles follow the square.
    void updateCropGrid();
    // A corner handle's drag (the handle is the gesture's viewTag) and the square's move.
    void panCircleView(const PanGesture& gesture);
    void panGridView(const PanGesture& gesture);
    // The square in unit coordinates of the box, for the bake.
    prismel::Rect region() const;

private:
    // Tells the observers when an operation ends.
    struct Change {
        CropTool& crop;
        ~Change() {
            crop.changed.notifyObservers();
            if (crop.host_.told) crop.host_.told();
        }
    };

    const DeviceProfile& device_;
    Host host_;
    // The move gesture's start: whether it began inside the box, and the square then.
    bool gridPanInside_ = false;
    Rect gridPanStart_;
};

}  // namespace ardeno
