/*
 * Checks how photos, mail and web addresses are handed to other programs, by letting real
 * handovers happen and looking at what arrived. Without a portal, recorder applications registered
 * with a test desktop note their arguments and the files they were given. With one, a fake portal
 * on a private session bus takes the requests on its own thread and answers them. The portal tests
 * need the bus up before the fake portal starts, and the portal gone before the bus is taken down.
 * File names and addresses full of shell syntax run through several tests, and a file called
 * "pwned" in the working folder would show that a shell had read them.
 */
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "MainQueueTest.h"
#include "RecordingDesktop.h"
#include "TempDirectory.h"
#include "platform/DesktopPortal.h"
#include "platform/ImageCodec.h"
#include "platform/MailComposer.h"
#include "platform/OpenInService.h"
#include "platform/URLOpener.h"

namespace ardeno {
namespace {

// Before anything asks GIO about applications.
test::RecordingDesktop& desktop = test::RecordingDesktop::instance();

// Names a shell would take apart: quotes, spaces, separators and substitutions.
constexpr const char* kHostileName = "it's \"a\" photo; touch pwned $(touch pwned) `touch pwned`.jpeg";

// A private session bus. GTestDBus clears DISPLAY and XDG_RUNTIME_DIR on its way up and down;
// the recording desktop's xdg-utils need them back.
class PrivateSessionBus {
public:
    // The two variables are copied in the initializer list, before the bus starts and clears them.
    PrivateSessionBus() : display_(g_getenv("DISPLAY")), runtime_(g_getenv("XDG_RUNTIME_DIR")) {
        g_test_dbus_up(bus_);
        restore();
    }
    ~PrivateSessionBus() {
        if (bus_) down();
    }
    // Waits for the process's shared connection to this bus to go: nothing may still hold it.
    void down() {
        // GLib waits here for the shared connection to be released, so a client still holding a
        // reference would make this step fail.
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
        // Marks the bus as gone, so the destructor does not take it down a second time after a
        // test has called down() itself.
        bus_ = nullptr;
        restore();
    }
    // Valid only between construction and down(), since it asks the bus object itself.
    const char* address() const { return g_test_dbus_get_bus_address(bus_); }

private:
    void restore() {
        g_setenv("DISPLAY", display_.c_str(), TRUE);
        g_setenv("XDG_RUNTIME_DIR", runtime_.c_str(), TRUE);
    }
    std::string display_, runtime_;
    GTestDBus* bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
};

// Runs each test inside a temporary working folder with a main queue, and removes the registered
// recorders afterwards so the next test starts with no applications.
class DesktopServices : public test::MainQueueTest {
protected:
    void SetUp() override {
        MainQueueTest::SetUp();
        // Whatever a shell would run lands here, where the test looks for it.
        previousFolder_ = std::filesystem::current_path();
        // The hostile names run "touch pwned" with a relative path, so the file would appear in
        // the current folder; that is why the process itself moves there.
        std::filesystem::current_path(workFolder_.path());
    }
    void TearDown() override {
        // Done before the fixture is destroyed, because workFolder_ is deleted then and the
        // process should not be standing in it.
        std::filesystem::current_path(previousFolder_);
        desktop.unregisterAll();
        MainQueueTest::TearDown();
    }
    // Creates the missing parent folders first, so a test can use a hostile folder name as well as
    // a hostile file name. The path comes back unchanged for use in the same expression.
    std::filesystem::path writeFile(const std::filesystem::path& path, std::vector<std::uint8_t> bytes) {
        std::filesystem::create_directories(path.parent_path());
        EXPECT_TRUE(writeFileAtomically(path, bytes).ok());
        return path;
    }
    bool shellRan() const { return std::filesystem::exists(workFolder_ / "pwned"); }

    test::TempDirectory workFolder_{"ardeno-share"};
    std::filesystem::path previousFolder_;
};

TEST_F(DesktopServices, WithNoPortalAndNoApplicationsEveryServiceSaysNo) {
    EXPECT_FALSE(DesktopPortal::isAvailable());
    EXPECT_EQ(DesktopPortal::open(), nullptr);

    DesktopMailComposer mail(workFolder_ / "outbox");
    EXPECT_FALSE(mail.canSendMail());

    DesktopOpenInService openIn;
    EXPECT_FALSE(openIn.hasDesktopChooser());
    EXPECT_TRUE(openIn.applicationsForContentType("image/jpeg").empty());
    EXPECT_FALSE(openIn.applicationForURLScheme("instagram").has_value());
    const auto photo = writeFile(workFolder_ / "photo.jpeg", {1, 2, 3});
    // An unknown application id must come back as an error with a readable reason, even though the
    // photo itself exists.
    auto launched = openIn.launch("nothing.desktop", photo);
    ASSERT_FALSE(launched.ok());
    EXPECT_NE(launched.error().find("not installed"), std::string::npos);

    DesktopURLOpener urls;
    EXPECT_FALSE(urls.canOpenURL("instagram:"));
    EXPECT_FALSE(urls.canOpenURL("not an address"));
    EXPECT_FALSE(urls.openURL("https://example.org/").ok());
    EXPECT_FALSE(urls.openURL("not an address").ok());
}

TEST_F(DesktopServices, APortalCountsOnlyWhenItIsOnTheSessionBus) {
    // A private session bus: first without a portal, then with something owning its name.
    PrivateSessionBus bus;
    EXPECT_FALSE(DesktopPortal::isAvailable());

    GError* error = nullptr;
    // A connection separate from the process's shared one plays the portal's part. It can then be
    // closed to give up the name without touching the connection that isAvailable() may be using.
    GDBusConnection* owner = g_dbus_connection_new_for_address_sync(
        bus.address(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(owner, nullptr) << error->message;
    // Owning the well-known name is all this test provides: no object is registered behind it, so
    // isAvailable() has to answer from the name alone.
    GVariant* reply = g_dbus_connection_call_sync(
        owner, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    ASSERT_NE(reply, nullptr) << error->message;
    g_variant_unref(reply);
    EXPECT_TRUE(DesktopPortal::isAvailable());

    // Closing the connection makes the bus release the name; the reference is dropped separately.
    g_dbus_connection_close_sync(owner, nullptr, nullptr);
    g_object_unref(owner);
    bus.down();
    EXPECT_FALSE(DesktopPortal::isAvailable());
}

TEST_F(DesktopServices, TheRegisteredApplicationsAreOfferedAndAnswerTheirSchemes) {
    desktop.registerRecorder("viewer", "Photo Recorder", {"image/jpeg"}, "%f");
    desktop.registerRecorder("instagram", "Instagram Recorder", {"x-scheme-handler/instagram"});
    DesktopOpenInService openIn;
    // The recorder's short name becomes the application id with ".desktop" added: "viewer" is
    // offered as "viewer.desktop".
    EXPECT_EQ(openIn.applicationsForContentType("image/jpeg"),
              (std::vector<ApplicationEntry>{{"viewer.desktop", "Photo Recorder"}}));
    EXPECT_EQ(openIn.applicationForURLScheme("instagram"),
              (ApplicationEntry{"instagram.desktop", "Instagram Recorder"}));
    EXPECT_FALSE(openIn.applicationForURLScheme("tumblr").has_value());
    DesktopURLOpener urls;
    EXPECT_TRUE(urls.canOpenURL("instagram:"));
    EXPECT_FALSE(urls.canOpenURL("tumblr:"));
}

TEST_F(DesktopServices, AFileNameNeverReachesAShell) {
    desktop.registerRecorder("viewer", "Photo Recorder", {"image/jpeg"}, "%f");
    const std::vector<std::uint8_t> bytes{0xff, 0xd8, 'x', 0xff, 0xd9};
    // Both the folder and the file name carry spaces, quotes and separators, so quoting just the
    // last part of the path would not be enough.
    const auto photo = writeFile(workFolder_ / "a b; c'd" / kHostileName, bytes);

    DesktopOpenInService openIn;
    ASSERT_TRUE(openIn.launch("viewer.desktop", photo).ok());
    const auto calls = desktop.waitForCalls("viewer", 1);
    ASSERT_EQ(calls.size(), 1u);
    // One argument equal to the whole path shows that nothing was split at a space, unquoted or
    // substituted on the way.
    EXPECT_EQ(calls[0].arguments, std::vector<std::string>{photo.string()});
    EXPECT_EQ(calls[0].files[0], bytes);
    EXPECT_FALSE(shellRan());
}

TEST_F(DesktopServices, AnAddressNeverReachesAShell) {
    desktop.registerRecorder("browser", "Browser Recorder", {"x-scheme-handler/https"});
    // Mixes percent escapes with raw quotes, a semicolon, spaces and both forms of command
    // substitution. The browser must receive the text unchanged, neither decoded nor escaped
    // again.
    const std::string address =
        "https://example.org/?q=%22a%22;touch%20pwned&r='$(touch pwned)'`touch pwned`";
    DesktopURLOpener urls;
    ASSERT_TRUE(urls.canOpenURL(address));
    ASSERT_TRUE(urls.openURL(address).ok());
    const auto calls = desktop.waitForCalls("browser", 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments, std::vector<std::string>{address});
    EXPECT_FALSE(shellRan());
}

TEST_F(DesktopServices, MailGoesThroughXdgEmailWithItsAttachmentUnderItsOwnName) {
    desktop.registerRecorder("mail", "Mail Recorder", {"x-scheme-handler/mailto"});
    // The composer's folder has a semicolon and both kinds of quotes in its name, so the
    // attachment's location is tested along with its file name.
    DesktopMailComposer mail(workFolder_ / "out box; 'x' \"y\"");
    ASSERT_TRUE(mail.canSendMail());

    MailMessage message;
    // The second recipient has the form of a command line option. It must be neither obeyed nor
    // mailed to, which is why "injected" may not turn up in the address below.
    message.toRecipients = {"friend@example.org", "--body=injected"};
    message.subject = "From Ardeno Film";
    message.attachments.push_back({{1, 2, 3, 4}, "image/jpeg", "ArdenoFilm.jpeg"});
    std::optional<MailComposeResult> result;
    mail.compose(message, [&](MailComposeResult r, const std::string&) { result = r; });

    const auto calls = desktop.waitForCalls("mail", 1);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].arguments.size(), 1u);
    const std::string& address = calls[0].arguments[0];
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the address begins with this text. The part after "attach=" depends on the temporary folder
    // and is checked by its ending name alone.
    EXPECT_EQ(address.rfind("mailto:friend@example.org?subject=From%20Ardeno%20Film&attach=", 0), 0u)
        << address;
    EXPECT_NE(address.find("/ArdenoFilm.jpeg"), std::string::npos) << address;
    EXPECT_EQ(address.find("injected"), std::string::npos) << address;
    EXPECT_EQ(calls[0].files[0], (std::vector<std::uint8_t>{1, 2, 3, 4}));
    // The recorder having run is not enough: the result is delivered through the main queue, which
    // has to turn before the callback is seen.
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, MailComposeResult::Sent);
    EXPECT_FALSE(shellRan());
}

TEST_F(DesktopServices, AMailThatCannotBeHandedOverFails) {
    // xdg-email finds no mail program: a failure, reported once it has given up.
    DesktopMailComposer mail(workFolder_ / "outbox");
    MailMessage message;
    message.subject = "From Ardeno Film";
    std::optional<MailComposeResult> result;
    mail.compose(message, [&](MailComposeResult r, const std::string&) { result = r; });
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, MailComposeResult::Failed);

    // An attachment name that is a path is refused before anything starts.
    message.attachments.push_back({{1}, "image/jpeg", "../escape.jpeg"});
    // Without this the wait below would end at once on the Failed left from the first mail, and
    // the second would go unchecked.
    result.reset();
    mail.compose(message, [&](MailComposeResult r, const std::string&) { result = r; });
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, MailComposeResult::Failed);
    // Joined to the outbox folder, "../escape.jpeg" would land one level up, directly in the work
    // folder, so that is where the test looks.
    EXPECT_FALSE(std::filesystem::exists(workFolder_ / "escape.jpeg"));
}

// A desktop portal of the test's own on a private session bus: it answers the e-mail and
// open-file requests as xdg-desktop-portal does, and records what each carried, reading the
// files through the descriptors it was handed.
class FakePortal {
public:
    // What one call carried. Subject and addresses are filled for ComposeEmail, ask for OpenFile,
    // and files for both.
    struct Request {
        std::string method;
        std::string subject;
        std::vector<std::string> addresses;
        std::vector<std::vector<std::uint8_t>> files;
        bool ask = false;
    };

    // Returns once the portal can be called. The lock is taken before the thread starts and
    // released by the wait, so the thread cannot announce itself unnoticed. The private bus must
    // already be up, because run() reads its address from the environment.
    explicit FakePortal(std::uint32_t response) : response_(response) {
        std::unique_lock lock(mutex_);
        thread_ = std::thread([this] { run(); });
        ready_.wait(lock, [this] { return started_; });
    }
    ~FakePortal() {
        // The quit is queued to the portal's thread, which owns the context from its first step
        // on. It therefore runs inside the loop and cannot be lost if the loop has not quite
        // started yet.
        g_main_context_invoke(
            context_,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        // The thread uses the loop and the context until it ends, so they are released after the
        // join.
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    // Returns a copy, since the portal's thread may append while the test is reading.
    std::vector<Request> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // Describes just the calls the tests need. GDBus checks incoming arguments against these
    // signatures before methodCall sees them; type "h" is an index into the descriptors sent with
    // the message.
    static constexpr const char* kInterfaces = R"(<node>
      <interface name="org.freedesktop.portal.Email">
        <method name="ComposeEmail">
          <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
        </method>
        <property name="version" type="u" access="read"/>
      </interface>
      <interface name="org.freedesktop.portal.OpenURI">
        <method name="OpenFile">
          <arg type="s" direction="in"/><arg type="h" direction="in"/><arg type="a{sv}" direction="in"/>
          <arg type="o" direction="out"/>
        </method>
        <property name="version" type="u" access="read"/>
      </interface>
    </node>)";

    static std::vector<std::uint8_t> readDescriptor(GUnixFDList* fds, gint32 index) {
        std::vector<std::uint8_t> bytes;
        if (!fds) return bytes;
        // The list hands out a duplicate, which this function owns and closes below. A missing
        // list or a bad index gives empty bytes, which then fail the test's comparison.
        const int fd = g_unix_fd_list_get(fds, index, nullptr);
        if (fd < 0) return bytes;
        // The descriptor may be O_PATH; reopening it through /proc reads it either way.
        std::ifstream in("/proc/self/fd/" + std::to_string(fd), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ::close(fd);
        return bytes;
    }

    // Runs on the portal's thread for both interfaces: unpacks the options, records the request,
    // returns the request's path and then sends the answer as a signal.
    static void methodCall(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                           const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                           gpointer data) {
        auto* self = static_cast<FakePortal*>(data);
        GUnixFDList* fds = g_dbus_message_get_unix_fd_list(g_dbus_method_invocation_get_message(invocation));
        Request request;
        request.method = method;
        GVariant* options = nullptr;
        if (request.method == "ComposeEmail") {
            // The parent window is skipped. The options come back as a new reference, released
            // further down after the last lookup.
            g_variant_get(parameters, "(&s@a{sv})", nullptr, &options);
            const gchar* subject = nullptr;
            if (g_variant_lookup(options, "subject", "&s", &subject)) request.subject = subject;
            const gchar** addresses = nullptr;
            // This format allocates the array but borrows the strings from the options, so the
            // strings are copied here and g_free on the array alone is enough.
            if (g_variant_lookup(options, "addresses", "^a&s", &addresses))
                for (const gchar** a = addresses; *a; ++a) request.addresses.push_back(*a);
            g_free(addresses);
            if (GVariant* handles = g_variant_lookup_value(options, "attachment_fds", G_VARIANT_TYPE("ah"))) {
                for (gsize i = 0; i < g_variant_n_children(handles); ++i) {
                    gint32 index = 0;
                    g_variant_get_child(handles, i, "h", &index);
                    request.files.push_back(readDescriptor(fds, index));
                }
                g_variant_unref(handles);
            }
        } else {
            gint32 index = 0;
            g_variant_get(parameters, "(&sh@a{sv})", nullptr, &index, &options);
            request.files.push_back(readDescriptor(fds, index));
            gboolean ask = FALSE;
            if (g_variant_lookup(options, "ask", "b", &ask)) request.ask = ask;
        }
        // Stays "t" when the client sent no token, because a failed lookup leaves the variable
        // alone.
        const gchar* token = "t";
        g_variant_lookup(options, "handle_token", "&s", &token);
        std::string path =
            std::string("/org/freedesktop/portal/desktop/request/") + (sender + 1) + "/" + token;
        // The path follows the portal's rule for naming requests: a sender ":1.42" with token "t"
        // loses its colon and has its dot replaced, giving a path that ends in "request/1_42/t". A
        // client can work this out beforehand and listen for the answer.
        std::replace(path.begin(), path.end(), '.', '_');
        g_variant_unref(options);
        {
            // Recorded before the reply goes out, so a client that has its answer is sure to find
            // its request in the list.
            std::lock_guard lock(self->mutex_);
            self->requests_.push_back(request);
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
        // Sent after the method's reply and to the caller alone. The first value is the response
        // code chosen in the constructor, the second an empty set of results.
        g_dbus_connection_emit_signal(connection, sender, path.c_str(), "org.freedesktop.portal.Request",
                                      "Response",
                                      g_variant_new("(u@a{sv})", self->response_,
                                                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                                      nullptr);
    }

    static GVariant* getVersion(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                GError**, gpointer) {
        return g_variant_new_uint32(4);
    }

    void run() {
        // Objects registered below deliver their calls to the context that is the thread's default
        // at that moment. Pushed later, the calls would go to another context and this loop would
        // not serve them.
        g_main_context_push_thread_default(context_);
        GDBusConnection* own = g_dbus_connection_new_for_address_sync(
            g_getenv("DBUS_SESSION_BUS_ADDRESS"),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
        static const GDBusInterfaceVTable vtable{methodCall, getVersion, nullptr, {}};
        for (int i = 0; node->interfaces[i]; ++i)
            g_dbus_connection_register_object(own, "/org/freedesktop/portal/desktop", node->interfaces[i],
                                              &vtable, this, nullptr, nullptr);
        // The name is claimed after the objects are registered, so whoever sees the portal on the
        // bus can already call it.
        GVariant* reply = g_dbus_connection_call_sync(
            own, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
        {
            // Releases the constructor. Calls that arrive before the loop runs wait in the
            // context.
            std::lock_guard lock(mutex_);
            started_ = true;
            ready_.notify_all();
        }
        g_main_loop_run(loop_);
        g_dbus_connection_close_sync(own, nullptr, nullptr);
        g_object_unref(own);
        g_dbus_node_info_unref(node);
        g_main_context_pop_thread_default(context_);
    }

    // Set before the thread starts and not changed afterwards, so it is read without the lock;
    // started_ and requests_ are shared and need mutex_.
    std::uint32_t response_;
    GMainContext* context_ = g_main_context_new();
    GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    std::vector<Request> requests_;
};

TEST_F(DesktopServices, WhereAPortalAnswersMailAndOpenWithGoThroughIt) {
    // Declared before the portal, so that even when an assertion ends the test early the portal is
    // destroyed first, while its bus is still there.
    PrivateSessionBus bus;
    auto portal = std::make_unique<FakePortal>(0);
    // A working mail program is registered on purpose: had the composer gone around the portal,
    // this recorder would have been called.
    desktop.registerRecorder("mail", "Mail Recorder", {"x-scheme-handler/mailto"});

    DesktopMailComposer mail(workFolder_ / "outbox");
    ASSERT_TRUE(mail.canSendMail());
    MailMessage message;
    message.toRecipients = {"friend@example.org"};
    message.subject = "From Ardeno Film";
    message.attachments.push_back({{5, 6, 7}, "image/jpeg", "ArdenoFilm.jpeg"});
    std::optional<MailComposeResult> result;
    mail.compose(message, [&](MailComposeResult r, const std::string&) { result = r; });
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, MailComposeResult::Sent);

    const auto photo = writeFile(workFolder_ / kHostileName, {8, 9});
    DesktopOpenInService openIn;
    ASSERT_TRUE(openIn.hasDesktopChooser());
    // The outer optional tells "not answered yet" from an answer that is an error.
    std::optional<Expected<void>> opened;
    openIn.openWithDesktopChooser(photo, [&](Expected<void> r) { opened = std::move(r); });
    ASSERT_TRUE(runUntil([&] { return opened.has_value(); }));
    EXPECT_TRUE(opened->ok());

    const auto requests = portal->requests();
    // One request for the mail and one for the photo, in that order, since the mail's answer was
    // awaited before the photo was opened.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "ComposeEmail");
    EXPECT_EQ(requests[0].subject, "From Ardeno Film");
    EXPECT_EQ(requests[0].addresses, std::vector<std::string>{"friend@example.org"});
    EXPECT_EQ(requests[0].files, (std::vector<std::vector<std::uint8_t>>{{5, 6, 7}}));
    EXPECT_EQ(requests[1].method, "OpenFile");
    EXPECT_TRUE(requests[1].ask);
    EXPECT_EQ(requests[1].files, (std::vector<std::vector<std::uint8_t>>{{8, 9}}));
    // Nothing went past the portal.
    EXPECT_TRUE(desktop.calls("mail").empty());
    EXPECT_FALSE(shellRan());

    // Every answer delivered, the clients have let go of the bus: it can be taken down.
    portal.reset();
    bus.down();
    EXPECT_FALSE(DesktopPortal::isAvailable());
}

}  // namespace
}  // namespace ardeno
