// The editor switching between the phone and the tablet profile in place: a window crossing its
// breakpoint keeps its one controller, with the photo, the history and every choice on it; only
// what is sized by the profile is made again.
#include "app/ViewController.h"

namespace ardeno {

void ViewController::setDeviceProfile(DeviceProfile device) {
    assertMainThread("The device profile was switched");
    if (device == device_) return;
    const ScreenChange change{changes};
    // A frame still being drawn at the old sizes would land after the first one at the new sizes.
    preview_.settle();
    const bool toolOpen = editTools_.isOpen();
    const bool renderOpen = renderAndShare_.isOpen();
    device_ = std::move(device);

    // The tiers at the profile's sizes, from the working image as it is.
    if (!session_.empty() && !frameImagePreview().empty()) {
        preview_.remakeTiers(session_);
        app_.setThumbnailImage(frameImageThumbnail());
    }
    // The strips' cells at the profile's cell size, the selection as it was.
    filterCells_.clear();
    const auto category = filterTableCategory.selectedRow;
    const auto film = filterTableFilter.selectedRow;
    reloadFilmStrip();
    filterTableCategory.selectedRow = category;
    filterTableFilter.selectedRow = film;
    // The tool panel's frames and buttons follow the profile.
    editTools_.deviceChanged(toolOpen);
    renderAndShare_.deviceChanged(renderOpen);
}

}  // namespace ardeno
