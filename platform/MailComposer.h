// Mail with attachments, handed to the desktop's mail program: the desktop portal's e-mail request
// where a portal answers, otherwise `xdg-email`. The program is started with an argument vector,
// never through a shell, and nothing waits for the mail to be written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ardeno {

// How a mail ended, numbered as the editor's mail result handler expects.
enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

struct MailAttachment {
    std::vector<std::uint8_t> data;
    std::string mimeType;
    std::string fileName;  // the name the recipient sees; a plain name, no folders
};

struct MailMessage {
    std::vector<std::string> toRecipients;
    std::string subject;
    std::string body;
    bool bodyIsHTML = false;
    std::vector<MailAttachment> attachments;
};

class MailComposer {
public:
    virtual ~MailComposer() = default;
    // Whether a mail can be handed to a mail program at all.
    virtual bool canSendMail() = 0;
    // Hands the message over and returns at once; didFinish runs later on the main queue with the
    // outcome and, for a failure, why.
    virtual void compose(const MailMessage& message,
                         std::function<void(MailComposeResult, const std::string& error)> didFinish) = 0;
};

// $XDG_CACHE_HOME/ardeno-film/Outbox: where attachments wait, under their own names, for the mail
// program to read them.
std::filesystem::path standardOutboxDirectory();

class DesktopMailComposer final : public MailComposer {
public:
    explicit DesktopMailComposer(std::filesystem::path outbox = standardOutboxDirectory());
    // The portal when one answers; else xdg-email, when it is installed and an application is
    // registered for mailto: addresses.
    bool canSendMail() override;
    void compose(const MailMessage& message,
                 std::function<void(MailComposeResult, const std::string& error)> didFinish) override;

    // The xdg-email command line for a message whose attachments were written to these files.
    static std::vector<std::string> xdgEmailArguments(const MailMessage& message,
                                                      const std::vector<std::filesystem::path>& attachments);

private:
    std::filesystem::path outbox_;
};

}  // namespace ardeno
