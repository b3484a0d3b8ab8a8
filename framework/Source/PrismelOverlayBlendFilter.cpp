#include "PrismelOverlayBlendFilter.h"

#include <string>

namespace prismel {

namespace {
const char* const kOverlayChannelFunction =
    "mediump float overlayChannel(mediump float base, mediump float baseAlpha, mediump float overlay, "
    "mediump float overlayAlpha) { "
    "if (2.0 * base < baseAlpha) { "
    "return 2.0 * overlay * base + overlay * (1.0 - baseAlpha) + base * (1.0 - overlayAlpha); } "
    "return overlayAlpha * baseAlpha - 2.0 * (baseAlpha - base) * (overlayAlpha - overlay) "
    "+ overlay * (1.0 - baseAlpha) + base * (1.0 - overlayAlpha); } ";

const std::string kOverlayBlendFragmentShaderString =
    std::string(
        "varying highp vec2 textureCoordinate; varying highp vec2 textureCoordinate2; "
        "uniform sampler2D inputImageTexture; uniform sampler2D inputImageTexture2; ") +
    kOverlayChannelFunction +
    "void main() { mediump vec4 base = texture2D(inputImageTexture, textureCoordinate); "
    "mediump vec4 overlay = texture2D(inputImageTexture2, textureCoordinate2); "
    "gl_FragColor = vec4(overlayChannel(base.r, base.a, overlay.r, overlay.a), "
    "overlayChannel(base.g, base.a, overlay.g, overlay.a), "
    "overlayChannel(base.b, base.a, overlay.b, overlay.a), 1.0); }";
}  // namespace

const char* PrismelOverlayBlendFilter::channelShaderFunction() { return kOverlayChannelFunction; }

PrismelOverlayBlendFilter::PrismelOverlayBlendFilter()
    : PrismelTwoInputFilter(kOverlayBlendFragmentShaderString) {}

}  // namespace prismel
