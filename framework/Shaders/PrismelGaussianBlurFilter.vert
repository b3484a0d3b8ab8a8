// One pass of the Gaussian blur: the first samples' positions, one varying each; the build of the
// blur fills in their number and offsets, which follow from the radius.
attribute vec4 position;
attribute vec4 inputTextureCoordinate;

uniform float texelWidthOffset;
uniform float texelHeightOffset;

varying vec2 blurCoordinates[@COORDINATES@];

void main()
{
    gl_Position = position;

    vec2 singleStepOffset = vec2(texelWidthOffset, texelHeightOffset);
    blurCoordinates[0] = inputTextureCoordinate.xy;
@OFFSETS@}
