uniform sampler2D inputImageTexture;
#include "PrismelMoodCubicVaryings.glsl"
#include "PrismelMoodCubic.glsl"
void main()
{
    gl_FragColor = cubic(inputImageTexture, cubicAt, cubicFirst, cubicSecond, cubicThird, cubicFourth);
}
