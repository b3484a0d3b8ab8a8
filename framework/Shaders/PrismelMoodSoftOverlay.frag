// R1 = overlay(B, soft glow) onto the quarter grid, each pixel the mean of R1 at the half grid's
// samples in its block, which the grids' scales give and are filled in. Positions past the photo's
// edge take its edge pixels. First input B, second the soft glow, both on the half grid.
#include "PrismelMoodOnGrid.glsl"
uniform sampler2D inputImageTexture2;
uniform highp vec2 halfScale;
uniform highp vec2 halfOffset;
uniform mediump float softOpacity;
#include "PrismelOverlayOverOpaque.glsl"
mediump vec3 softOverlay(highp vec2 photo)
{
    highp vec2 at = clamp(photo, texelStep * 0.5, 1.0 - texelStep * 0.5) * halfScale + halfOffset;
    return overlayOverOpaque(texture2D(inputImageTexture, at).rgb, texture2D(inputImageTexture2, at).rgb, softOpacity);
}
void main()
{
    highp vec2 centre = textureCoordinate * coordinateScale + coordinateOffset;
    mediump vec3 sum = vec3(0.0);
@SAMPLES@    gl_FragColor = vec4(sum * @MEAN@, 1.0);
}
