#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

class DesktopServices : public test::MainQueueTest {
protected:
    void SetUp() override {
        MainQueueTest::SetUp();
        // Whatever a shell would run lands here, where the test looks for it.
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(workFolder_.path());
    }
    void TearDown() override {
        std::filesystem::current_path(previousFolder_);
        desktop.unregisterAll();
        MainQueueTest::TearDown();
    }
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
    EXPECT_EQ(DesktopPortal::shared(), nullptr);

    DesktopMailComposer mail(workFolder_ / "outbox");
    EXPECT_FALSE(mail.canSendMail());

    DesktopOpenInService openIn;
    EXPECT_FALSE(openIn.hasDesktopChooser());
    EXPECT_TRUE(openIn.applicationsForContentType("image/jpeg").empty());
    EXPECT_FALSE(openIn.applicationForURLScheme("instagram").has_value());
    const auto photo = writeFile(workFolder_ / "photo.jpeg", {1, 2, 3});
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
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    EXPECT_FALSE(DesktopPortal::isAvailable());

    GError* error = nullptr;
    GDBusConnection* owner = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(owner, nullptr) << error->message;
    GVariant* reply = g_dbus_connection_call_sync(
        owner, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    ASSERT_NE(reply, nullptr) << error->message;
    g_variant_unref(reply);
    EXPECT_TRUE(DesktopPortal::isAvailable());

    g_dbus_connection_close_sync(owner, nullptr, nullptr);
    g_object_unref(owner);
    g_test_dbus_down(bus);
    g_object_unref(bus);
    EXPECT_FALSE(DesktopPortal::isAvailable());
}

TEST_F(DesktopServices, TheRegisteredApplicationsAreOfferedAndAnswerTheirSchemes) {
    desktop.registerRecorder("viewer", "Photo Recorder", {"image/jpeg"}, "%f");
    desktop.registerRecorder("instagram", "Instagram Recorder", {"x-scheme-handler/instagram"});
    DesktopOpenInService openIn;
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
    const auto photo = writeFile(workFolder_ / "a b; c'd" / kHostileName, bytes);

    DesktopOpenInService openIn;
    ASSERT_TRUE(openIn.launch("viewer.desktop", photo).ok());
    const auto calls = desktop.waitForCalls("viewer", 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments, std::vector<std::string>{photo.string()});
    EXPECT_EQ(calls[0].files[0], bytes);
    EXPECT_FALSE(shellRan());
}

TEST_F(DesktopServices, AnAddressNeverReachesAShell) {
    desktop.registerRecorder("browser", "Browser Recorder", {"x-scheme-handler/https"});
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
    DesktopMailComposer mail(workFolder_ / "out box; 'x' \"y\"");
    ASSERT_TRUE(mail.canSendMail());

    MailMessage message;
    message.toRecipients = {"friend@example.org", "--body=injected"};
    message.subject = "From Ardeno Film";
    message.attachments.push_back({{1, 2, 3, 4}, "image/jpeg", "ArdenoFilm.jpeg"});
    std::optional<MailComposeResult> result;
    mail.compose(message, [&](MailComposeResult r, const std::string&) { result = r; });

    const auto calls = desktop.waitForCalls("mail", 1);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].arguments.size(), 1u);
    const std::string& address = calls[0].arguments[0];
    EXPECT_EQ(address.rfind("mailto:friend@example.org?subject=From%20Ardeno%20Film&attach=", 0), 0u)
        << address;
    EXPECT_NE(address.find("/ArdenoFilm.jpeg"), std::string::npos) << address;
    EXPECT_EQ(address.find("injected"), std::string::npos) << address;
    EXPECT_EQ(calls[0].files[0], (std::vector<std::uint8_t>{1, 2, 3, 4}));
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
    result.reset();
    mail.compose(message, [&](MailComposeResult r, const std::string&) { result = r; });
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, MailComposeResult::Failed);
    EXPECT_FALSE(std::filesystem::exists(workFolder_ / "escape.jpeg"));
}

}  // namespace
}  // namespace ardeno
