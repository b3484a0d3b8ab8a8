/*
 * Decides which cameras the program sees, lists the sizes they offer and builds the GStreamer
 * source that plays one. A request for the list goes first to the test override, then to
 * ARDENO_CAMERA, and only then to a lazily started device monitor whose camera objects are kept
 * between calls. Changes travel the other way: the monitor's bus handler or a new override posts
 * one task per registered token to that observer's queue, and the observer asks for the list again
 * if it wants it. The override, the monitor's list and the observers have a mutex each, and no
 * observer callback runs while this code holds one of them.
 */
#include "Linux/PrismelCaptureDevice.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/ImageCodec.h"
#include "platform/MainQueue.h"

namespace prismel {

namespace {

std::mutex overrideMutex;
// Guarded by overrideMutex. An empty optional leaves the choice to the environment; an engaged one
// wins even when it holds no cameras, and then devices() returns before it touches GStreamer.
std::optional<std::vector<PrismelCaptureDevicePtr>> overriddenDevices;

// The queue is held as a plain pointer, so it has to outlive the registration.
struct DevicesObserver {
    ardeno::MainQueue* queue;
    std::function<void()> changed;
};
struct DevicesObservers {
    std::mutex mutex;
    std::map<int, DevicesObserver> byToken;
    // Incremented before use, so the first token is 1 and a caller may keep 0 for "not
    // registered".
    int lastToken = 0;
};
// Never destroyed: the device monitor's threads may still report while the program exits.
DevicesObservers& devicesObservers() {
    static auto* observers = new DevicesObservers;
    return *observers;
}

// "front" or "back" in a property whose name speaks of the camera's location or facing.
int positionFromProperties(const GstStructure* props) {
    if (!props) return unspecifiedPosition;
    int found = unspecifiedPosition;
    // The callback captures nothing, as a C function pointer requires, so the result travels
    // through the data pointer. Returning TRUE keeps the walk going; when several fields match,
    // the last one decides.
    gst_structure_foreach(
        props,
        [](GQuark field, const GValue* value, gpointer data) -> gboolean {
            const char* name = g_quark_to_string(field);
            if (!G_VALUE_HOLDS_STRING(value) || !name) return TRUE;
            if (!std::strstr(name, "location") && !std::strstr(name, "position") &&
                !std::strstr(name, "facing"))
                return TRUE;
            const char* v = g_value_get_string(value);
            if (!v) return TRUE;
            // The comparison is exact and case-sensitive: "front" counts, while "Front" or "front
            // camera" leaves the position as it was.
            if (std::strcmp(v, "front") == 0) *static_cast<int*>(data) = frontPosition;
            if (std::strcmp(v, "back") == 0 || std::strcmp(v, "rear") == 0)
                *static_cast<int*>(data) = backPosition;
            return TRUE;
        },
        &found);
    return found;
}

// Tries the keys in order and takes the first value under /dev/, so a missing or different
// api.v4l2.path still lets device.path answer. The text is copied into the path, which therefore
// stays valid after the caller frees the properties.
std::filesystem::path deviceNodeFromProperties(const GstStructure* props) {
    if (!props) return {};
    for (const char* key : {"api.v4l2.path", "device.path"}) {
        const char* v = gst_structure_get_string(props, key);
        if (v && std::strncmp(v, "/dev/", 5) == 0) return v;
    }
    return {};
}

// The largest value a caps field allows: an int, the top of a range or of a list; 0 when unsized.
int largestValue(const GValue* v) {
    if (!v) return 0;
    if (G_VALUE_HOLDS_INT(v)) return g_value_get_int(v);
    if (GST_VALUE_HOLDS_INT_RANGE(v)) return gst_value_get_int_range_max(v);
    // List entries go through the same function, so ranges inside a list count too: {640, [800,
    // 1280]} gives 1280.
    if (GST_VALUE_HOLDS_LIST(v)) {
        int largest = 0;
        for (guint i = 0; i < gst_value_list_get_size(v); ++i)
            largest = std::max(largest, largestValue(gst_value_list_get_value(v, i)));
        return largest;
    }
    return 0;
}

// Beyond this a source draws at any size asked (a test source, a converter) rather than naming a
// mode of its own.
constexpr int kLargestModeSide = 16384;

}  // namespace

std::vector<PrismelCaptureMode> captureModesOfCaps(const GstCaps* caps) {
    std::vector<PrismelCaptureMode> modes;
    if (!caps || gst_caps_is_any(caps)) return modes;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        const bool jpeg = gst_structure_has_name(s, "image/jpeg");
        // Other media types, such as video/x-h264, are left out because a mode can only say raw or
        // JPEG.
        if (!jpeg && !gst_structure_has_name(s, "video/x-raw")) continue;
        // The two maxima are taken separately. One caps structure allows any combination of its
        // fields' values, so widths {640, 1280} with heights {480, 960} do offer 1280x960.
        const PrismelCaptureMode mode{jpeg, largestValue(gst_structure_get_value(s, "width")),
                                      largestValue(gst_structure_get_value(s, "height"))};
        // Drops unsized entries, which largestValue reports as 0, and open ranges: a width of [1,
        // 2147483647] yields 2147483647, far above the limit.
        if (mode.width <= 0 || mode.height <= 0 || mode.width > kLargestModeSide ||
            mode.height > kLargestModeSide)
            continue;
        // Caps often repeat a size for each pixel format. The format is not part of a mode, so
        // YUY2 and NV12 at 640x480 become one entry, kept where it first appeared.
        if (std::find(modes.begin(), modes.end(), mode) == modes.end()) modes.push_back(mode);
    }
    return modes;
}

// MJPEG is tried as a whole group before raw, so even a small MJPEG mode beats a larger raw one.
// With standInModes() the answer is 1920x1440 MJPEG when it can be decoded, and 1280x960 raw when
// it cannot.
std::optional<PrismelCaptureMode> photoModeAmong(const std::vector<PrismelCaptureMode>& modes,
                                                 bool jpegDecodable) {
    std::optional<PrismelCaptureMode> best;
    // Widened before multiplying, since the modes may come from any caller: 50000 x 50000 is 2.5
    // billion, more than a 32-bit int holds.
    auto area = [](const PrismelCaptureMode& m) { return static_cast<long long>(m.width) * m.height; };
    for (const bool jpeg : {true, false}) {
        if (jpeg && !jpegDecodable) continue;
        // The strict comparison keeps the earlier of two modes with equal area.
        for (const auto& m : modes)
            if (m.jpeg == jpeg && (!best || area(m) > area(*best))) best = m;
        if (best) return best;
    }
    // Reached with no mode at all, or with only MJPEG modes that cannot be decoded.
    return best;
}

// The system's cameras: one device monitor for the life of the program, and one object per device
// it reports, so that a camera keeps its identity (and its position) while it stays plugged in.
struct SystemCameras {
    // Never destroyed: the monitor's provider threads may still report during the program's exit.
    static SystemCameras& shared() {
        static auto* cameras = new SystemCameras;
        return *cameras;
    }

    // Matches what the monitor reports against known_ by GstDevice pointer, reuses the objects
    // found and describes the rest. The lock covers the lazy start as well, so two first callers
    // cannot create two monitors.
    std::vector<PrismelCaptureDevicePtr> list() {
        std::lock_guard lock(mutex_);
        if (!monitor_) start();
        std::vector<PrismelCaptureDevicePtr> present, fresh;
        GList* list = gst_device_monitor_get_devices(monitor_);
        for (GList* l = list; l; l = l->next) {
            auto* device = GST_DEVICE(l->data);
            PrismelCaptureDevicePtr known;
            // Comparing addresses is enough because an object in known_ holds a reference to its
            // GstDevice, so that address cannot be reused for another device meanwhile.
            for (const auto& k : known_)
                if (k->device_ == device) known = k;
            if (!known) {
                known = describe(device);
                fresh.push_back(known);
            }
            present.push_back(known);
        }
        // Frees the list together with the reference it holds on each device; describe() has taken
        // its own by then.
        g_list_free_full(list, gst_object_unref);
        // A camera that does not say where it faces: the first is the back one, others face the user.
        for (const auto& d : fresh) {
            if (d->position_ != unspecifiedPosition) continue;
            bool back = false;
            for (const auto& p : present) back = back || p->position_ == backPosition;
            d->position_ = back ? frontPosition : backPosition;
        }
        // Replacing the list forgets unplugged cameras, and is done before the sorting so that
        // known_ stays in discovery order.
        known_ = present;
        std::stable_partition(present.begin(), present.end(),
                              [](const PrismelCaptureDevicePtr& d) { return d->position_ == backPosition; });
        return present;
    }

private:
    // Called with mutex_ held, once, by the first list(). The bus handler is installed before the
    // monitor starts so that no early message ends up queued on the bus.
    void start() {
        monitor_ = gst_device_monitor_new();
        GstCaps* raw = gst_caps_new_empty_simple("video/x-raw");
        // Only devices whose caps intersect video/x-raw pass the filter. It keeps its own
        // reference to the caps, hence the unref below.
        gst_device_monitor_add_filter(monitor_, "Video/Source", raw);
        gst_caps_unref(raw);
        // Nobody runs a main loop for this bus: its messages are handled on the thread that posts
        // them, which only hands the news to the observers' queues.
        GstBus* bus = gst_device_monitor_get_bus(monitor_);
        gst_bus_set_sync_handler(
            bus,
            [](GstBus*, GstMessage* message, gpointer) -> GstBusSyncReply {
                switch (GST_MESSAGE_TYPE(message)) {
                    case GST_MESSAGE_DEVICE_ADDED:
                    case GST_MESSAGE_DEVICE_REMOVED:
                    case GST_MESSAGE_DEVICE_CHANGED:
                        // This may run on a provider's thread, or inside start() while mutex_ is
                        // held, so it must not call list(): the mutex is not recursive.
                        PrismelCaptureDevice::devicesChanged();
                        break;
                    default:
                        break;
                }
                // A sync handler that answers GST_BUS_DROP has to release the message itself.
                // Dropping also keeps messages from piling up on a bus nobody reads.
                gst_message_unref(message);
                return GST_BUS_DROP;
            },
            nullptr, nullptr);
        gst_object_unref(bus);
        // Without a provider that can watch, the list is what a probe finds at each call.
        if (!gst_device_monitor_start(monitor_))
            std::fprintf(stderr, "Cameras plugged in later will not be noticed: no device monitor runs\n");
    }

    static PrismelCaptureDevicePtr describe(GstDevice* device) {
        // The constructor is private, so std::make_shared cannot reach it; this struct can, as a
        // friend.
        PrismelCaptureDevicePtr d(new PrismelCaptureDevice());
        d->kind_ = PrismelCaptureDevice::Kind::System;
        // This reference belongs to the camera object and is released in its destructor.
        d->device_ = GST_DEVICE(gst_object_ref(device));
        gchar* name = gst_device_get_display_name(device);
        d->name_ = name ? name : "Camera";
        g_free(name);
        GstStructure* props = gst_device_get_properties(device);
        d->position_ = positionFromProperties(props);
        d->deviceNode_ = deviceNodeFromProperties(props);
        if (props) gst_structure_free(props);
        // Set first so that controls() has something to dereference even when there is no device
        // node or its V4L2 controls cannot be made.
        d->controls_ = ardeno::makeNoCameraControls();
        if (!d->deviceNode_.empty())
            if (auto controls = ardeno::makeV4L2CameraControls(d->deviceNode_)) d->controls_ = *controls;
        return d;
    }

    std::mutex mutex_;
    GstDeviceMonitor* monitor_ = nullptr;
    std::vector<PrismelCaptureDevicePtr> known_;
};

PrismelCaptureDevice::~PrismelCaptureDevice() {
    if (device_) gst_object_unref(device_);
}

std::vector<PrismelCaptureMode> PrismelCaptureDevice::standInModes() {
    return {{false, 640, 480}, {false, 1280, 960}, {true, 1920, 1440}};
}

PrismelCaptureDevicePtr PrismelCaptureDevice::testPattern(int position, int pattern, std::string name,
                                                          std::vector<PrismelCaptureMode> modes) {
    PrismelCaptureDevicePtr d(new PrismelCaptureDevice());
    d->kind_ = Kind::TestPattern;
    d->position_ = position;
    d->pattern_ = pattern;
    d->name_ = std::move(name);
    d->modes_ = std::move(modes);
    d->controls_ = ardeno::makeNoCameraControls();
    return d;
}

// Only records the path; the file is read when createSourceElement() runs. modes_ stays empty, so
// modes() reports no sizes for a photo.
PrismelCaptureDevicePtr PrismelCaptureDevice::stillPhoto(std::filesystem::path photo) {
    PrismelCaptureDevicePtr d(new PrismelCaptureDevice());
    d->kind_ = Kind::StillPhoto;
    d->position_ = backPosition;
    d->photo_ = std::move(photo);
    d->name_ = "Photo " + d->photo_.filename().string();
    d->controls_ = ardeno::makeNoCameraControls();
    return d;
}

void PrismelCaptureDevice::overrideDevicesForTesting(
    std::optional<std::vector<PrismelCaptureDevicePtr>> devices) {
    {
        std::lock_guard lock(overrideMutex);
        overriddenDevices = std::move(devices);
    }
    // Called after the lock is released, as observers usually answer by calling devices(), which
    // takes overrideMutex again.
    devicesChanged();
}

std::vector<PrismelCaptureDevicePtr> PrismelCaptureDevice::devices() {
    {
        std::lock_guard lock(overrideMutex);
        if (overriddenDevices) return *overriddenDevices;
    }
    // Repeated calls are harmless: GStreamer returns at once when it is already initialised.
    gst_init(nullptr, nullptr);
    const char* choiceText = std::getenv("ARDENO_CAMERA");
    // An unset variable and an empty one look the same from here on, and both lead to the system's
    // cameras.
    const std::string choice = choiceText ? choiceText : "";
    // videotestsrc patterns: 0 SMPTE bars for the back camera, 18 a moving ball for the front.
    if (choice == "test")
        return {testPattern(backPosition, 0, "Test pattern (back)"),
                testPattern(frontPosition, 18, "Test pattern (front)")};
    if (choice == "test-back") return {testPattern(backPosition, 0, "Test pattern (back)")};
    if (choice == "none") return {};
    if (choice == "photo") {
        const char* photo = std::getenv("ARDENO_CAMERA_PHOTO");
        if (!photo || !*photo) {
            std::fprintf(stderr, "ARDENO_CAMERA=photo needs ARDENO_CAMERA_PHOTO, the photo to play\n");
            return {};
        }
        return {stillPhoto(photo)};
    }
    if (!choice.empty() && choice != "system") {
        std::fprintf(stderr,
                     "ARDENO_CAMERA: unknown choice; known are system, test, test-back, photo, none\n");
        return {};
    }

    return SystemCameras::shared().list();
}

// Builds the current list anew through devices(). System cameras are compared by object alone,
// which works because SystemCameras returns the same object while the device stays listed.
bool PrismelCaptureDevice::isPresent(const PrismelCaptureDevicePtr& camera) {
    if (!camera) return false;
    for (const auto& d : devices()) {
        if (d == camera) return true;
        // Stand-ins are made afresh for every list: the same kind, place and picture is the same one.
        if (d->kind_ != Kind::System && d->kind_ == camera->kind_ && d->position_ == camera->position_ &&
            d->pattern_ == camera->pattern_ && d->photo_ == camera->photo_ && d->name_ == camera->name_)
            return true;
    }
    return false;
}

int PrismelCaptureDevice::addDevicesObserver(std::function<void()> changed) {
    auto& observers = devicesObservers();
    std::lock_guard lock(observers.mutex);
    // The queue is taken from the calling thread's context, so the place of registration decides
    // where the callback runs.
    observers.byToken[++observers.lastToken] = {&ardeno::MainQueue::current(), std::move(changed)};
    return observers.lastToken;
}

void PrismelCaptureDevice::removeDevicesObserver(int token) {
    auto& observers = devicesObservers();
    std::lock_guard lock(observers.mutex);
    observers.byToken.erase(token);
}

// Tasks are posted under the observers' mutex and lock it again when they run, so this relies on
// post() deferring them rather than running them in place.
void PrismelCaptureDevice::devicesChanged() {
    auto& observers = devicesObservers();
    std::lock_guard lock(observers.mutex);
    for (const auto& [token, observer] : observers.byToken)
        observer.queue->post([token = token] {
            auto& observers = devicesObservers();
            std::function<void()> changed;
            {
                std::lock_guard lock(observers.mutex);
                const auto found = observers.byToken.find(token);
                if (found == observers.byToken.end()) return;
                // Copied out so that the call happens without the lock; the callback may then add
                // or remove observers, itself included.
                changed = found->second.changed;
            }
            changed();
        });
}

std::vector<PrismelCaptureMode> PrismelCaptureDevice::modes() const {
    if (kind_ != Kind::System) return modes_;
    if (!device_) return {};
    // The caps come with a reference to give back, or as null, which captureModesOfCaps turns into
    // an empty list.
    GstCaps* caps = gst_device_get_caps(device_);
    auto modes = captureModesOfCaps(caps);
    if (caps) gst_caps_unref(caps);
    return modes;
}

GstElement* PrismelCaptureDevice::createSourceElement(const PrismelCaptureMode& mode) const {
    if (kind_ != Kind::TestPattern) return createSourceElement();
    GstElement* src = gst_element_factory_make("videotestsrc", nullptr);
    if (!src) return nullptr;
    g_object_set(src, "is-live", TRUE, "pattern", pattern_, nullptr);
    // A raw source carries no size of its own: videotestsrc draws at whatever size the caps after
    // it negotiate.
    if (!mode.jpeg) {
        gst_object_set_name(GST_OBJECT(src), "camera-source");
        return src;
    }
    GstElement* size = gst_element_factory_make("capsfilter", nullptr);
    GstElement* encode = gst_element_factory_make("jpegenc", nullptr);
    if (!size || !encode) {
        // None of these is in a bin yet, so each one that was created has to be released singly.
        for (GstElement* e : {src, size, encode})
            if (e) gst_object_unref(e);
        return nullptr;
    }
    // Fixes the size ahead of the encoder: for a 1920x1440 MJPEG mode, videotestsrc draws
    // 1920x1440 raw frames and jpegenc turns them into image/jpeg.
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, mode.width, "height", G_TYPE_INT,
                                        mode.height, nullptr);
    g_object_set(size, "caps", caps, nullptr);
    gst_caps_unref(caps);
    GstElement* bin = gst_bin_new("camera-source");
    // From here the bin owns the three elements. They must share it before they can be linked.
    gst_bin_add_many(GST_BIN(bin), src, size, encode, nullptr);
    gst_element_link_many(src, size, encode, nullptr);
    // A bin has no pads of its own, so the encoder's output is exposed as the bin's "src", letting
    // callers link it like a single element. The pad lookup returned a reference, dropped after
    // use.
    GstPad* pad = gst_element_get_static_pad(encode, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
    gst_object_unref(pad);
    return bin;
}

GstElement* PrismelCaptureDevice::createSourceElement() const {
    switch (kind_) {
        case Kind::System:
            return device_ ? gst_device_create_element(device_, "camera-source") : nullptr;
        case Kind::TestPattern: {
            GstElement* src = gst_element_factory_make("videotestsrc", "camera-source");
            if (src) g_object_set(src, "is-live", TRUE, "pattern", pattern_, nullptr);
            return src;
        }
        case Kind::StillPhoto: {
            // Decoded here, pushed once, and repeated live by imagefreeze.
            auto image = ardeno::decodeImageFile(photo_);
            if (!image || image->empty()) {
                std::fprintf(stderr, "The photo to play as a camera cannot be read: %s\n",
                             image ? "no pixels" : image.error().c_str());
                return nullptr;
            }
            // Converted so that the bytes match the RGBA caps below, whatever layout the decoder
            // produced.
            const ardeno::Bitmap rgba = image->bitmap().toRGBA();
            GstElement* bin = gst_bin_new("camera-source");
            GstElement* appsrc = gst_element_factory_make("appsrc", nullptr);
            GstElement* freeze = gst_element_factory_make("imagefreeze", nullptr);
            // The elements join the bin only later, so on failure they and the bin are released
            // separately.
            if (!appsrc || !freeze) {
                if (appsrc) gst_object_unref(appsrc);
                if (freeze) gst_object_unref(freeze);
                gst_object_unref(bin);
                return nullptr;
            }
            // A frame rate of 0/1 marks a single picture without a rate; imagefreeze settles the
            // rate with what follows it.
            GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", "width",
                                                G_TYPE_INT, rgba.width(), "height", G_TYPE_INT, rgba.height(),
                                                "framerate", GST_TYPE_FRACTION, 0, 1, nullptr);
            g_object_set(appsrc, "caps", caps, "format", GST_FORMAT_TIME, nullptr);
            gst_caps_unref(caps);
            g_object_set(freeze, "is-live", TRUE, nullptr);
            gst_bin_add_many(GST_BIN(bin), appsrc, freeze, nullptr);
            gst_element_link(appsrc, freeze);
            GstPad* pad = gst_element_get_static_pad(freeze, "src");
            gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
            gst_object_unref(pad);
            // The pixels are copied because rgba ends with this function while the pipeline plays
            // later. GStreamer reads plain RGBA rows as width * 4 bytes, 2560 for a 640 pixel wide
            // photo, so the bitmap must be packed that way.
            GstBuffer* buffer = gst_buffer_new_memdup(rgba.data(), rgba.byteCount());
            GST_BUFFER_PTS(buffer) = 0;
            // The push takes over the buffer, so there is no unref here. Ending the stream
            // afterwards says no second picture follows; imagefreeze goes on repeating the one it
            // has.
            gst_app_src_push_buffer(GST_APP_SRC(appsrc), buffer);
            gst_app_src_end_of_stream(GST_APP_SRC(appsrc));
            return bin;
        }
    }
    return nullptr;
}

}  // namespace prismel
