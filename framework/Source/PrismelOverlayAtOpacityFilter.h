// overlay(base, overlay at an opacity): input 1 overlaid on input 0 with the opacity applied in
// the blend, as a premultiplied copy of the overlay at that opacity would carry it, without making
// the copy. Each input is read at texture coordinates scale × c + offset (setBaseCoordinates,
// setOverlayCoordinates; 1 and 0 unless set), for inputs on other grids than the output's. The result is
// opaque.
#pragma once

#include "PrismelTwoInputFilter.h"

namespace prismel {

class PrismelOverlayAtOpacityFilter : public PrismelTwoInputFilter {
public:
    explicit PrismelOverlayAtOpacityFilter(double opacity);

    // The uniforms "baseScale", "baseOffset", "overlayScale" and "overlayOffset".
    void setBaseCoordinates(Size scale, Size offset);
    void setOverlayCoordinates(Size scale, Size offset);
};

}  // namespace prismel
