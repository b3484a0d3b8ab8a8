#include "gtk/Layout.h"

#include <algorithm>

namespace ardeno::gtk {

LayoutKind layoutForSize(int width, int) {
    return width > 0 && width <= kNarrowLayoutMaxWidth ? LayoutKind::Narrow : LayoutKind::Wide;
}

DeviceProfile profileForWindow(int width, int height, int monitorScale) {
    if (layoutForSize(width, height) == LayoutKind::Wide) return DeviceProfile::tablet(2).value();
    const int scale = std::clamp(monitorScale, 2, 3);
    // The phone's longer side is the window's height, within the heights the phone rules size.
    const int longerSide = std::clamp(height, 480, 2048);
    auto phone = DeviceProfile::phone(longerSide, scale);
    return phone ? *phone : DeviceProfile::phone(736, scale).value();
}

}  // namespace ardeno::gtk
