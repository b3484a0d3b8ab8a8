// The overlay at an opacity, as a premultiplied copy of it at that opacity would carry it.
varying highp vec2 baseCoordinate;
varying highp vec2 overlayCoordinate;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;
uniform mediump float overlayOpacity;
#include "PrismelOverlayColour.glsl"

void main()
{
    mediump vec4 base = texture2D(inputImageTexture, baseCoordinate);
    mediump vec4 overlay = texture2D(inputImageTexture2, overlayCoordinate) * overlayOpacity;
    gl_FragColor = vec4(overlayColour(base, overlay), 1.0);
}
