// R2 at full size: the positions of the soft glow on the half grid, of the wide glow on the
// quarter grid, and of B's samples across the columns for the cubic.
attribute vec4 position;
attribute vec4 inputTextureCoordinate;
attribute vec4 inputTextureCoordinate2;
uniform highp vec2 halfScale;
uniform highp vec2 halfOffset;
uniform highp vec2 quarterScale;
uniform highp vec2 quarterOffset;
uniform highp float columns;
varying highp vec2 soft;
varying highp vec2 wide;
#include "PrismelMoodCubicVaryings.glsl"
#include "PrismelMoodCubicPlacement.glsl"
void main()
{
    gl_Position = position;
    soft = inputTextureCoordinate.xy * halfScale + halfOffset;
    wide = inputTextureCoordinate.xy * quarterScale + quarterOffset;
    placeCubic(vec2(soft.x, inputTextureCoordinate.y), vec2(1.0 / columns, 0.0), vec2(columns, 0.0));
}
