/*
 * Writes a message's attachments to disk, then passes their paths to the desktop portal or, when
 * no portal opens, to xdg-email in a child process. Files come first because both routes take
 * paths, not bytes, so a failed write ends the attempt before any mail program is involved.
 * Outcomes found here, including the child's exit status collected on a separate thread, go
 * through one helper that posts them to the main queue.
 */
#include "platform/MailComposer.h"

#include <gio/gio.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/DesktopPortal.h"
#include "platform/Expected.h"
#include "platform/ImageCodec.h"
#include "platform/MainQueue.h"
#include "platform/XdgDirectories.h"

namespace ardeno {

namespace {

using Finished = std::function<void(MailComposeResult, const std::string&)>;

// Posting even when already on the main thread means the callback can't run inside the compose
// call that caused it. The waiting thread in spawnXdgEmail uses the same route to get its result
// back to the main queue. An empty callback is accepted and dropped.
void finishLater(Finished done, MailComposeResult result, std::string error) {
    MainQueue::current().post([done = std::move(done), result, error = std::move(error)] {
        if (done) done(result, error);
    });
}

bool hasProgram(const char* name) {
    gchar* path = g_find_program_in_path(name);
    const bool found = path != nullptr;
    g_free(path);
    return found;
}

// GLib returns a new reference to the application, so it has to be released even though only its
// existence matters.
bool hasMailtoHandler() {
    GAppInfo* app = g_app_info_get_default_for_uri_scheme("mailto");
    if (!app) return false;
    g_object_unref(app);
    return true;
}

// A name for the recipient's eyes only: never a path, so it cannot write outside the outbox.
Expected<std::string> plainFileName(const std::string& name) {
    const std::string plain = std::filesystem::path(name).filename().string();
    // Comparing with the original refuses a name that has folders instead of quietly shortening
    // it: "a/b.jpg" reduces to "b.jpg", differs and fails. "a/" reduces to an empty name.
    if (plain.empty() || plain == "." || plain == ".." || plain != name)
        return makeError("\"" + name + "\" is not a plain file name");
    return plain;
}

// Mail programs read attachments after the request has returned, so each message gets a folder of
// its own that stays; folders older than a day are removed by later messages.
Expected<std::filesystem::path> freshMessageFolder(const std::filesystem::path& outbox) {
    std::error_code error;
    std::filesystem::create_directories(outbox, error);
    if (error) return makeError(outbox.string() + ": " + error.message());
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& entry : std::filesystem::directory_iterator(outbox, error)) {
        std::error_code ignored;
        // Age is judged by the folder's own modification time, and errors for a single entry are
        // ignored because cleaning up must not stop the new mail.
        if (entry.is_directory(ignored) && now - entry.last_write_time(ignored) > std::chrono::hours(24))
            std::filesystem::remove_all(entry.path(), ignored);
    }
    std::string pattern = (outbox / "mail-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so afterwards the string holds the name of
    // the folder really created.
    if (!::mkdtemp(pattern.data())) return makeError(outbox.string() + ": cannot make a folder for the mail");
    return std::filesystem::path(pattern);
}

// Returns the paths in attachment order. Without attachments it succeeds with an empty list and
// leaves the outbox untouched; otherwise the first bad name or failed write ends it with that
// error, and files already written stay in their folder until the daily cleanup.
Expected<std::vector<std::filesystem::path>> writeAttachments(
    const std::filesystem::path& outbox, const std::vector<MailAttachment>& attachments) {
    std::vector<std::filesystem::path> files;
    if (attachments.empty()) return files;
    auto folder = freshMessageFolder(outbox);
    if (!folder) return makeError(folder.error());
    for (const auto& attachment : attachments) {
        auto name = plainFileName(attachment.fileName);
        if (!name) return makeError(name.error());
        const auto path = *folder / *name;
        if (auto written = writeFileAtomically(path, attachment.data); !written)
            return makeError(written.error());
        files.push_back(path);
    }
    return files;
}

// Starts xdg-email and reports its exit status from a thread of its own: the main thread never
// waits, whatever the mail program does.
void spawnXdgEmail(const std::vector<std::string>& arguments, Finished done) {
    std::vector<char*> argv;
    // These pointers borrow the strings' storage, so the arguments must stay alive and unchanged
    // until the spawn call returns. The null added afterwards marks the end of the vector.
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    GPid pid = 0;
    GError* error = nullptr;
    // Its chatter about browsers it tried is no news to the user: a failure shows as an alert.
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                G_SPAWN_STDIN_FROM_DEV_NULL | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                G_SPAWN_STDERR_TO_DEV_NULL);
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the child to us; without it GLib would reap the process
    // itself and waitpid below could not read its status.
    if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, &pid, &error)) {
        std::string message = error ? error->message : "xdg-email could not be started";
        g_clear_error(&error);
        return finishLater(std::move(done), MailComposeResult::Failed, message);
    }
    std::thread([pid, done = std::move(done)]() mutable {
        int status = 0;
        // A signal can interrupt the wait before the child ends, so EINTR means wait again.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        g_spawn_close_pid(pid);
        // Sent means only that xdg-email exited with 0. Exit code 3 is reported as "status 3", and
        // a child killed by a signal as -1, since it has no exit code.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            finishLater(std::move(done), MailComposeResult::Sent, "");
        else
            finishLater(std::move(done), MailComposeResult::Failed,
                        "xdg-email ended with status " +
                            std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
    }).detach();
}

}  // namespace

std::filesystem::path standardOutboxDirectory() {
    return xdgBaseDirectory("XDG_CACHE_HOME", ".cache") / kApplicationFolder / "Outbox";
}

DesktopMailComposer::DesktopMailComposer(std::filesystem::path outbox) : outbox_(std::move(outbox)) {}

bool DesktopMailComposer::canSendMail() {
    return DesktopPortal::isAvailable() || (hasProgram("xdg-email") && hasMailtoHandler());
}

std::vector<std::string> DesktopMailComposer::xdgEmailArguments(
    const MailMessage& message, const std::vector<std::filesystem::path>& attachments) {
    std::vector<std::string> arguments{"xdg-email", "--utf8"};
    if (!message.subject.empty()) arguments.insert(arguments.end(), {"--subject", message.subject});
    if (!message.body.empty()) arguments.insert(arguments.end(), {"--body", message.body});
    for (const auto& file : attachments) arguments.insert(arguments.end(), {"--attach", file.string()});
    // An address is only ever an address: nothing that xdg-email could read as an option.
    for (const auto& to : message.toRecipients)
        if (!to.empty() && to.front() != '-' && to.find('@') != std::string::npos) arguments.push_back(to);
    return arguments;
}

void DesktopMailComposer::compose(const MailMessage& message, Finished didFinish) {
    auto files = writeAttachments(outbox_, message.attachments);
    if (!files) return finishLater(std::move(didFinish), MailComposeResult::Failed, files.error());

    // A portal that opens settles the matter: if it then reports a failure, that is passed on and
    // xdg-email is not tried.
    if (auto portal = DesktopPortal::open()) {
        portal->composeEmail(message.toRecipients, message.subject, *files,
                             [done = std::move(didFinish)](const PortalAnswer& answer) {
                                 // The portal answers once the mail program has the message.
                                 switch (answer.response) {
                                     case PortalResponse::Success:
                                         done(MailComposeResult::Sent, "");
                                         break;
                                     case PortalResponse::Cancelled:
                                         done(MailComposeResult::Cancelled, "");
                                         break;
                                     case PortalResponse::Failed:
                                         done(MailComposeResult::Failed, answer.error);
                                         break;
                                 }
                             });
        return;
    }
    if (!hasProgram("xdg-email"))
        return finishLater(std::move(didFinish), MailComposeResult::Failed, "no mail program is set up");
    spawnXdgEmail(xdgEmailArguments(message, *files), std::move(didFinish));
}

}  // namespace ardeno
