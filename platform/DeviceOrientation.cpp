/*
 * Turns accelerometer readings into orientation codes and obtains those readings from the sensor
 * proxy on the system bus. makeAccelerometer claims the sensor and falls back to a fixed upright
 * reading when there is no bus, no sensor or no claim. Nothing is cached: each reading is a
 * blocking bus call that waits at most half a second.
 */
#include "platform/DeviceOrientation.h"

#include <gio/gio.h>

namespace ardeno {

// x is tested before y, so x = 0.6 with y = 0.7 gives 4, not 2. Exactly 0.5 already counts as
// turned, and z is ignored.
int deviceOrientationForAcceleration(const Acceleration& a) {
    if (a.x >= 0.5) return 4;
    if (a.x <= -0.5) return 3;
    if (a.y >= 0.5) return 2;
    return 1;
}

Acceleration accelerationForSensorProxyOrientation(const std::string& orientation) {
    if (orientation == "bottom-up") return {0, 1, 0};
    if (orientation == "left-up") return {1, 0, 0};    // gravity towards the right edge
    if (orientation == "right-up") return {-1, 0, 0};  // gravity towards the left edge
    // "normal" and unknown words get the default y = -1, which maps to code 1, while "left-up"
    // above gives x = 1 and so code 4.
    return {};
}

namespace {

constexpr const char* kService = "net.hadess.SensorProxy";
constexpr const char* kPath = "/net/hadess/SensorProxy";
constexpr int kTimeoutMs = 500;

class SensorProxyAccelerometer final : public Accelerometer {
public:
    explicit SensorProxyAccelerometer(GDBusConnection* bus) : bus_(bus) {}
    ~SensorProxyAccelerometer() override {
        // The release still needs the connection, so the reference is dropped after it.
        call("ReleaseAccelerometer");
        g_object_unref(bus_);
    }

    bool claim() {
        GVariant* has = property("HasAccelerometer");
        // The type is checked first, because g_variant_get_boolean accepts nothing but a boolean.
        const bool present =
            has && g_variant_is_of_type(has, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(has);
        if (has) g_variant_unref(has);
        return present && call("ClaimAccelerometer");
    }

    Acceleration acceleration() const override {
        GVariant* v = property("AccelerometerOrientation");
        if (!v) return {};
        // Copied before the unref, since the variant owns the text.
        std::string text =
            g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) ? g_variant_get_string(v, nullptr) : "";
        g_variant_unref(v);
        return accelerationForSensorProxyOrientation(text);
    }

private:
    bool call(const char* method) const {
        GVariant* r = g_dbus_connection_call_sync(bus_, kService, kPath, kService, method, nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, nullptr);
        if (!r) return false;
        g_variant_unref(r);
        return true;
    }
    // Get wraps the value in a variant inside a tuple. The unwrapped value belongs to the caller,
    // who must unref it; null means the call failed.
    GVariant* property(const char* name) const {
        GVariant* r =
            g_dbus_connection_call_sync(bus_, kService, kPath, "org.freedesktop.DBus.Properties", "Get",
                                        g_variant_new("(ss)", kService, name), G_VARIANT_TYPE("(v)"),
                                        G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, nullptr);
        if (!r) return nullptr;
        GVariant* value = nullptr;
        g_variant_get(r, "(v)", &value);
        g_variant_unref(r);
        return value;
    }

    GDBusConnection* bus_;
};

}  // namespace

std::shared_ptr<Accelerometer> makeAccelerometer() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (!bus) return std::make_shared<UprightAccelerometer>();
    auto sensor = std::make_shared<SensorProxyAccelerometer>(bus);
    if (!sensor->claim()) return std::make_shared<UprightAccelerometer>();
    return sensor;
}

}  // namespace ardeno
