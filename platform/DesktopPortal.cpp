/*
 * Sends mail and open-with requests to the desktop portal and brings each answer back to the main
 * queue. Opening a client first checks over a short-lived bus connection that a portal can be
 * reached, then starts a worker thread with its own GLib loop. Each request travels to that thread
 * with a heap record holding the callback and a reference to the client. When the request ends,
 * both move on to the main queue, so the client outlives its requests and the worker thread is not
 * joined from itself.
 */
#include "platform/DesktopPortal.h"

#include <gio/gio.h>
#include <libportal/portal.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/MainQueue.h"

namespace ardeno {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr int kBusTimeoutMs = 1000;

// A private connection: the shared one exits the process when the bus goes away, and looking must
// never start a bus (the "autolaunch:" address would spawn dbus-launch).
GDBusConnection* connectToSessionBus() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) {
        g_clear_error(&error);
        return nullptr;
    }
    GDBusConnection* connection = nullptr;
    // As a message bus connection, GDBus sends the opening Hello, without which the bus would not
    // serve the name queries. For an autolaunch address the connection stays null, which callers
    // read as no bus.
    if (std::strncmp(address, "autolaunch:", 11) != 0)
        connection = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
    g_clear_error(&error);
    g_free(address);
    return connection;
}

// NameHasOwner takes the name and answers with a boolean; any other method is called without
// arguments and must answer with a list of names, which is searched here. An error or a timeout
// reads as not found.
bool busHasName(GDBusConnection* connection, const char* method, const char* name) {
    const bool byOwner = std::strcmp(method, "NameHasOwner") == 0;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method,
                                                  byOwner ? g_variant_new("(s)", name) : nullptr,
                                                  byOwner ? G_VARIANT_TYPE("(b)") : G_VARIANT_TYPE("(as)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, &error);
    g_clear_error(&error);
    if (!reply) return false;
    bool found = false;
    if (byOwner) {
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        found = owned;
    } else {
        GVariantIter* names = nullptr;
        g_variant_get(reply, "(as)", &names);
        // "&s" borrows each string from the reply, so the reply is released only after the search.
        const gchar* each = nullptr;
        while (!found && g_variant_iter_next(names, "&s", &each)) found = std::strcmp(each, name) == 0;
        g_variant_iter_free(names);
    }
    g_variant_unref(reply);
    return found;
}

// Takes ownership of error and frees it once its message has been copied. A cancelled request
// carries no error text, so callers tell it apart by the response alone.
PortalAnswer answerFrom(gboolean ok, GError* error) {
    PortalAnswer answer;
    if (ok) {
        answer.response = PortalResponse::Success;
    } else if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        answer.response = PortalResponse::Cancelled;
    } else {
        answer.response = PortalResponse::Failed;
        answer.error = error ? error->message : "the portal refused the request";
    }
    g_clear_error(&error);
    return answer;
}

}  // namespace

bool DesktopPortal::isAvailable() {
    GDBusConnection* connection = connectToSessionBus();
    if (!connection) return false;
    // The second question is asked only when nobody owns the name yet: a portal that the bus can
    // start on demand counts as available too.
    const bool found = busHasName(connection, "NameHasOwner", kPortalName) ||
                       busHasName(connection, "ListActivatableNames", kPortalName);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    return found;
}

// The GLib thread: its own main context, current on it for good, so libportal's answers arrive
// whatever runs the program's main loop.
struct DesktopPortal::Worker {
    // Members are initialised in the order they are declared, and the loop needs the context.
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    XdpPortal* portal = nullptr;
    std::thread thread;

    Worker() {
        std::mutex mutex;
        std::condition_variable ready;
        bool started = false;
        thread = std::thread([&] {
            // This comes before the portal is made, so that asynchronous work begun on this thread
            // reports back to this context.
            g_main_context_push_thread_default(context);
            portal = xdp_portal_new();
            {
                // Notified under the lock: the constructor's locals live only until it wakes.
                std::lock_guard lock(mutex);
                started = true;
                ready.notify_all();
            }
            g_main_loop_run(loop);
            // The portal is let go on the thread that made it, while its context is still current.
            g_clear_object(&portal);
            g_main_context_pop_thread_default(context);
        });
        std::unique_lock lock(mutex);
        // The condition covers a thread that signals before the wait begins as well as spurious
        // wake-ups. Once the constructor returns, portal has been set and run can hand it to
        // requests.
        ready.wait(lock, [&] { return started; });
    }
    ~Worker() {
        // The quit is queued on the context instead of being called directly. The thread reports
        // itself started just before it enters the loop, and a quit arriving in that gap would be
        // lost; a queued one waits until the loop runs.
        g_main_context_invoke(
            context,
            [](gpointer data) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(data));
                return G_SOURCE_REMOVE;
            },
            loop);
        // The thread uses loop and context to its end, so the join must precede both unrefs.
        thread.join();
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    // Runs a request on the GLib thread.
    void run(std::function<void(XdpPortal*)> request) {
        // The request outlives this call, so it moves to the heap. The destroy notifier at the end
        // frees it together with its Call, also when the source is destroyed without having run.
        auto* task = new std::function<void(XdpPortal*)>(std::move(request));
        struct Call {
            Worker* worker;
            std::function<void(XdpPortal*)>* task;
        };
        g_main_context_invoke_full(
            context, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* call = static_cast<Call*>(data);
                (*call->task)(call->worker->portal);
                return G_SOURCE_REMOVE;
            },
            new Call{this, task},
            [](gpointer data) {
                auto* call = static_cast<Call*>(data);
                delete call->task;
                delete call;
            });
    }
};

namespace {

// What a finished request hands to its callback: where to deliver the answer, and the client,
// kept until then.
struct Pending {
    std::function<void(PortalAnswer)> done;
    // Selects the finish function in requestFinished, which must match the call that began the
    // request.
    bool email = false;
    std::shared_ptr<DesktopPortal> client;
};

// Consumes pending, so it must be called exactly once per request.
void deliver(Pending* pending, PortalAnswer answer) {
    // The client goes on the main queue: its GLib thread cannot join itself.
    MainQueue::current().post([done = std::move(pending->done), client = std::move(pending->client),
                               answer = std::move(answer)]() mutable {
        if (done) done(answer);
        // Released after done has run. This may be the last reference, in which case the worker is
        // stopped and joined here.
        client.reset();
    });
    delete pending;
}

// Runs on the worker thread, whose context was current when the request began.
void requestFinished(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    GError* error = nullptr;
    const gboolean ok = pending->email ? xdp_portal_compose_email_finish(XDP_PORTAL(source), result, &error)
                                       : xdp_portal_open_uri_finish(XDP_PORTAL(source), result, &error);
    deliver(pending, answerFrom(ok, error));
}

}  // namespace

std::shared_ptr<DesktopPortal> DesktopPortal::open() {
    if (!isAvailable()) return nullptr;
    // The constructor is private, out of reach for make_shared.
    return std::shared_ptr<DesktopPortal>(new DesktopPortal());
}

DesktopPortal::DesktopPortal() : worker_(std::make_unique<Worker>()) {}

// Defaulted here, where Worker is a complete type that unique_ptr can delete.
DesktopPortal::~DesktopPortal() = default;

void DesktopPortal::composeEmail(const std::vector<std::string>& addresses, const std::string& subject,
                                 const std::vector<std::filesystem::path>& attachments,
                                 std::function<void(PortalAnswer)> done) {
    std::vector<std::string> paths;
    for (const auto& file : attachments) paths.push_back(file.string());
    // shared_from_this needs a client already owned by a shared_ptr, which open provides.
    auto* pending = new Pending{std::move(done), true, shared_from_this()};
    // Captured by value, because the task runs later on another thread; the pointer arrays are
    // built inside it and point into these copies.
    worker_->run([addresses, subject, paths, pending](XdpPortal* portal) {
        if (!portal) return deliver(pending, {PortalResponse::Failed, "no portal connection"});
        std::vector<const char*> to, files;
        for (const auto& a : addresses) to.push_back(a.c_str());
        for (const auto& p : paths) files.push_back(p.c_str());
        // Both arrays end with a null pointer, so two attachments make three entries. An empty
        // list is passed as a null pointer instead.
        to.push_back(nullptr);
        files.push_back(nullptr);
        xdp_portal_compose_email(portal, nullptr, addresses.empty() ? nullptr : to.data(), nullptr, nullptr,
                                 subject.c_str(), nullptr, paths.empty() ? nullptr : files.data(),
                                 XDP_EMAIL_FLAG_NONE, nullptr, requestFinished, pending);
    });
}

void DesktopPortal::openFileWithChooser(const std::filesystem::path& file,
                                        std::function<void(PortalAnswer)> done) {
    // A path that is not absolute gives no URI. The empty string then takes the Failed branch on
    // the worker, so done still gets its answer through the main queue.
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    std::string fileURI = uri ? uri : "";
    g_free(uri);
    auto* pending = new Pending{std::move(done), false, shared_from_this()};
    worker_->run([fileURI, pending](XdpPortal* portal) {
        if (!portal || fileURI.empty())
            return deliver(pending, {PortalResponse::Failed, "no portal connection"});
        xdp_portal_open_uri(portal, nullptr, fileURI.c_str(), XDP_OPEN_URI_FLAG_ASK, nullptr, requestFinished,
                            pending);
    });
}

}  // namespace ardeno
