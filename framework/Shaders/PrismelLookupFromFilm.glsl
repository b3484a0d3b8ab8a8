    lowp vec4 newColor = texture2D(inputImageTexture2, texPos);
    gl_FragColor = vec4(newColor.rgb, textureColor.w);
