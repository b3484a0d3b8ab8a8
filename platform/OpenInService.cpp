/*
 * Hands files to other applications in two ways: through a portal dialog, which answers by
 * callback, or through a list of registered applications followed by a launch, which answer by
 * return value. The ids in the listed entries are what launch() looks up among the installed
 * applications. Nothing is remembered between calls, so an application removed after it was listed
 * is reported by launch() as not installed.
 */
#include "platform/OpenInService.h"

#include <gio/gio.h>

#include <algorithm>

#include "platform/DesktopPortal.h"
#include "platform/MainQueue.h"

namespace ardeno {

namespace {

// GIO can give a null id, and a std::string must not be built from null, so null becomes empty.
// The entry holds copies and outlives the GAppInfo.
ApplicationEntry entryFor(GAppInfo* app) {
    const char* id = g_app_info_get_id(app);
    const char* name = g_app_info_get_name(app);
    return {id ? id : "", name ? name : ""};
}

}  // namespace

bool DesktopOpenInService::hasDesktopChooser() { return DesktopPortal::isAvailable(); }

void DesktopOpenInService::openWithDesktopChooser(const std::filesystem::path& file,
                                                  std::function<void(Expected<void>)> done) {
    auto portal = DesktopPortal::open();
    if (!portal) {
        // Posted rather than called here, so the caller does not get its answer before this method
        // has returned.
        MainQueue::current().post([done = std::move(done)] { done(makeError("no desktop portal answers")); });
        return;
    }
    portal->openFileWithChooser(file, [done = std::move(done)](const PortalAnswer& answer) {
        // Every response but Failed, a cancelled dialog included, ends without an error.
        if (answer.response == PortalResponse::Failed)
            done(makeError(answer.error));
        else
            done({});
    });
}

std::vector<ApplicationEntry> DesktopOpenInService::applicationsForContentType(
    const std::string& contentType) {
    std::vector<ApplicationEntry> entries;
    if (GAppInfo* preferred = g_app_info_get_default_for_type(contentType.c_str(), FALSE)) {
        entries.push_back(entryFor(preferred));
        g_object_unref(preferred);
    }
    GList* all = g_app_info_get_all_for_type(contentType.c_str());
    for (GList* item = all; item; item = item->next) {
        ApplicationEntry entry = entryFor(G_APP_INFO(item->data));
        // The default usually turns up again in the full list: default A with the list B, A, C
        // gives A, B, C. Entries without an id are left out here because launch() finds
        // applications by id.
        if (!entry.id.empty() && std::find(entries.begin(), entries.end(), entry) == entries.end())
            entries.push_back(entry);
    }
    g_list_free_full(all, g_object_unref);
    return entries;
}

std::optional<ApplicationEntry> DesktopOpenInService::applicationForURLScheme(const std::string& scheme) {
    GAppInfo* app = g_app_info_get_default_for_uri_scheme(scheme.c_str());
    if (!app) return std::nullopt;
    ApplicationEntry entry = entryFor(app);
    g_object_unref(app);
    return entry;
}

Expected<void> DesktopOpenInService::launch(const std::string& applicationId,
                                            const std::filesystem::path& file) {
    GAppInfo* chosen = nullptr;
    GList* all = g_app_info_get_all();
    // The match needs a reference of its own, as freeing the list drops the list's references.
    for (GList* item = all; item && !chosen; item = item->next)
        if (const char* id = g_app_info_get_id(G_APP_INFO(item->data)); id && applicationId == id)
            chosen = G_APP_INFO(g_object_ref(item->data));
    g_list_free_full(all, g_object_unref);
    if (!chosen) return makeError("the application " + applicationId + " is not installed");

    // GIO starts the program from its desktop entry with the file as one argument of its own, and
    // does not wait for it.
    GFile* target = g_file_new_for_path(file.c_str());
    GList files{target, nullptr, nullptr};
    GError* error = nullptr;
    const bool launched = g_app_info_launch(chosen, &files, nullptr, &error);
    // The message and the name are copied before the error and the application they come from are
    // released.
    std::string message = launched ? "" : (error ? error->message : "it could not be started");
    const std::string name = entryFor(chosen).name;
    g_clear_error(&error);
    g_object_unref(target);
    g_object_unref(chosen);
    if (!launched) return makeError(name + ": " + message);
    return {};
}

}  // namespace ardeno
