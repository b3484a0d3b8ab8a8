varying highp vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
uniform mediump float brightness;

void main()
{
    mediump vec4 textureColor = texture2D(inputImageTexture, textureCoordinate);
    gl_FragColor = vec4(textureColor.rgb + vec3(brightness), textureColor.w);
}
