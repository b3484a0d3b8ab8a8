/*
 * Turns a device choice, given as numbers or as option text, into a fixed set of screen and image
 * sizes. parse() splits the text, fills in defaults and hands over to phone() or tablet(), which
 * check the ranges and set the fields; name() writes the text back. The preview and thumbnail
 * calculations then work from the box, pixel factor and short side set there. Bad input comes back
 * as an error, which parse() wraps with the option and the accepted forms.
 */
#include "app/DeviceProfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ardeno {

namespace {

// The shorter side of the phone models the layout was drawn for.
double phoneShorterSide(int longerSide) {
    switch (longerSide) {
        case 736:
        case 896:
            return 414;
        case 812:
        case 667:
            return 375;
        case 568:
        case 480:
            return 320;
        default:
            // Other heights are taken as 16:9 and rounded to whole points: 800 gives 450.
            return std::round(longerSide * 9.0 / 16.0);
    }
}

bool parseInt(std::string_view text, int& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is not part of the number, so the end check is
    // what refuses "736x". A minus sign is accepted here and left to the range checks.
    return error == std::errc() && end == text.data() + text.size();
}

Error optionError(std::string_view option, const std::string& why) {
    return makeError(
        "device profile \"" + std::string(option) + "\": " + why +
        " (expected phone[-<screen height>][@<scale>] or tablet[@<scale>], e.g. phone-736@3, tablet@2)");
}

}  // namespace

Expected<DeviceProfile> DeviceProfile::phone(int longerSide, int scale) {
    if (longerSide < 320 || longerSide > 2048)
        return makeError("phone screen height " + std::to_string(longerSide) +
                         " is outside 320 to 2048 points");
    if (scale < 1 || scale > 3)
        return makeError("phone screen scale " + std::to_string(scale) + " is not 1, 2 or 3");
    DeviceProfile p;
    p.idiom_ = UserInterfaceIdiom::Phone;
    p.bounds_ = {phoneShorterSide(longerSide), static_cast<double>(longerSide)};
    p.scale_ = scale;
    // The three large models always render the preview at three pixels a point; the others
    // follow the screen scale, capped at 2.
    if (longerSide == 736 || longerSide == 896 || longerSide == 812) {
        p.previewBox_ = longerSide == 812 ? Size{365, 499} : Size{404, 568};
        p.pixelFactor_ = 3;
        p.thumbnailShortSide_ = 135;
    } else {
        // 667 has to be tested first, since it would also pass the 568 test and get the smaller
        // box.
        if (longerSide == 667)
            p.previewBox_ = {365, 499};
        else if (longerSide >= 568)
            p.previewBox_ = {310, 400};
        else
            p.previewBox_ = {310, 312};
        p.pixelFactor_ = scale >= 2 ? 2 : 1;
        p.thumbnailShortSide_ = scale >= 2 ? 90 : 45;
    }
    return p;
}

Expected<DeviceProfile> DeviceProfile::tablet(int scale) {
    if (scale < 1 || scale > 2)
        return makeError("tablet screen scale " + std::to_string(scale) + " is not 1 or 2");
    DeviceProfile p;
    p.idiom_ = UserInterfaceIdiom::Pad;
    p.bounds_ = {768, 1024};
    p.scale_ = scale;
    p.previewBox_ = {768, 768};
    p.pixelFactor_ = scale >= 2 ? 2 : 1;
    p.thumbnailShortSide_ = scale >= 2 ? 180 : 90;
    return p;
}

// value() relies on 736 and 3 lying inside the ranges phone() accepts.
DeviceProfile DeviceProfile::defaultProfile() { return phone(736, 3).value(); }

Expected<DeviceProfile> DeviceProfile::parse(std::string_view option) {
    std::string_view rest = option;
    int scale = 0;
    bool scaleGiven = false;
    if (const auto at = rest.find('@'); at != std::string_view::npos) {
        if (!parseInt(rest.substr(at + 1), scale)) return optionError(option, "the scale is not a number");
        scaleGiven = true;
        rest = rest.substr(0, at);
    }
    if (rest == "tablet") {
        // The flag, not a scale of 0, marks a missing scale, so "tablet@0" reaches the range check
        // and is refused.
        auto profile = tablet(scaleGiven ? scale : 2);
        if (!profile) return optionError(option, profile.error());
        return profile;
    }
    if (rest.substr(0, 5) != "phone") return optionError(option, "unknown device kind");
    rest.remove_prefix(5);
    int longerSide = 736;
    if (!rest.empty()) {
        if (rest.front() != '-' || !parseInt(rest.substr(1), longerSide))
            return optionError(option, "the screen height is not a number");
    }
    if (!scaleGiven) scale = (longerSide == 736 || longerSide == 812 || longerSide == 896) ? 3 : 2;
    auto profile = phone(longerSide, scale);
    if (!profile) return optionError(option, profile.error());
    return profile;
}

std::string DeviceProfile::name() const {
    // The scale is written out even when it is the default, so parse() does not have to choose
    // one.
    if (isTablet()) return "tablet@" + std::to_string(scale_);
    return "phone-" + std::to_string(longerScreenSide()) + "@" + std::to_string(scale_);
}

Size DeviceProfile::previewTierSize(Size original, bool sideways) const {
    const double w = original.width, h = original.height;
    if (!(w > 0) || !(h > 0)) return {};
    const double f = pixelFactor_;
    const double X = f * previewBox_.width, Y = f * previewBox_.height;
    Size fit;
    if (w > h) {
        // No height check is needed, as each preview box is at least as high as it is wide. For
        // phone-736@3 a 3000 x 2000 image gives 1212 x 808.
        fit = {X, X * h / w};
    } else if (w < h) {
        // Fill the box's height unless that makes the image wider than the box.
        const double candidate = Y * w / h;
        // For phone-736@3 a 3000 x 4000 image would be 1278 pixels wide at full height, or 426
        // points against the box's 404, so it becomes 1212 x 1616.
        fit = candidate / f > previewBox_.width ? Size{X, X * h / w} : Size{candidate, Y};
    } else {
        fit = {X, X};
    }
    return sideways ? Size{fit.height, fit.width} : fit;
}

Size DeviceProfile::thumbnailTierSize(Size compressed) const {
    const double a = compressed.width, b = compressed.height;
    if (!(a > 0) || !(b > 0)) return {};
    const double t = thumbnailShortSide_;
    // The long side has no upper limit here; boundedTierSize() is what caps it.
    if (a > b) return {a * t / b, t};
    if (a < b) return {t, b * t / a};
    return {t, t};
}

Size DeviceProfile::boundedTierSize(Size size, double maxSide) {
    double w = size.width, h = size.height;
    // maxSide must be at least 1 because std::clamp below needs its lower bound not to exceed the
    // upper.
    if (!(w > 0) || !(h > 0) || !(maxSide >= 1)) return {};
    if (const double longer = std::max(w, h); longer > maxSide) {
        w *= maxSide / longer;
        h *= maxSide / longer;
    }
    // Raising a side to 1 gives up the proportions: 1 x 10000 with maxSide 4096 scales to about
    // 0.41 x 4096 and ends as 1 x 4096.
    return {std::clamp(w, 1.0, maxSide), std::clamp(h, 1.0, maxSide)};
}

}  // namespace ardeno
