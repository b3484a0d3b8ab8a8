// The vertex stage's part of the cubic: from the pixel's coordinate on the grid `at`, one grid
// pixel `step` along the axis and the grid's size in pixels `pixels` along it (other components
// 0), the cubic's varyings. The sample before the pixel is the texel of the coordinate half a grid
// pixel back.
void placeCubic(highp vec2 at, highp vec2 step, highp vec2 pixels)
{
    cubicAt = dot(at, pixels) - 0.5;
    cubicSecond = at - step * 0.5;
    cubicFirst = cubicSecond - step;
    cubicThird = cubicSecond + step;
    cubicFourth = cubicSecond + step * 2.0;
}
