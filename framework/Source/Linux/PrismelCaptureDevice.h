// The cameras the capture pipeline can open: the system's video sources found by GStreamer's
// device monitor, or a stand-in chosen by ARDENO_CAMERA for tests and demos:
//   (unset), "system"  the device monitor's Video/Source devices
//   "test"             two test patterns, a back and a front camera
//   "test-back"        one test pattern, a back camera only
//   "photo"            the still photo ARDENO_CAMERA_PHOTO, played as a live source (back camera)
//   "none"             no camera at all
// Any other value is refused (logged) and means no camera. Nothing of the environment reaches a
// pipeline as text: it only picks one of these fixed kinds.
//
// System cameras come and go: once asked for, the device monitor keeps running, and what its bus
// reports (a camera added or removed) reaches the observers on their main queue.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CameraControls.h"

typedef struct _GstDevice GstDevice;
typedef struct _GstElement GstElement;

namespace prismel {

// Device positions as the camera screen counts them.
enum PrismelCaptureDevicePosition : int { unspecifiedPosition = 0, backPosition = 1, frontPosition = 2 };

class PrismelCaptureDevice {
public:
    enum class Kind { System, TestPattern, StillPhoto };

    // The cameras present now, back ones before front ones in discovery order.
    static std::vector<std::shared_ptr<PrismelCaptureDevice>> devices();
    // Used instead of the environment's choice while set (tests); an empty list means no camera.
    // Observers hear of the new list as of a camera plugged in or out.
    static void overrideDevicesForTesting(
        std::optional<std::vector<std::shared_ptr<PrismelCaptureDevice>>> devices);
    // Whether this camera is among devices() still (false once it was unplugged).
    static bool isPresent(const std::shared_ptr<PrismelCaptureDevice>& camera);

    // Runs `changed` on the main queue current now whenever the cameras change; the token ends it
    // (a notice already on its way is dropped then too).
    static int addDevicesObserver(std::function<void()> changed);
    static void removeDevicesObserver(int token);

    static std::shared_ptr<PrismelCaptureDevice> testPattern(int position, int pattern, std::string name);
    static std::shared_ptr<PrismelCaptureDevice> stillPhoto(std::filesystem::path photo);

    ~PrismelCaptureDevice();
    PrismelCaptureDevice(const PrismelCaptureDevice&) = delete;
    PrismelCaptureDevice& operator=(const PrismelCaptureDevice&) = delete;

    Kind kind() const { return kind_; }
    int position() const { return position_; }
    const std::string& localizedName() const { return name_; }
    // The V4L2 node behind a system camera, empty when unknown.
    const std::filesystem::path& deviceNode() const { return deviceNode_; }
    // Flash, torch, focus and exposure (none for stand-ins and cameras without such controls).
    ardeno::CameraControls& controls() const { return *controls_; }
    void setControls(std::shared_ptr<ardeno::CameraControls> controls) { controls_ = std::move(controls); }
    int testPattern() const { return pattern_; }
    const std::filesystem::path& photo() const { return photo_; }

    // A new source element for this camera, named "camera-source" (floating reference).
    GstElement* createSourceElement() const;

private:
    PrismelCaptureDevice() = default;
    friend struct SystemCameras;
    static void devicesChanged();

    Kind kind_ = Kind::TestPattern;
    int position_ = backPosition;
    std::string name_;
    std::filesystem::path deviceNode_;
    std::shared_ptr<ardeno::CameraControls> controls_;
    int pattern_ = 0;
    std::filesystem::path photo_;
    GstDevice* device_ = nullptr;
};

using PrismelCaptureDevicePtr = std::shared_ptr<PrismelCaptureDevice>;

}  // namespace prismel
