// The controls of a camera beyond its picture: flash and torch, focus and exposure. On Linux they
// are the V4L2 controls of the camera's device node; most webcams have none, and then every
// question here answers no and the camera screen hides the buttons rather than pretend.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/Expected.h"

namespace ardeno {

// Values as the camera screen counts them: flash and torch 0 off, 1 on, 2 auto; focus 1 auto,
// 2 continuous auto; exposure 2 continuous auto.
enum class FlashMode { Off = 0, On = 1, Auto = 2 };
enum class TorchMode { Off = 0, On = 1, Auto = 2 };
enum class FocusMode { Locked = 0, AutoFocus = 1, ContinuousAutoFocus = 2 };
enum class ExposureMode { Locked = 0, AutoExpose = 1, ContinuousAutoExposure = 2 };

struct PointOfInterest {
    double x = 0.5, y = 0.5;  // unit coordinates of the sensor frame
    bool operator==(const PointOfInterest&) const = default;
};

class CameraControls {
public:
    virtual ~CameraControls() = default;

    virtual bool hasFlash() const = 0;
    virtual bool hasTorch() const = 0;
    virtual FlashMode flashMode() const = 0;
    virtual TorchMode torchMode() const = 0;
    virtual bool isFocusPointOfInterestSupported() const = 0;
    virtual bool isFocusModeSupported(FocusMode mode) const = 0;
    virtual bool isExposurePointOfInterestSupported() const = 0;
    virtual bool isExposureModeSupported(ExposureMode mode) const = 0;
    virtual PointOfInterest focusPointOfInterest() const = 0;
    virtual PointOfInterest exposurePointOfInterest() const = 0;

    // Changes are made between lockForConfiguration (false when the device cannot be configured
    // now) and unlockForConfiguration.
    virtual Expected<void> lockForConfiguration() = 0;
    virtual void unlockForConfiguration() = 0;
    virtual void setFlashMode(FlashMode mode) = 0;
    virtual void setTorchMode(TorchMode mode) = 0;
    virtual void setFocusPointOfInterest(PointOfInterest point) = 0;
    virtual void setFocusMode(FocusMode mode) = 0;
    virtual void setExposurePointOfInterest(PointOfInterest point) = 0;
    virtual void setExposureMode(ExposureMode mode) = 0;

    // Called just before a still is taken: fires the flash when its mode asks for one.
    virtual void willCaptureStill() = 0;
};

// A camera without controls (test sources, a still photo played live, most webcams).
std::shared_ptr<CameraControls> makeNoCameraControls();

// The V4L2 controls of a device node ("/dev/videoN", as the device monitor reports it; any other
// path is refused). Controls the node lacks answer "not supported".
Expected<std::shared_ptr<CameraControls>> makeV4L2CameraControls(const std::filesystem::path& deviceNode);

}  // namespace ardeno
