// The crop tool's models and geometry: the box laid over the displayed photo, the square inside it
// that is the crop, its four corner handles, the pan gestures that move them, and the dimming mask
// as a path filled by the even-odd rule. The geometry is plain functions so it is tested without
// an editor.
#pragma once

#include <array>
#include <vector>

#include "PrismelCropFilter.h"
#include "PrismelTypes.h"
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

}  // namespace ardeno
