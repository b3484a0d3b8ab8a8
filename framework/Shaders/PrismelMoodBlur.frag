// One pass of the Mood's blurs: the centre sample and each pair of samples at its weight, filled in
// by the code that fits the kernel; samples beyond the varyings are offset here.
uniform sampler2D inputImageTexture;
uniform highp float texelWidthOffset;
uniform highp float texelHeightOffset;
varying highp vec2 blurCoordinates[@COORDINATES@];
void main()
{
    highp vec2 step = vec2(texelWidthOffset, texelHeightOffset);
    mediump vec4 sum = texture2D(inputImageTexture, blurCoordinates[0]) * @CENTRE_WEIGHT@;
@TAPS@    gl_FragColor = sum;
}
