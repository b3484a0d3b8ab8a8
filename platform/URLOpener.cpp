/*
 * Checks and opens addresses through the desktop's default handlers, turning away text without a
 * scheme before GIO is asked for one.
 */
#include "platform/URLOpener.h"

#include <gio/gio.h>

namespace ardeno {

std::string urlScheme(const std::string& url) {
    gchar* scheme = g_uri_parse_scheme(url.c_str());
    std::string result = scheme ? scheme : "";
    g_free(scheme);
    return result;
}

bool DesktopURLOpener::canOpenURL(const std::string& url) {
    const std::string scheme = urlScheme(url);
    if (scheme.empty()) return false;
    // Only the existence of a handler matters, so the reference is dropped at once.
    GAppInfo* app = g_app_info_get_default_for_uri_scheme(scheme.c_str());
    if (!app) return false;
    g_object_unref(app);
    return true;
}

Expected<void> DesktopURLOpener::openURL(const std::string& url) {
    if (urlScheme(url).empty()) return makeError("\"" + url + "\" is not an address");
    GError* error = nullptr;
    // GIO looks up the handler itself, so canOpenURL() need not be called first.
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        std::string message = error ? error->message : "no application opens it";
        g_clear_error(&error);
        return makeError(url + ": " + message);
    }
    return {};
}

}  // namespace ardeno
