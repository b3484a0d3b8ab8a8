// Catmull-Rom interpolation of the half grid's samples along one axis, from the grid position
// `at` (in grid pixels) and the texture coordinates of the four samples around it.
mediump vec4 cubic(sampler2D grid, highp float at, highp vec2 first, highp vec2 second,
                   highp vec2 third, highp vec2 fourth)
{
    highp float t = fract(at);
    highp float t2 = t * t;
    highp float t3 = t2 * t;
    return (texture2D(grid, first) * (-t3 + 2.0 * t2 - t) + texture2D(grid, second) * (3.0 * t3 - 5.0 * t2 + 2.0) +
            texture2D(grid, third) * (-3.0 * t3 + 4.0 * t2 + t) + texture2D(grid, fourth) * (t3 - t2)) * 0.5;
}
