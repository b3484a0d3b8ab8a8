// One pass of the Mood's blurs along texelWidthOffset/texelHeightOffset: the positions of the
// first samples, as varyings. Their number and offsets follow from the kernel and are filled in
// by the code that fits it.
attribute vec4 position;
attribute vec4 inputTextureCoordinate;
uniform highp float texelWidthOffset;
uniform highp float texelHeightOffset;
varying highp vec2 blurCoordinates[@COORDINATES@];
void main()
{
    gl_Position = position;
    highp vec2 step = vec2(texelWidthOffset, texelHeightOffset);
    blurCoordinates[0] = inputTextureCoordinate.xy;
@OFFSETS@}
