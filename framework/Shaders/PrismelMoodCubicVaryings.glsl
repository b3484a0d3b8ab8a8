// What the vertex stage hands the cubic: the grid position along the axis (in grid pixels) and the
// texture coordinates of the four samples.
varying highp float cubicAt;
varying highp vec2 cubicFirst;
varying highp vec2 cubicSecond;
varying highp vec2 cubicThird;
varying highp vec2 cubicFourth;
