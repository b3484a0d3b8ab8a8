// One pass of the Gaussian blur: the weighted sum of its samples, which the build of the blur
// fills in from the radius.
uniform sampler2D inputImageTexture;
uniform highp float texelWidthOffset;
uniform highp float texelHeightOffset;

varying highp vec2 blurCoordinates[@COORDINATES@];

void main()
{
    lowp vec4 sum = vec4(0.0);
@TAPS@        gl_FragColor = sum;
     }
