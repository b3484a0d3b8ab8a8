// The one place that turns the window's size into the editor's layout and device profile: a
// narrow window (a Linux phone) gets the phone screen with its menu tabs, a wide one the tablet
// screen. Moving to breakpoints later changes only this file.
#pragma once

#include "app/DeviceProfile.h"

namespace ardeno::gtk {

enum class LayoutKind { Narrow, Wide };

inline constexpr int kNarrowLayoutMaxWidth = 600;

LayoutKind layoutForSize(int width, int height);
// The device profile for a window of that size on a monitor of that scale. Tiers are made at
// least at scale 2, so the preview stays sharp on a large window.
DeviceProfile profileForWindow(int width, int height, int monitorScale);

}  // namespace ardeno::gtk
