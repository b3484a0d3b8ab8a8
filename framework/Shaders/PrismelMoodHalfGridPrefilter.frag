// The photo onto the half grid: each sample, centred where four pixels meet, is the binomial
// 1-3-3-1 filter across those pixels and the ones beyond, read as four bilinear samples.
#include "PrismelMoodOnGrid.glsl"
void main()
{
    highp vec2 centre = textureCoordinate * coordinateScale + coordinateOffset;
    highp vec2 d = texelStep * 0.75;
    gl_FragColor = (texture2D(inputImageTexture, centre - d) +
                    texture2D(inputImageTexture, centre + d) +
                    texture2D(inputImageTexture, centre + vec2(d.x, -d.y)) +
                    texture2D(inputImageTexture, centre + vec2(-d.x, d.y))) * 0.25;
}
