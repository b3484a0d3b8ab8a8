/*
 * Supplies the screen blend's fragment shader; the two-input base does the rest.
 */
#include "PrismelScreenBlendFilter.h"

#include "PrismelShaderSource.h"

namespace prismel {

PrismelScreenBlendFilter::PrismelScreenBlendFilter()
    : PrismelTwoInputFilter(shaderSource("PrismelScreenBlendFilter.frag")) {}

}  // namespace prismel
