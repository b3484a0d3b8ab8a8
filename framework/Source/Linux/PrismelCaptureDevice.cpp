#include "Linux/PrismelCaptureDevice.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/ImageCodec.h"

namespace prismel {

namespace {

std::mutex overrideMutex;
std::optional<std::vector<PrismelCaptureDevicePtr>> overriddenDevices;

// "front" or "back" in a property whose name speaks of the camera's location or facing.
int positionFromProperties(const GstStructure* props) {
    if (!props) return unspecifiedPosition;
    int found = unspecifiedPosition;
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
            if (std::strcmp(v, "front") == 0) *static_cast<int*>(data) = frontPosition;
            if (std::strcmp(v, "back") == 0 || std::strcmp(v, "rear") == 0)
                *static_cast<int*>(data) = backPosition;
            return TRUE;
        },
        &found);
    return found;
}

std::filesystem::path deviceNodeFromProperties(const GstStructure* props) {
    if (!props) return {};
    for (const char* key : {"api.v4l2.path", "device.path"}) {
        const char* v = gst_structure_get_string(props, key);
        if (v && std::strncmp(v, "/dev/", 5) == 0) return v;
    }
    return {};
}

}  // namespace

PrismelCaptureDevice::~PrismelCaptureDevice() {
    if (device_) gst_object_unref(device_);
}

PrismelCaptureDevicePtr PrismelCaptureDevice::testPattern(int position, int pattern, std::string name) {
    PrismelCaptureDevicePtr d(new PrismelCaptureDevice());
    d->kind_ = Kind::TestPattern;
    d->position_ = position;
    d->pattern_ = pattern;
    d->name_ = std::move(name);
    d->controls_ = ardeno::makeNoCameraControls();
    return d;
}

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
    std::lock_guard lock(overrideMutex);
    overriddenDevices = std::move(devices);
}

std::vector<PrismelCaptureDevicePtr> PrismelCaptureDevice::devices() {
    {
        std::lock_guard lock(overrideMutex);
        if (overriddenDevices) return *overriddenDevices;
    }
    gst_init(nullptr, nullptr);
    const char* choiceText = std::getenv("ARDENO_CAMERA");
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

    std::vector<PrismelCaptureDevicePtr> back, front, unplaced;
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    GstCaps* raw = gst_caps_new_empty_simple("video/x-raw");
    gst_device_monitor_add_filter(monitor, "Video/Source", raw);
    gst_caps_unref(raw);
    gst_device_monitor_start(monitor);
    GList* list = gst_device_monitor_get_devices(monitor);
    for (GList* l = list; l; l = l->next) {
        auto* device = GST_DEVICE(l->data);
        PrismelCaptureDevicePtr d(new PrismelCaptureDevice());
        d->kind_ = Kind::System;
        d->device_ = GST_DEVICE(gst_object_ref(device));
        gchar* name = gst_device_get_display_name(device);
        d->name_ = name ? name : "Camera";
        g_free(name);
        GstStructure* props = gst_device_get_properties(device);
        d->position_ = positionFromProperties(props);
        d->deviceNode_ = deviceNodeFromProperties(props);
        if (props) gst_structure_free(props);
        d->controls_ = ardeno::makeNoCameraControls();
        if (!d->deviceNode_.empty())
            if (auto controls = ardeno::makeV4L2CameraControls(d->deviceNode_)) d->controls_ = *controls;
        (d->position_ == backPosition ? back : d->position_ == frontPosition ? front : unplaced).push_back(d);
    }
    g_list_free_full(list, gst_object_unref);
    gst_device_monitor_stop(monitor);
    gst_object_unref(monitor);

    // Without positions the first camera is the back one and the others face the user.
    for (auto& d : unplaced) {
        d->position_ = back.empty() ? backPosition : frontPosition;
        (d->position_ == backPosition ? back : front).push_back(d);
    }
    back.insert(back.end(), front.begin(), front.end());
    return back;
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
            const ardeno::Bitmap rgba = image->bitmap().toRGBA();
            GstElement* bin = gst_bin_new("camera-source");
            GstElement* appsrc = gst_element_factory_make("appsrc", nullptr);
            GstElement* freeze = gst_element_factory_make("imagefreeze", nullptr);
            if (!appsrc || !freeze) {
                if (appsrc) gst_object_unref(appsrc);
                if (freeze) gst_object_unref(freeze);
                gst_object_unref(bin);
                return nullptr;
            }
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
            GstBuffer* buffer = gst_buffer_new_memdup(rgba.data(), rgba.byteCount());
            GST_BUFFER_PTS(buffer) = 0;
            gst_app_src_push_buffer(GST_APP_SRC(appsrc), buffer);
            gst_app_src_end_of_stream(GST_APP_SRC(appsrc));
            return bin;
        }
    }
    return nullptr;
}

}  // namespace prismel
