// R2 = overlay(R1, wide glow) with R1 = overlay(B, soft glow), B across the columns from its rows
// at full height (first input), the soft glow from the half grid (second) and the wide glow from
// the quarter grid (third). Both overlays are over an opaque base. The cubic may overshoot black or
// white a little; the overlays keep such a value beyond it, so the write's clamp gives what
// clamping B first would.
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;
uniform sampler2D inputImageTexture3;
uniform mediump float softOpacity;
uniform mediump float wideOpacity;
varying highp vec2 soft;
varying highp vec2 wide;
#include "PrismelMoodCubicVaryings.glsl"
#include "PrismelMoodCubic.glsl"
#include "PrismelOverlayOverOpaque.glsl"
void main()
{
    mediump vec3 b = cubic(inputImageTexture, cubicAt, cubicFirst, cubicSecond, cubicThird, cubicFourth).rgb;
    mediump vec3 r1 = overlayOverOpaque(b, texture2D(inputImageTexture2, soft).rgb, softOpacity);
    mediump vec3 r2 = overlayOverOpaque(r1, texture2D(inputImageTexture3, wide).rgb, wideOpacity);
    gl_FragColor = vec4(r2, 1.0);
}
