// overlayOverOpaque(base, overlay, opacity): an opaque overlay colour o at an opacity k over an
// opaque base b. The two cases of the overlay fold into one, the base moved by k (2 o - 1) times
// its distance to the nearer of black and white, b + k (2 o - 1) min(b, 1 - b). The min is written
// with abs(), a mask on llvmpipe, where min() and clamp() pay for their NaN rules. A base beyond
// black or white stays beyond it, so a base that overshoots needs no clamp before the blend, only
// the write's.
mediump vec3 overlayOverOpaque(mediump vec3 base, mediump vec3 overlay, mediump float opacity)
{
    return base + (overlay * (2.0 * opacity) - opacity) * (0.5 - abs(base - 0.5));
}
