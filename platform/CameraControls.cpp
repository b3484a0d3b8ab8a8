/*
 * Drives a camera's flash, torch, focus and exposure through V4L2 ioctls, with a second
 * implementation for cameras that have no controls. The factory checks and opens the device node,
 * and the controls object owns the descriptor from then on. Its constructor asks the driver once
 * which controls exist, and the later questions and setters rely on those stored flags. Setters
 * belong between lockForConfiguration and unlockForConfiguration, which hold the one mutex
 * guarding the flash and torch modes.
 */
#include "platform/CameraControls.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace ardeno {

namespace {

// Since lockForConfiguration returns an error here, a caller that heeds it never gets as far as
// the setters, which do nothing.
class NoCameraControls final : public CameraControls {
public:
    bool hasFlash() const override { return false; }
    bool hasTorch() const override { return false; }
    FlashMode flashMode() const override { return FlashMode::Off; }
    TorchMode torchMode() const override { return TorchMode::Off; }
    bool isFocusPointOfInterestSupported() const override { return false; }
    bool isFocusModeSupported(FocusMode) const override { return false; }
    bool isExposurePointOfInterestSupported() const override { return false; }
    bool isExposureModeSupported(ExposureMode) const override { return false; }
    PointOfInterest focusPointOfInterest() const override { return {}; }
    PointOfInterest exposurePointOfInterest() const override { return {}; }
    Expected<void> lockForConfiguration() override { return makeError("This camera has no controls"); }
    void unlockForConfiguration() override {}
    void setFlashMode(FlashMode) override {}
    void setTorchMode(TorchMode) override {}
    void setFocusPointOfInterest(PointOfInterest) override {}
    void setFocusMode(FocusMode) override {}
    void setExposurePointOfInterest(PointOfInterest) override {}
    void setExposureMode(ExposureMode) override {}
    void willCaptureStill() override {}
};

// A signal can interrupt an ioctl before it has done its work, so EINTR is tried again; any other
// failure comes back as -1 with errno set.
int xioctl(int fd, unsigned long request, void* arg) {
    int r;
    do r = ::ioctl(fd, request, arg);
    while (r == -1 && errno == EINTR);
    return r;
}

// V4L2 has flash LED modes (none, flash, torch), a strobe button, and automatic focus and exposure
// switches; it has no standard point of interest, so points are never offered.
class V4L2CameraControls final : public CameraControls {
public:
    explicit V4L2CameraControls(int fd) : fd_(fd) {
        // The menu entries are asked for only once the LED mode control is known to exist, and
        // separately, because a driver may offer a torch without a flash or the reverse.
        hasLedMode_ = queryControl(V4L2_CID_FLASH_LED_MODE);
        hasFlash_ = hasLedMode_ && menuHas(V4L2_CID_FLASH_LED_MODE, V4L2_FLASH_LED_MODE_FLASH);
        hasTorch_ = hasLedMode_ && menuHas(V4L2_CID_FLASH_LED_MODE, V4L2_FLASH_LED_MODE_TORCH);
        hasStrobe_ = queryControl(V4L2_CID_FLASH_STROBE);
        hasFocusAuto_ = queryControl(V4L2_CID_FOCUS_AUTO);
        hasExposureAuto_ = queryControl(V4L2_CID_EXPOSURE_AUTO);
    }
    ~V4L2CameraControls() override { ::close(fd_); }

    bool hasFlash() const override { return hasFlash_; }
    bool hasTorch() const override { return hasTorch_; }
    FlashMode flashMode() const override {
        std::lock_guard lock(mutex_);
        return flash_;
    }
    TorchMode torchMode() const override {
        std::lock_guard lock(mutex_);
        return torch_;
    }
    bool isFocusPointOfInterestSupported() const override { return false; }
    bool isFocusModeSupported(FocusMode mode) const override {
        // The V4L2 switch turns continuous focusing on or off, so a single AutoFocus run is
        // reported as unsupported.
        return hasFocusAuto_ && mode == FocusMode::ContinuousAutoFocus;
    }
    bool isExposurePointOfInterestSupported() const override { return false; }
    bool isExposureModeSupported(ExposureMode mode) const override {
        return hasExposureAuto_ && mode == ExposureMode::ContinuousAutoExposure;
    }
    PointOfInterest focusPointOfInterest() const override { return {}; }
    PointOfInterest exposurePointOfInterest() const override { return {}; }

    Expected<void> lockForConfiguration() override {
        // The mutex stays locked after the return. Each call needs one unlockForConfiguration from
        // the same thread, and until then that thread must not call flashMode, torchMode or
        // willCaptureStill, which take the same non-recursive mutex.
        mutex_.lock();
        return {};
    }
    void unlockForConfiguration() override { mutex_.unlock(); }

    // The setters run between lock and unlock, so the mode fields are already guarded.
    void setFlashMode(FlashMode mode) override {
        if (!hasFlash_) return;
        flash_ = mode;
        applyLedMode();
    }
    void setTorchMode(TorchMode mode) override {
        if (!hasTorch_) return;
        torch_ = mode;
        applyLedMode();
    }
    void setFocusPointOfInterest(PointOfInterest) override {}
    void setFocusMode(FocusMode mode) override {
        if (hasFocusAuto_) setControl(V4L2_CID_FOCUS_AUTO, mode == FocusMode::ContinuousAutoFocus ? 1 : 0);
    }
    void setExposurePointOfInterest(PointOfInterest) override {}
    void setExposureMode(ExposureMode mode) override {
        // Aperture priority leaves the exposure time to the driver and the iris manual. Every mode
        // other than ContinuousAutoExposure selects fully manual exposure.
        if (hasExposureAuto_)
            setControl(V4L2_CID_EXPOSURE_AUTO, mode == ExposureMode::ContinuousAutoExposure
                                                   ? V4L2_EXPOSURE_APERTURE_PRIORITY
                                                   : V4L2_EXPOSURE_MANUAL);
    }
    // Takes the mutex itself, so it is called outside the lock and unlock pair. A lit torch
    // suppresses the strobe.
    void willCaptureStill() override {
        std::lock_guard lock(mutex_);
        // Without a light meter "auto" fires like "on".
        if (hasStrobe_ && flash_ != FlashMode::Off && torch_ == TorchMode::Off)
            setControl(V4L2_CID_FLASH_STROBE, 1);
    }

private:
    bool queryControl(unsigned id) const {
        v4l2_queryctrl q{};
        q.id = id;
        // A control that the driver lists but flags as disabled counts as absent.
        return xioctl(fd_, VIDIOC_QUERYCTRL, &q) == 0 && !(q.flags & V4L2_CTRL_FLAG_DISABLED);
    }
    bool menuHas(unsigned id, unsigned index) const {
        v4l2_querymenu m{};
        m.id = id;
        m.index = index;
        // The driver rejects a menu index it does not support, so success alone answers the
        // question and the entry's name is not read.
        return xioctl(fd_, VIDIOC_QUERYMENU, &m) == 0;
    }
    // The result is dropped, so flash_ and torch_ record the mode that was asked for, not one the
    // driver has confirmed.
    void setControl(unsigned id, int value) const {
        v4l2_control c{};
        c.id = id;
        c.value = value;
        (void)xioctl(fd_, VIDIOC_S_CTRL, &c);
    }
    // Flash and torch share one LED mode control, so the torch takes precedence. With both On the
    // LED is set to torch; turning the torch Off then selects flash again, because flash_ kept its
    // value.
    void applyLedMode() {
        int mode = V4L2_FLASH_LED_MODE_NONE;
        if (torch_ != TorchMode::Off)
            mode = V4L2_FLASH_LED_MODE_TORCH;
        else if (flash_ != FlashMode::Off)
            mode = V4L2_FLASH_LED_MODE_FLASH;
        setControl(V4L2_CID_FLASH_LED_MODE, mode);
    }

    int fd_;
    // Mutable so that the const mode getters can lock it.
    mutable std::mutex mutex_;
    bool hasLedMode_ = false, hasFlash_ = false, hasTorch_ = false, hasStrobe_ = false;
    bool hasFocusAuto_ = false, hasExposureAuto_ = false;
    FlashMode flash_ = FlashMode::Off;
    TorchMode torch_ = TorchMode::Off;
};

}  // namespace

std::shared_ptr<CameraControls> makeNoCameraControls() { return std::make_shared<NoCameraControls>(); }

Expected<std::shared_ptr<CameraControls>> makeV4L2CameraControls(const std::filesystem::path& deviceNode) {
    // Normalising comes before the prefix test: "/dev/video0/../sda" becomes "/dev/sda" and is
    // refused, although the raw text starts with an accepted prefix.
    const std::string s = deviceNode.lexically_normal().string();
    if (!(s.starts_with("/dev/video") || s.starts_with("/dev/v4l-subdev")) ||
        s.find("..") != std::string::npos)
        return makeError("Not a V4L2 device node: " + s);
    // O_CLOEXEC keeps the descriptor out of programs this process starts later.
    const int fd = ::open(s.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return makeError(s + ": " + std::strerror(errno));
    return std::shared_ptr<CameraControls>(std::make_shared<V4L2CameraControls>(fd));
}

}  // namespace ardeno
