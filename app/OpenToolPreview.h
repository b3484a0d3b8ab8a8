// The preview of the edit tool open now, drawn again (the view was resized): the tool's effect at
// its slider's value, not the film alone.
#pragma once

namespace ardeno {

class ViewController;

// Draws the open tool's preview: an overlay over the photo, the grain, a slider tool's filter; the
// film preview for tools whose preview is the photo itself (Rotate & Flip, Crop).
void redrawOpenToolPreview(ViewController& editor);

}  // namespace ardeno
