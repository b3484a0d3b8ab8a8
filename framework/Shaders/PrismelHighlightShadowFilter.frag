// The colour is scaled by new luminance / old luminance; a black pixel has no colour to scale and
// stays black rather than dividing by zero.
uniform sampler2D inputImageTexture;
varying highp vec2 textureCoordinate;
uniform mediump float shadows;
uniform mediump float highlights;
const mediump vec3 luminanceWeighting = vec3(0.3, 0.3, 0.3);

void main()
{
    mediump vec4 source = texture2D(inputImageTexture, textureCoordinate);
    mediump float luminance = dot(source.rgb, luminanceWeighting);
    mediump float shadow = clamp(pow(luminance, 1.0 / (shadows + 1.0))
        - 0.76 * pow(luminance, 2.0 / (shadows + 1.0)) - luminance, 0.0, 1.0);
    mediump float highlight = clamp(1.0 - (pow(1.0 - luminance, 1.0 / (2.0 - highlights))
        - 0.8 * pow(1.0 - luminance, 2.0 / (2.0 - highlights))) - luminance, -1.0, 0.0);
    mediump vec3 result = luminance > 0.0 ? (luminance + shadow + highlight) * source.rgb / luminance
                                          : vec3(0.0);
    gl_FragColor = vec4(result, source.a);
}
