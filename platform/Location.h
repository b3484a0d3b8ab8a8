// Location fixes, their GPS property dictionary, and the location service: GeoClue 2 where the
// system runs it, or a fixed location from a setting or ARDENO_FIXED_LOCATION (machines without
// GeoClue, tests).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "platform/Expected.h"
#include "platform/ImageProperties.h"

namespace ardeno {

struct Location {
    double latitude = 0;                                         // degrees, south negative
    double longitude = 0;                                        // degrees, west negative
    double altitude = std::numeric_limits<double>::quiet_NaN();  // metres; NaN when unknown
    double speed = -1;                                           // metres per second; negative when invalid
    double course = -1;              // degrees from true north; negative when invalid
    double horizontalAccuracy = -1;  // metres; negative when unknown
    std::chrono::system_clock::time_point timestamp;
};

// The GPS dictionary of a fix: time and date stamps in UTC, version "2.2.0.0", references and
// absolute values for latitude and longitude, altitude only when known, speed (km/h) and track
// only when valid. Numbers are stored at 32-bit float precision.
PropertyDictionary getGPSDictionaryForLocation(const Location& location);

// Sets only the time stamp ("HH:mm:ss.SSSSSS") and date stamp ("yyyy:MM:dd") of a GPS dictionary,
// in UTC; a camera pick does this to keep the position of the last fix.
void setGPSTimeAndDateStamps(PropertyDictionary& gps, std::chrono::system_clock::time_point time);

enum class LocationAuthorizationStatus {
    NotDetermined,
    Restricted,
    Denied,
    AuthorizedAlways,
    AuthorizedWhenInUse
};

class LocationService;
class MainQueue;

// Receives fixes; called on the main queue.
class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    // A new fix; oldLocation is the previous one, absent for the first.
    virtual void locationManager(LocationService& manager, const Location& newLocation,
                                 const std::optional<Location>& oldLocation) = 0;
};

// Made with std::make_shared: fixes travel to the main queue holding only a weak reference.
class LocationService : public std::enable_shared_from_this<LocationService> {
public:
    LocationService();
    virtual ~LocationService() = default;

    virtual LocationAuthorizationStatus authorizationStatus() const = 0;
    // Asks for when-in-use access; the answer (also visible in authorizationStatus from then on)
    // reaches the handler on the main queue. Never blocks.
    virtual void requestWhenInUseAuthorization(
        std::function<void(LocationAuthorizationStatus)> handler = {}) = 0;
    // Fixes go to the delegate, on the main queue, until stopUpdatingLocation. Without
    // authorization no fix arrives.
    virtual void startUpdatingLocation() = 0;
    virtual void stopUpdatingLocation() = 0;

    // Not owned; whoever sets it clears it before going away.
    void setDelegate(LocationManagerDelegate* delegate) { delegate_ = delegate; }
    LocationManagerDelegate* delegate() const { return delegate_; }

protected:
    // Hands a fix to the delegate on the main queue, unless updates stopped or this service went
    // away meanwhile.
    void deliver(const Location& location);
    MainQueue* mainQueue() const { return mainQueue_; }
    bool updating() const { return updating_; }
    void setUpdating(bool updating) { updating_ = updating; }

private:
    MainQueue* mainQueue_;  // the one current when the service was made
    LocationManagerDelegate* delegate_ = nullptr;
    std::optional<Location> last_;  // main queue only
    std::atomic<bool> updating_{false};
};

// Answers with one configured fix (timestamped when delivered) and a configured authorization.
class FixedLocationService final : public LocationService {
public:
    // A fix means when-in-use authorization; no fix means access denied.
    explicit FixedLocationService(std::optional<Location> location);
    LocationAuthorizationStatus authorizationStatus() const override;
    void requestWhenInUseAuthorization(
        std::function<void(LocationAuthorizationStatus)> handler = {}) override;
    void startUpdatingLocation() override;
    void stopUpdatingLocation() override;

private:
    std::optional<Location> location_;
};

// Parses a fixed-location setting: "lat,lon" or "lat,lon,alt" (degrees, metres), or "denied".
// Returns the fix, or no fix for "denied".
Expected<std::optional<Location>> parseFixedLocation(const std::string& setting);

// The location service for this machine: the fixed location of the setting when one is given,
// else of ARDENO_FIXED_LOCATION when set, else GeoClue 2. A GeoClue that is missing, refuses or
// does not answer within the timeout comes out as "denied".
std::shared_ptr<LocationService> makeLocationService(
    const std::optional<std::string>& fixedLocationSetting = {});

// The GeoClue 2 client on its own; desktopId names the application to GeoClue's agent.
std::shared_ptr<LocationService> makeGeoClueLocationService(
    const std::string& desktopId = "ardeno-film",
    std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace ardeno
