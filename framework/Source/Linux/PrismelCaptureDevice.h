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
// Webcams offer their large sizes as MJPEG (image/jpeg) and their preview sizes as raw frames;
// the stand-ins offer the same shape of modes, so that a still's MJPEG branch runs in tests too.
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

typedef struct _GstCaps GstCaps;
typedef struct _GstDevice GstDevice;
typedef struct _GstElement GstElement;

namespace prismel {

// Device positions as the camera screen counts them.
enum PrismelCaptureDevicePosition : int { unspecifiedPosition = 0, backPosition = 1, frontPosition = 2 };

// One size a camera streams at, as raw frames or as MJPEG.
struct PrismelCaptureMode {
    bool jpeg = false;
    int width = 0, height = 0;
    bool operator==(const PrismelCaptureMode&) const = default;
};

// The sized raw and MJPEG modes among caps (others, and "any size" ranges, are left out).
std::vector<PrismelCaptureMode> captureModesOfCaps(const GstCaps* caps);
// The mode a photo is taken at: the largest MJPEG one when MJPEG can be decoded, else the largest
// raw one; none when no mode is known.
std::optional<PrismelCaptureMode> photoModeAmong(const std::vector<PrismelCaptureMode>& modes,
                                                 bool jpegDecodable);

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

    // A stand-in's modes, as a webcam's: small raw preview sizes and a larger MJPEG photo size.
    static std::vector<PrismelCaptureMode> standInModes();
    static std::shared_ptr<PrismelCaptureDevice> testPattern(
        int position, int pattern, std::string name, std::vector<PrismelCaptureMode> modes = standInModes());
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

    // The modes this camera declares: a stand-in's own, a system camera's from its device caps;
    // empty when unknown (a photo played live, a device that lists no sizes).
    std::vector<PrismelCaptureMode> modes() const;
    // Frames a one-shot capture lets pass before it keeps one: a webcam just opened needs a few
    // for its exposure to settle.
    int framesToSettle() const { return kind_ == Kind::System ? 5 : 2; }

    // A new source element for this camera, named "camera-source" (floating reference).
    GstElement* createSourceElement() const;
    // A source for a one-shot capture at `mode`. A system camera's is its usual source (the caps
    // after it pick the mode); a test pattern's is drawn at the mode's size, and JPEG-encoded for
    // an MJPEG mode, as a webcam would hand it over.
    GstElement* createSourceElement(const PrismelCaptureMode& mode) const;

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
    std::vector<PrismelCaptureMode> modes_;  // stand-ins only
    GstDevice* device_ = nullptr;
};

using PrismelCaptureDevicePtr = std::shared_ptr<PrismelCaptureDevice>;

}  // namespace prismel
