#include "PrismelOverlayBlendFilter.h"

#include <string>

namespace prismel {

namespace {
// Per channel: 2 o b + o (1 - ba) + b (1 - oa) where 2 b < ba, else
// oa ba - 2 (ba - b)(oa - o) + o (1 - ba) + b (1 - oa). Written on the three channels at once with a
// choice per channel rather than as a function with a branch called per channel: the same
// operations in the same order, so the same result to the bit, in less time on llvmpipe.
const char* const kOverlayColourFunction =
    "mediump vec3 overlayColour(mediump vec4 base, mediump vec4 overlay) { "
    "mediump vec3 low = 2.0 * overlay.rgb * base.rgb + overlay.rgb * (1.0 - base.a) + base.rgb * (1.0 - "
    "overlay.a); "
    "mediump vec3 high = overlay.a * base.a - 2.0 * (base.a - base.rgb) * (overlay.a - overlay.rgb) "
    "+ overlay.rgb * (1.0 - base.a) + base.rgb * (1.0 - overlay.a); "
    "return vec3(2.0 * base.r < base.a ? low.r : high.r, 2.0 * base.g < base.a ? low.g : high.g, "
    "2.0 * base.b < base.a ? low.b : high.b); } ";

// An opaque overlay colour o at an opacity k over an opaque base b: the two cases fold into one,
// the base moved by k (2 o - 1) times its distance to the nearer of black and white,
// b + k (2 o - 1) min(b, 1 - b). The min is written with abs(), a mask on llvmpipe, where min() and
// clamp() pay for their NaN rules. A base beyond black or white stays beyond it, so a base that
// overshoots needs no clamp before the blend, only the write's.
const char* const kOverOpaqueColourFunction =
    "mediump vec3 overlayOverOpaque(mediump vec3 base, mediump vec3 overlay, mediump float opacity) { "
    "return base + (overlay * (2.0 * opacity) - opacity) * (0.5 - abs(base - 0.5)); } ";

const std::string kOverlayBlendFragmentShaderString =
    std::string(
        "varying highp vec2 textureCoordinate; varying highp vec2 textureCoordinate2; "
        "uniform sampler2D inputImageTexture; uniform sampler2D inputImageTexture2; ") +
    kOverlayColourFunction +
    "void main() { gl_FragColor = vec4(overlayColour(texture2D(inputImageTexture, textureCoordinate), "
    "texture2D(inputImageTexture2, textureCoordinate2)), 1.0); }";
}  // namespace

const char* PrismelOverlayBlendFilter::colourShaderFunction() { return kOverlayColourFunction; }

const char* PrismelOverlayBlendFilter::overOpaqueColourShaderFunction() { return kOverOpaqueColourFunction; }

PrismelOverlayBlendFilter::PrismelOverlayBlendFilter()
    : PrismelTwoInputFilter(kOverlayBlendFragmentShaderString) {}

}  // namespace prismel
