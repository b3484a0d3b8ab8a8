// The half grid's rows brought to the photo's rows: each column of the grid, the photo's height.
attribute vec4 position;
attribute vec4 inputTextureCoordinate;
uniform highp float rowScale;
uniform highp float rowOffset;
uniform highp float rows;
#include "PrismelMoodCubicVaryings.glsl"
#include "PrismelMoodCubicPlacement.glsl"
void main()
{
    gl_Position = position;
    placeCubic(vec2(inputTextureCoordinate.x, inputTextureCoordinate.y * rowScale + rowOffset),
               vec2(0.0, 1.0 / rows), vec2(0.0, rows));
}
