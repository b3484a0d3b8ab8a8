// How the device is held: an accelerometer reading (gravity in units of g, x to the right of the
// screen, y up it) and the orientation codes derived from it. On Linux the reading comes from
// iio-sensor-proxy over the system bus, which reports only which edge is up; without it (desktops,
// CI) the device counts as upright.
#pragma once

#include <memory>
#include <string>

namespace ardeno {

struct Acceleration {
    double x = 0, y = -1, z = 0;  // upright: gravity down the screen
};

// 1 upright, 2 upside down, 3 turned with its left edge down, 4 with its right edge down; the same
// thresholds (0.5 g) as the camera screen's capture button.
int deviceOrientationForAcceleration(const Acceleration& a);

class Accelerometer {
public:
    virtual ~Accelerometer() = default;
    virtual Acceleration acceleration() const = 0;
};

// Always upright.
class UprightAccelerometer final : public Accelerometer {
public:
    Acceleration acceleration() const override { return {}; }
};

// A reading set by hand (tests, demos).
class FixedAccelerometer final : public Accelerometer {
public:
    explicit FixedAccelerometer(Acceleration a = {}) : a_(a) {}
    void set(Acceleration a) { a_ = a; }
    Acceleration acceleration() const override { return a_; }

private:
    Acceleration a_;
};

// iio-sensor-proxy's "AccelerometerOrientation" ("normal", "bottom-up", "left-up", "right-up") as a
// reading of that edge up; anything else reads as upright.
Acceleration accelerationForSensorProxyOrientation(const std::string& orientation);

// iio-sensor-proxy when the system bus has it and it has an accelerometer, else upright.
std::shared_ptr<Accelerometer> makeAccelerometer();

}  // namespace ardeno
