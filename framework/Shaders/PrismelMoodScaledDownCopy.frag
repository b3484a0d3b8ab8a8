// The photo scaled down onto a grid: each pixel the mean of its block, read as bilinear samples
// that each average a 2 x 2 block. Their number follows from the grid's scale and is filled in.
#include "PrismelMoodOnGrid.glsl"
void main()
{
    highp vec2 centre = textureCoordinate * coordinateScale + coordinateOffset;
    mediump vec4 sum = vec4(0.0);
@SAMPLES@    gl_FragColor = sum * @MEAN@;
}
