/*
 * Checks how a location becomes photo GPS metadata, how a fixed-location setting is parsed, and
 * how location services report to their clients. The metadata tests convert a hand-made fix and
 * compare dictionaries. The service tests request or start something, run the main queue through
 * the fixture, and then look at what a recording delegate or an authorization callback received.
 * Checks made before the queue runs show that nothing was delivered inside the call itself. The
 * time zone and D-Bus variables belong to the whole process, so the tests that change them put the
 * earlier values back.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "MainQueueTest.h"
#include "platform/Location.h"
#include "platform/MainQueue.h"
#include "tests/support/TempDirectory.h"

namespace ardeno {
namespace {

using namespace std::chrono;

// 2011-08-14 18:43:01.25 UTC
const system_clock::time_point kFixTime =
    system_clock::time_point(seconds(1313347381)) + microseconds(250000);

Location fix(double lat, double lon, double alt, double speed, double course) {
    Location l;
    l.latitude = lat;
    l.longitude = lon;
    l.altitude = alt;
    l.speed = speed;
    l.course = course;
    l.timestamp = kFixTime;
    return l;
}

struct GPSCase {
    const char* name;
    Location location;
    PropertyDictionary expected;  // every entry beyond the always-present stamps and version
};

PropertyDictionary entries(std::initializer_list<std::pair<const char*, PropertyValue>> list) {
    PropertyDictionary d;
    for (const auto& [k, v] : list) d.set(k, v);
    return d;
}

// Signs move into the Ref entries and the numbers become magnitudes: latitude -33.5 is stored as
// "S" with 33.5, altitude -12.5 as "1" with 12.5. A negative speed or course, or a NaN altitude,
// drops both the value and its Ref, while zero counts as a real measurement and is kept.
TEST(GPSDictionaryTest, FollowsTheTableForEveryKindOfFix) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const GPSCase cases[] = {
        {"north east at sea level, standing still", fix(51.5, 0.25, 0, 0, 0),
         entries({{"LatitudeRef", "N"},
                  {"Latitude", 51.5},
                  {"LongitudeRef", "E"},
                  {"Longitude", 0.25},
                  {"AltitudeRef", "0"},
                  {"Altitude", 0.0},
                  {"SpeedRef", "K"},
                  {"Speed", 0.0},
                  {"TrackRef", "T"},
                  {"Track", 0.0}})},
        {"south west below sea level", fix(-33.5, -151.25, -12.5, -1, -1),
         entries({{"LatitudeRef", "S"},
                  {"Latitude", 33.5},
                  {"LongitudeRef", "W"},
                  {"Longitude", 151.25},
                  {"AltitudeRef", "1"},
                  {"Altitude", 12.5}})},
        {"unknown altitude, invalid speed and course", fix(10, 20, nan, -1, -3),
         entries({{"LatitudeRef", "N"}, {"Latitude", 10.0}, {"LongitudeRef", "E"}, {"Longitude", 20.0}})},
        {"10 m/s is 36 km/h", fix(10, 20, nan, 10, 271.5),
         entries({{"LatitudeRef", "N"},
                  {"Latitude", 10.0},
                  {"LongitudeRef", "E"},
                  {"Longitude", 20.0},
                  {"SpeedRef", "K"},
                  {"Speed", 36.0},
                  {"TrackRef", "T"},
                  {"Track", 271.5}})},
        // Numbers at float precision, as the dictionary stores them; a NaN speed or course is no
        // measurement either.
        {"float precision", fix(48.8584, 2.2945, 35.1, nan, nan),
         entries({{"LatitudeRef", "N"},
                  {"Latitude", double(48.8584f)},
                  {"LongitudeRef", "E"},
                  {"Longitude", double(2.2945f)},
                  {"AltitudeRef", "0"},
                  {"Altitude", double(35.1f)}})},
    };
    for (const GPSCase& c : cases) {
        SCOPED_TRACE(c.name);
        PropertyDictionary gps = getGPSDictionaryForLocation(c.location);
        PropertyDictionary expected = c.expected;
        expected.set("TimeStamp", "18:43:01.250000");
        expected.set("DateStamp", "2011:08:14");
        expected.set("GPSVersion", "2.2.0.0");
        EXPECT_EQ(gps, expected) << gps.description() << "\nvs\n" << expected.description();
    }
}

TEST(GPSDictionaryTest, StampsAreUTCWhateverTheLocalZone) {
    const char* old = std::getenv("TZ");
    // A later setenv may invalidate the string getenv returned, so it is copied first. After that
    // the pointer only tells an unset variable from an empty one.
    std::string saved = old ? old : "";
    // POSIX zone strings count hours west of UTC, so -9 means nine hours ahead. Formatting in
    // local time would give 03:43:01 on the 15th and fail both expectations below.
    setenv("TZ", "JST-9", 1);  // 18:43 UTC is 03:43 the next day here
    // Makes the C library take up the new TZ. The second call, after the variable is put back,
    // keeps the changed zone from leaking into later tests.
    tzset();
    PropertyDictionary gps = getGPSDictionaryForLocation(fix(1, 2, 3, 4, 5));
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(*gps.find(kImagePropertyGPSTimeStamp), PropertyValue("18:43:01.250000"));
    EXPECT_EQ(*gps.find(kImagePropertyGPSDateStamp), PropertyValue("2011:08:14"));
}

TEST(GPSDictionaryTest, CameraPickReplacesOnlyTheStamps) {
    PropertyDictionary gps = getGPSDictionaryForLocation(fix(-33.5, -151.25, -12.5, 10, 90));
    // Snapshot taken before the stamps change. With both stamps erased from each side, the rest
    // must match entry for entry, so position, altitude, speed and track survived.
    PropertyDictionary before = gps;
    setGPSTimeAndDateStamps(gps, system_clock::time_point(seconds(946684799)));  // 1999-12-31 23:59:59 UTC
    EXPECT_EQ(*gps.find(kImagePropertyGPSTimeStamp), PropertyValue("23:59:59.000000"));
    EXPECT_EQ(*gps.find(kImagePropertyGPSDateStamp), PropertyValue("1999:12:31"));
    gps.erase(kImagePropertyGPSTimeStamp);
    gps.erase(kImagePropertyGPSDateStamp);
    before.erase(kImagePropertyGPSTimeStamp);
    before.erase(kImagePropertyGPSDateStamp);
    EXPECT_EQ(gps, before);
}

// The result has two layers: the outer one says whether the text could be parsed, the inner
// optional whether it gives a position. "denied" parses and holds no position, while a malformed
// string fails at the outer layer.
TEST(FixedLocationTest, ParsesSettings) {
    auto plain = parseFixedLocation("51.5,-0.125");
    ASSERT_TRUE(plain.ok()) << plain.error();
    ASSERT_TRUE(plain->has_value());
    EXPECT_EQ((*plain)->latitude, 51.5);
    EXPECT_EQ((*plain)->longitude, -0.125);
    // Leaving out the third number gives NaN, which the GPS dictionary treats as unknown, and not
    // 0, which would claim sea level.
    EXPECT_TRUE(std::isnan((*plain)->altitude));

    auto high = parseFixedLocation("46.5, 7.75, 3454");
    ASSERT_TRUE(high.ok()) << high.error();
    EXPECT_EQ((*high)->altitude, 3454);

    auto denied = parseFixedLocation("denied");
    ASSERT_TRUE(denied.ok());
    EXPECT_FALSE(denied->has_value());

    // Covers too few and too many numbers, an empty field, a wrong separator, and values beyond 90
    // degrees of latitude or 180 of longitude. "nan,1" is a case of its own because NaN compares
    // false with both ends of a range, so a plain out-of-bounds test would let it through.
    for (const char* bad : {"", "51.5", "a,b", "1,2,3,4", "91,0", "0,181", "1,,2", "1;2", "nan,1"})
        EXPECT_FALSE(parseFixedLocation(bad).ok()) << bad;
}

// Records what reaches the delegate.
struct RecordingDelegate : LocationManagerDelegate {
    std::vector<Location> fixes;
    // Runs parallel to fixes: previous[i] is the old location that came with fixes[i], empty if
    // there was none.
    std::vector<std::optional<Location>> previous;
    void locationManager(LocationService&, const Location& newLocation,
                         const std::optional<Location>& oldLocation) override {
        fixes.push_back(newLocation);
        previous.push_back(oldLocation);
    }
};

using LocationServiceTest = test::MainQueueTest;

TEST_F(LocationServiceTest, FixedLocationDeliversOneFixPerStartOnTheMainQueue) {
    auto service = makeLocationService(std::string("-33.5,-151.25,-12.5"));
    RecordingDelegate delegate;
    service->setDelegate(&delegate);
    EXPECT_EQ(service->authorizationStatus(), LocationAuthorizationStatus::AuthorizedWhenInUse);

    std::optional<LocationAuthorizationStatus> answer;
    service->requestWhenInUseAuthorization([&](LocationAuthorizationStatus s) { answer = s; });
    EXPECT_FALSE(answer) << "answers later, not inside the request";
    ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, LocationAuthorizationStatus::AuthorizedWhenInUse);

    service->startUpdatingLocation();
    EXPECT_TRUE(delegate.fixes.empty());
    ASSERT_TRUE(runUntil([&] { return delegate.fixes.size() == 1; }));
    EXPECT_EQ(delegate.fixes[0].latitude, -33.5);
    EXPECT_EQ(delegate.fixes[0].altitude, -12.5);
    EXPECT_FALSE(delegate.previous[0].has_value());
    service->stopUpdatingLocation();

    service->startUpdatingLocation();
    ASSERT_TRUE(runUntil([&] { return delegate.fixes.size() == 2; }));
    ASSERT_TRUE(delegate.previous[1].has_value());

    // A stop before the queued fix runs means no fix.
    service->startUpdatingLocation();
    service->stopUpdatingLocation();
    // No fix is expected, so there is no condition to wait for: what is queued gets run, and the
    // count must still be 2.
    loop_.runPending();
    EXPECT_EQ(delegate.fixes.size(), 2u);

    // Nor does a fix reach a service that is gone.
    service->startUpdatingLocation();
    service.reset();
    loop_.runPending();
    EXPECT_EQ(delegate.fixes.size(), 2u);
}

TEST_F(LocationServiceTest, DeniedOrMistypedSettingGivesNoLocation) {
    for (const char* setting : {"denied", "not a place"}) {
        SCOPED_TRACE(setting);
        auto service = makeLocationService(std::string(setting));
        RecordingDelegate delegate;
        service->setDelegate(&delegate);
        EXPECT_EQ(service->authorizationStatus(), LocationAuthorizationStatus::Denied);
        std::optional<LocationAuthorizationStatus> answer;
        service->requestWhenInUseAuthorization([&](LocationAuthorizationStatus s) { answer = s; });
        service->startUpdatingLocation();
        ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
        // Updates were started before the answer came, so a wrongly queued fix gets its chance to
        // arrive before the list is checked.
        loop_.runPending();
        EXPECT_EQ(*answer, LocationAuthorizationStatus::Denied);
        EXPECT_TRUE(delegate.fixes.empty());
    }
}

TEST_F(LocationServiceTest, EnvironmentChoosesTheFixedLocation) {
    setenv("ARDENO_FIXED_LOCATION", "1.5,2.5", 1);
    auto service = makeLocationService();
    // The variable is gone before updates start, so the expected fix can only come from a value
    // read while the service was created.
    unsetenv("ARDENO_FIXED_LOCATION");
    RecordingDelegate delegate;
    service->setDelegate(&delegate);
    service->startUpdatingLocation();
    ASSERT_TRUE(runUntil([&] { return !delegate.fixes.empty(); }));
    EXPECT_EQ(delegate.fixes[0].longitude, 2.5);
}

// Without a reachable GeoClue the answer is "denied", promptly, and nothing hangs.
TEST_F(LocationServiceTest, GeoClueWithoutSystemBusAnswersDenied) {
    test::TempDirectory dir;
    const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::string saved = old ? old : "";
    // Nothing listens at this path, so the connection attempt itself fails. The variable is set
    // before the service is made and restored only after its reset, so it holds for the service's
    // whole life.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);

    auto service = makeGeoClueLocationService("ardeno-film", milliseconds(2000));
    RecordingDelegate delegate;
    service->setDelegate(&delegate);
    EXPECT_EQ(service->authorizationStatus(), LocationAuthorizationStatus::NotDetermined);
    std::optional<LocationAuthorizationStatus> answer;
    service->requestWhenInUseAuthorization([&](LocationAuthorizationStatus s) { answer = s; });
    service->startUpdatingLocation();
    ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, LocationAuthorizationStatus::Denied);
    EXPECT_EQ(service->authorizationStatus(), LocationAuthorizationStatus::Denied);
    loop_.runPending();
    EXPECT_TRUE(delegate.fixes.empty());
    service.reset();

    if (old)
        setenv("DBUS_SYSTEM_BUS_ADDRESS", saved.c_str(), 1);
    else
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

// A bus that accepts the connection but never speaks: the timeout answers instead.
TEST_F(LocationServiceTest, GeoClueThatNeverAnswersTimesOutAsDenied) {
    test::TempDirectory dir;
    std::string socketPath = (dir / "silent-bus").string();
    // Listening without ever calling accept is enough: the kernel completes the client's connect
    // from the backlog, and the client then waits for a reply that never comes. The descriptor
    // stays open until the service is gone, since closing it earlier would end the connection and
    // the timeout would no longer be what answers.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path has a fixed size and must also hold the terminating zero, hence the strict
    // comparison. An overlong temporary path stops the test here, before the copy.
    ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);

    const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::string saved = old ? old : "";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socketPath).c_str(), 1);

    auto service = makeGeoClueLocationService("ardeno-film", milliseconds(300));
    std::optional<LocationAuthorizationStatus> answer;
    service->requestWhenInUseAuthorization([&](LocationAuthorizationStatus s) { answer = s; });
    ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, LocationAuthorizationStatus::Denied);
    service.reset();  // must not wait for the silent bus

    if (old)
        setenv("DBUS_SYSTEM_BUS_ADDRESS", saved.c_str(), 1);
    else
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    ::close(fd);
}

}  // namespace
}  // namespace ardeno
