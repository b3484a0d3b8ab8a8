// The device the program presents itself as: a phone (one of the screen heights the layout knows,
// at scale 1, 2 or 3) or a tablet (scale 1 or 2). The profile fixes the screen bounds and scale,
// the interface idiom, and the size rules of the editor's image tiers and strips, so the phone
// and tablet screens share one controller and differ only by the profile.
#pragma once

#include <string>
#include <string_view>

#include "PrismelTypes.h"
#include "platform/Expected.h"

namespace ardeno {

using prismel::Size;

enum class UserInterfaceIdiom { Phone, Pad };

class DeviceProfile {
public:
    // A phone whose longer screen side is longerSide points (736, 896, 812, 667, 568, 480 are
    // the models; any other height from 320 to 2048 is accepted and sized by the same rules).
    static Expected<DeviceProfile> phone(int longerSide, int scale);
    static Expected<DeviceProfile> tablet(int scale);
    // "phone" (= "phone-736@3"), "phone-812@3", "phone-667@2", "tablet" (= "tablet@2"), "tablet@1".
    static Expected<DeviceProfile> parse(std::string_view option);
    // The profile used when no option chooses one.
    static DeviceProfile defaultProfile();

    // The option text that parse() turns back into this profile.
    std::string name() const;

    UserInterfaceIdiom userInterfaceIdiom() const { return idiom_; }
    bool isTablet() const { return idiom_ == UserInterfaceIdiom::Pad; }
    // The main screen's bounds in points, portrait (shorter side first).
    Size screenBounds() const { return bounds_; }
    int screenScale() const { return scale_; }
    int longerScreenSide() const { return static_cast<int>(bounds_.height); }
    // The height of the panels that slide up over the menu: the edit tools and the render panel.
    double slidingPanelHeight() const { return isTablet() ? 203 : 158; }
    // The system version the program sees; always a current one.
    std::string systemVersion() const { return "17.0"; }

    // Editor tiers. The preview box in points (phones: by longer side; tablets: 768 square), the
    // factor that turns it into pixels, and the short side of the thumbnail tier in pixels.
    Size previewBox() const { return previewBox_; }
    int pixelFactor() const { return pixelFactor_; }
    Size previewBoxPixels() const {
        return {previewBox_.width * pixelFactor_, previewBox_.height * pixelFactor_};
    }
    int thumbnailShortSide() const { return thumbnailShortSide_; }

    // The preview tier's size for a working image of size original: the fit into the preview
    // box, with width and height exchanged when the image's stored pixels lie sideways.
    Size previewTierSize(Size original, bool sideways) const;
    // The thumbnail tier's size for a preview tier of size compressed: short side = thumbnail size.
    Size thumbnailTierSize(Size compressed) const;
    // A tier's size with each side from 1 pixel to maxSide (the texture limit), the
    // proportions kept as far as that allows: a very thin photo's thumbnail tier would otherwise
    // be a hundred times its short side long, and its preview tier less than a pixel wide.
    static Size boundedTierSize(Size size, double maxSide);

    // Layout differences.
    double categoryCellWidth() const { return 90; }
    double filmCellWidth() const { return isTablet() ? 100 : 55; }
    std::string filmCellInterfaceFile() const { return isTablet() ? "iPadFilterCell" : "FilterCell"; }
    std::string frameThumbnailPrefix() const { return isTablet() ? "FR180-" : "FR090-"; }
    // Phones boost the Mood thumbnails' saturation (1.3); tablets leave it out.
    bool moodThumbnailSaturation() const { return !isTablet(); }

    bool operator==(const DeviceProfile&) const = default;

private:
    DeviceProfile() = default;

    UserInterfaceIdiom idiom_ = UserInterfaceIdiom::Phone;
    Size bounds_;
    int scale_ = 1;
    Size previewBox_;
    int pixelFactor_ = 1;
    int thumbnailShortSide_ = 45;
};

}  // namespace ardeno
