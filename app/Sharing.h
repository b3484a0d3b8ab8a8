// What the editor's sharing actions need: the outside addresses (one place for all of them), the
// desktop services that carry mail, open-with and addresses, and the open-with menu's model.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/MailComposer.h"
#include "platform/OpenInService.h"
#include "platform/URLOpener.h"

namespace ardeno {

// The store, profile and contact addresses.
struct OutsideLinks {
    // The program's page in the desktop's software centre (GNOME Software, KDE Discover).
    std::string softwareCentrePage = "appstream://film.ardeno.ArdenoFilm";
    // Where reviews are written when no software centre is installed.
    std::string reviewPage = "https://flathub.org/apps/film.ardeno.ArdenoFilm";
    // Linux stores sell no gifts; the store page is where a friend gets the program.
    std::string giftPage = "https://flathub.org/apps/film.ardeno.ArdenoFilm";
    std::string twitterProfile = "twitter://user?screen_name=ardenofilm";
    std::string twitterWebPage = "https://twitter.com/ardenofilm";
    std::string facebookPage = "fb://profile/ardenofilm";
    std::string facebookWebPage = "https://www.facebook.com/ardenofilm";
    std::string contactAddress = "hello@ardeno.film";
};

// The services behind the sharing actions; any left empty is the desktop's own, made on first use.
struct ShareServices {
    std::shared_ptr<MailComposer> mail;
    std::shared_ptr<OpenInService> openIn;
    std::shared_ptr<URLOpener> urls;
};

// The open-with menu: the file, what it is meant for, and the applications offered. Choosing one
// starts it with the file.
struct OpenInMenu {
    std::filesystem::path file;
    std::string typeIdentifier;  // "public.image", or the application's own type
    std::map<std::string, std::string> annotation;
    std::vector<ApplicationEntry> applications;
};

}  // namespace ardeno
