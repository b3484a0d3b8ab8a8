/*
 * Maps the editor's current tool code to a tool kind and has the editor draw the matching preview,
 * or the film preview when no tool matches.
 */
#include "app/OpenToolPreview.h"

#include "app/EditTools.h"
#include "app/ViewController.h"

namespace ardeno {

void redrawOpenToolPreview(ViewController& editor) {
    const EditToolSpec* tool = editToolForCode(editor.editTool());
    if (!tool) return editor.updatePreview();
    switch (tool->kind) {
        case EditToolKind::Overlay:
            // With no overlay loaded leakPreview returns without drawing, so the film preview is
            // drawn instead.
            if (editor.leakImage().empty()) return editor.updatePreview();
            return editor.leakPreview();
        case EditToolKind::Grain:
        case EditToolKind::Slider:
            return editor.editSliderAction();
        case EditToolKind::RotateFlip:
        case EditToolKind::Crop:
            return editor.updatePreview();
    }
}

}  // namespace ardeno
