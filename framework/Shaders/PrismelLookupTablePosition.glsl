    // The tile of the input's blue level, and within it the point of its red and green: from the
    // centre of the tile's first texel to the centre of its last.
    highp float blueLevel = floor(textureColor.b * 255.0 + 0.5);
    highp vec2 quad;
    quad.y = floor(blueLevel / 16.0);
    quad.x = blueLevel - (quad.y * 16.0);
    highp vec2 texPos = quad * 0.0625 + 1.0 / 512.0 + (0.0625 - 2.0 / 512.0) * textureColor.rg;
