/*
 * Supplies location fixes to a delegate, from a fixed setting or from GeoClue, and turns a fix
 * into the GPS dictionary stored in photos. makeLocationService chooses the source, and both kinds
 * of service pass their fixes to LocationService::deliver, which posts them to the main queue and
 * checks there that updates are still wanted. The GeoClue service runs its connection on a thread
 * of its own: public calls queue work for that thread, and permission answers return through the
 * main queue. A service must be owned by a shared_ptr before it is started, since deliver holds it
 * by weak reference.
 */
#include "platform/Location.h"

#include <geoclue.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/MainQueue.h"

namespace ardeno {

namespace {

// Numbers of the GPS dictionary carry 32-bit float precision, as photo software stores them; this
// is also why 10 m/s comes out as exactly 36 km/h.
double asFloat(double x) { return static_cast<double>(static_cast<float>(x)); }

std::tm utcTime(std::chrono::system_clock::time_point time, long long& microseconds) {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    long long seconds = us / 1'000000;
    microseconds = us % 1'000000;
    // Division truncates towards zero, so times before 1970 leave a negative remainder: -0.25 s
    // becomes second -1 plus 750000 microseconds.
    if (microseconds < 0) {
        microseconds += 1'000000;
        seconds -= 1;
    }
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // The reentrant form, as gmtime() would share one static buffer between threads.
    gmtime_r(&t, &tm);
    return tm;
}

}  // namespace

// Both stamps come from one split of the same instant in UTC, so time and date cannot fall on
// different sides of midnight.
void setGPSTimeAndDateStamps(PropertyDictionary& gps, std::chrono::system_clock::time_point time) {
    long long micro = 0;
    std::tm tm = utcTime(time, micro);
    char buf[64];
    // The form parseTimeStamp expects when the dictionary is written into an image.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%06lld", tm.tm_hour, tm.tm_min, tm.tm_sec, micro);
    gps.set(kImagePropertyGPSTimeStamp, std::string(buf));
    std::snprintf(buf, sizeof buf, "%04d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    gps.set(kImagePropertyGPSDateStamp, std::string(buf));
}

// EXIF keeps magnitudes and directions apart, so each coordinate is stored without its sign beside
// a Ref letter. Values the fix does not know are left out together with their Ref.
PropertyDictionary getGPSDictionaryForLocation(const Location& location) {
    PropertyDictionary gps;
    setGPSTimeAndDateStamps(gps, location.timestamp);
    gps.set(kImagePropertyGPSVersion, "2.2.0.0");
    gps.set(kImagePropertyGPSLatitudeRef, location.latitude < 0 ? "S" : "N");
    gps.set(kImagePropertyGPSLatitude, asFloat(std::fabs(location.latitude)));
    gps.set(kImagePropertyGPSLongitudeRef, location.longitude < 0 ? "W" : "E");
    gps.set(kImagePropertyGPSLongitude, asFloat(std::fabs(location.longitude)));
    // NaN marks an unknown altitude. -12.5 m is stored as 12.5 with the reference "1", below sea
    // level.
    if (!std::isnan(location.altitude)) {
        gps.set(kImagePropertyGPSAltitudeRef, location.altitude < 0 ? "1" : "0");
        gps.set(kImagePropertyGPSAltitude, asFloat(std::fabs(location.altitude)));
    }
    // A negative speed means unknown. "K" stands for km/h, hence the factor 3.6 from metres per
    // second.
    if (location.speed >= 0) {
        gps.set(kImagePropertyGPSSpeedRef, "K");
        gps.set(kImagePropertyGPSSpeed, asFloat(location.speed * 3.6));
    }
    // Negative again means unknown, while 0 is a real course, due north; "T" says it is measured
    // from true north.
    if (location.course >= 0) {
        gps.set(kImagePropertyGPSTrackRef, "T");
        gps.set(kImagePropertyGPSTrack, asFloat(location.course));
    }
    return gps;
}

// ---------------------------------------------------------------------------------------------

// Fixes and answers come from other threads; the main queue is taken now, on the thread that
// makes the service, so a worker never ends up owning the fallback run loop.
LocationService::LocationService() : mainQueue_(&MainQueue::current()) {}

// May be called on any thread; last_ and the delegate are touched only in the posted block. The
// weak reference keeps a queued fix from prolonging the service's life.
void LocationService::deliver(const Location& location) {
    std::weak_ptr<LocationService> weak = weak_from_this();
    mainQueue_->post([weak, location] {
        auto self = weak.lock();
        // Checked when the block runs, so a fix already queued when updates were stopped is
        // dropped.
        if (!self || !self->updating()) return;
        // Copied before the next line overwrites it, so that the delegate gets both the new fix
        // and the one before.
        std::optional<Location> old = self->last_;
        self->last_ = location;
        if (LocationManagerDelegate* d = self->delegate()) d->locationManager(*self, location, old);
    });
}

FixedLocationService::FixedLocationService(std::optional<Location> location)
    : location_(std::move(location)) {}

LocationAuthorizationStatus FixedLocationService::authorizationStatus() const {
    // There is no undecided state here: an empty location stands for a refusal from the start.
    return location_ ? LocationAuthorizationStatus::AuthorizedWhenInUse : LocationAuthorizationStatus::Denied;
}

void FixedLocationService::requestWhenInUseAuthorization(
    std::function<void(LocationAuthorizationStatus)> handler) {
    if (!handler) return;
    // Answered through the main queue, as the GeoClue service does, so callers see the same order
    // of events with either.
    mainQueue()->post([handler = std::move(handler), status = authorizationStatus()] { handler(status); });
}

void FixedLocationService::startUpdatingLocation() {
    // Before deliver, whose posted block drops the fix unless updating is set. With no location
    // the service counts as updating but sends nothing.
    setUpdating(true);
    if (!location_) return;
    Location fix = *location_;
    // Each start sends one fix stamped with the current time, so photos do not carry the time the
    // setting was parsed.
    fix.timestamp = std::chrono::system_clock::now();
    deliver(fix);
}

void FixedLocationService::stopUpdatingLocation() { setUpdating(false); }

// Three outcomes: a location, an empty optional for "denied", and an error for text that cannot be
// used. "48.85,2.35,35" gives latitude, longitude and an altitude of 35 m.
Expected<std::optional<Location>> parseFixedLocation(const std::string& setting) {
    if (setting == "denied") return std::optional<Location>{};
    std::vector<double> numbers;
    std::istringstream in(setting);
    std::string part;
    while (std::getline(in, part, ',')) {
        char* end = nullptr;
        double v = std::strtod(part.c_str(), &end);
        while (end && *end == ' ') ++end;
        // Anything left after the number refuses the setting, as do "nan" and "inf", which strtod
        // accepts. The empty part in "1,,2" needs its own test because it would read as 0.
        if (part.empty() || !end || *end != '\0' || !std::isfinite(v))
            return makeError("Invalid fixed location \"" + setting +
                             "\": expected \"lat,lon[,alt]\" or \"denied\"");
        numbers.push_back(v);
    }
    if (numbers.size() < 2 || numbers.size() > 3)
        return makeError("Invalid fixed location \"" + setting +
                         "\": expected \"lat,lon[,alt]\" or \"denied\"");
    if (std::fabs(numbers[0]) > 90 || std::fabs(numbers[1]) > 180)
        return makeError("Invalid fixed location \"" + setting + "\": latitude or longitude out of range");
    Location fix;
    fix.latitude = numbers[0];
    fix.longitude = numbers[1];
    // Without a third number the altitude keeps the default that Location gives it.
    if (numbers.size() == 3) fix.altitude = numbers[2];
    fix.horizontalAccuracy = 0;
    return std::optional<Location>(fix);
}

// ---------------------------------------------------------------------------------------------
// GeoClue 2

namespace {

// Public methods may be called from the application's threads; they only set the updating flag and
// queue work, and the private methods below run on the worker thread. That is why the connection
// state needs no lock. Callbacks hold a plain pointer to the service, so the destructor must end
// the thread before the members go.
class GeoClueLocationService final : public LocationService {
public:
    GeoClueLocationService(std::string desktopId, std::chrono::milliseconds timeout)
        : desktopId_(std::move(desktopId)), timeout_(timeout) {
        // Context and loop must exist before the thread starts, since it uses both at once.
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        // GeoClue's asynchronous calls complete on the context that was current when they began:
        // our own thread keeps them off the application's main loop and never blocks it.
        thread_ = std::thread([this] {
            g_main_context_push_thread_default(context_);
            g_main_loop_run(loop_);
            // Runs after the loop has ended but still on the worker, the only thread that may
            // touch the client.
            shutdownOnWorker();
            g_main_context_pop_thread_default(context_);
        });
    }

    ~GeoClueLocationService() override {
        // Queued rather than called directly: a quit that came before the thread entered
        // g_main_loop_run would be lost, and the join would wait forever.
        onWorker([this] { g_main_loop_quit(loop_); });
        // The loop and context may be released only after this. The worker cannot join itself, so
        // the last reference must not be dropped there.
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    LocationAuthorizationStatus authorizationStatus() const override { return status_.load(); }

    void requestWhenInUseAuthorization(std::function<void(LocationAuthorizationStatus)> handler) override {
        onWorker([this, handler = std::move(handler)]() mutable {
            // Stored before connect(), which may answer at once. An empty handler is not stored,
            // but the request still goes out.
            if (handler) waiting_.push_back(std::move(handler));
            connect();
        });
    }

    void startUpdatingLocation() override {
        setUpdating(true);
        onWorker([this] {
            // An existing client may already hold a position and would signal only the next
            // change, so the current one is sent at once.
            if (simple_)
                deliverCurrent();
            else
                connect();
        });
    }

    void stopUpdatingLocation() override {
        setUpdating(false);
        onWorker([this] {
            // Asked again on the worker, because a new start may have followed the stop; the
            // client is then kept.
            if (!updating()) release();
        });
    }

private:
    // Dropping the client tells GeoClue to stop locating: no radio stays on between fixes.
    void release() {
        if (!simple_) return;
        // Disconnected first, so that the client cannot call back into this service if something
        // else still holds a reference to it.
        g_signal_handler_disconnect(simple_, notifyHandler_);
        notifyHandler_ = 0;
        g_clear_object(&simple_);
    }

    void onWorker(std::function<void()> fn) {
        // GLib passes on a single pointer, so the function lives on the heap. The destroy callback
        // deletes it whether or not it ever ran.
        auto* heap = new std::function<void()>(std::move(fn));
        g_main_context_invoke_full(
            context_, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    // Answers at once when the outcome is known, otherwise starts one attempt that ends in
    // finishConnect, either through onReady or through the timeout.
    void connect() {
        if (connecting_) return;  // the answer to come serves every waiting handler
        const LocationAuthorizationStatus known = status_.load();
        // A refusal stands until the service is made again; a grant needs a client only for fixes.
        if (known == LocationAuthorizationStatus::Denied ||
            (known == LocationAuthorizationStatus::AuthorizedWhenInUse && (simple_ || !updating()))) {
            answer(known);
            return;
        }
        connecting_ = true;
        cancellable_ = g_cancellable_new();
        gclue_simple_new(desktopId_.c_str(), GCLUE_ACCURACY_LEVEL_EXACT, cancellable_,
                         &GeoClueLocationService::onReady, this);
        timeout_source_ = g_timeout_source_new(static_cast<guint>(timeout_.count()));
        g_source_set_callback(
            timeout_source_,
            [](gpointer data) -> gboolean {
                auto* self = static_cast<GeoClueLocationService*>(data);
                // Cleared first, so that finishConnect does not destroy the source now being
                // dispatched; returning G_SOURCE_REMOVE does that.
                self->timeout_source_ = nullptr;
                if (self->connecting_) {
                    // The cancelled call still reaches onReady later, which finds connecting_
                    // false and only cleans up.
                    g_cancellable_cancel(self->cancellable_);
                    self->finishConnect(LocationAuthorizationStatus::Denied);
                }
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        g_source_attach(timeout_source_, context_);
        // The context keeps its own reference, so timeout_source_ is only borrowed and must be
        // cleared whenever the source ends.
        g_source_unref(timeout_source_);
    }

    static void onReady(GObject*, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<GeoClueLocationService*>(data);
        GError* error = nullptr;
        GClueSimple* simple = gclue_simple_new_finish(result, &error);
        if (error) g_error_free(error);
        // The timeout recorded a refusal, after which connect() starts no new attempt, so a late
        // answer cannot be mistaken for that of another one.
        if (!self->connecting_) {  // answered by the timeout already
            if (simple) g_object_unref(simple);
            return;
        }
        if (simple) {
            // Takes over the reference returned by the finish call. It must be set before
            // finishConnect, which may deliver the client's first position.
            self->simple_ = simple;
            self->notifyHandler_ = g_signal_connect(simple, "notify::location",
                                                    G_CALLBACK(&GeoClueLocationService::onLocation), self);
        }
        self->finishConnect(simple ? LocationAuthorizationStatus::AuthorizedWhenInUse
                                   : LocationAuthorizationStatus::Denied);
    }

    static void onLocation(GObject*, GParamSpec*, gpointer data) {
        static_cast<GeoClueLocationService*>(data)->deliverCurrent();
    }

    // The common end of an attempt. The status is stored before the handlers are answered, so one
    // that asks the service again sees the new state.
    void finishConnect(LocationAuthorizationStatus status) {
        connecting_ = false;
        if (timeout_source_) {
            g_source_destroy(timeout_source_);
            timeout_source_ = nullptr;
        }
        g_clear_object(&cancellable_);
        status_ = status;
        answer(status);
        if (updating())
            deliverCurrent();
        else
            release();  // asked for permission only
    }

    // Each waiting handler is moved into its own posted block and the list is then cleared, so it
    // is answered once.
    void answer(LocationAuthorizationStatus status) {
        for (auto& handler : waiting_)
            mainQueue()->post([handler = std::move(handler), status] { handler(status); });
        waiting_.clear();
    }

    void deliverCurrent() {
        if (!updating() || !simple_) return;
        GClueLocation* loc = gclue_simple_get_location(simple_);
        // The client has no position yet; the notify signal will bring the first one.
        if (!loc) return;
        Location fix;
        fix.latitude = gclue_location_get_latitude(loc);
        fix.longitude = gclue_location_get_longitude(loc);
        double altitude = gclue_location_get_altitude(loc);
        // GeoClue marks unknown altitude with -G_MAXDOUBLE, unknown speed and heading with -1.
        fix.altitude = altitude <= -G_MAXDOUBLE ? std::numeric_limits<double>::quiet_NaN() : altitude;
        // Unknown speed and heading stay at -1, which getGPSDictionaryForLocation leaves out.
        fix.speed = gclue_location_get_speed(loc);
        fix.course = gclue_location_get_heading(loc);
        fix.horizontalAccuracy = gclue_location_get_accuracy(loc);
        fix.timestamp = std::chrono::system_clock::now();
        // The pair is seconds and microseconds since 1970. The type is checked because
        // g_variant_get requires a matching format; without a usable stamp the current time stays.
        if (GVariant* ts = gclue_location_get_timestamp(loc);
            ts && g_variant_is_of_type(ts, G_VARIANT_TYPE("(tt)"))) {
            guint64 seconds = 0, micro = 0;
            g_variant_get(ts, "(tt)", &seconds, &micro);
            if (seconds > 0)
                fix.timestamp = std::chrono::system_clock::time_point(
                    std::chrono::duration_cast<std::chrono::system_clock::duration>(
                        std::chrono::seconds(seconds) + std::chrono::microseconds(micro)));
        }
        deliver(fix);
    }

    void shutdownOnWorker() {
        if (cancellable_) g_cancellable_cancel(cancellable_);
        g_clear_object(&cancellable_);
        if (timeout_source_) g_source_destroy(timeout_source_);
        timeout_source_ = nullptr;
        release();
        connecting_ = false;
    }

    std::string desktopId_;
    std::chrono::milliseconds timeout_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    // Atomic because the worker writes it while authorizationStatus() may read it from another
    // thread.
    std::atomic<LocationAuthorizationStatus> status_{LocationAuthorizationStatus::NotDetermined};

    // Worker thread only.
    GClueSimple* simple_ = nullptr;
    // Valid only while simple_ is set.
    gulong notifyHandler_ = 0;
    GCancellable* cancellable_ = nullptr;
    GSource* timeout_source_ = nullptr;
    // True from connect() until finishConnect; it keeps a second request from starting another
    // client.
    bool connecting_ = false;
    std::vector<std::function<void(LocationAuthorizationStatus)>> waiting_;
};

}  // namespace

std::shared_ptr<LocationService> makeGeoClueLocationService(const std::string& desktopId,
                                                            std::chrono::milliseconds timeout) {
    // make_shared sets up the weak reference that deliver needs; a service built any other way
    // would lose its fixes.
    return std::make_shared<GeoClueLocationService>(desktopId, timeout);
}

std::shared_ptr<LocationService> makeLocationService(const std::optional<std::string>& fixedLocationSetting) {
    std::optional<std::string> setting = fixedLocationSetting;
    if (!setting) {
        // An empty variable counts as not set. An empty string passed as the argument does not: it
        // fails to parse and turns location off.
        if (const char* env = std::getenv("ARDENO_FIXED_LOCATION"); env && *env) setting = env;
    }
    if (!setting) return makeGeoClueLocationService();
    auto parsed = parseFixedLocation(*setting);
    if (!parsed) {
        // A mistyped setting must not silently put a wrong place into photos: no location at all.
        std::cerr << parsed.error() << "; location access is off\n";
        return std::make_shared<FixedLocationService>(std::nullopt);
    }
    // For "denied" the parsed optional is empty, which gives a service that refuses access.
    return std::make_shared<FixedLocationService>(*parsed);
}

}  // namespace ardeno
