/*
 * Checks the settings screen against a defaults store kept in a temporary directory, from row
 * texts and checkmarks to layout and failed writes. The index of a chosen row is itself the number
 * stored, so the same value places the checkmark and steers the editor at its next start. Most
 * tests load the screen through the fixture, which first sets both settings to 0; the final test
 * goes through the editor and then builds a second one to stand for the next launch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "EditorTestSupport.h"
#include "TempDirectory.h"
#include "app/FilmCatalogue.h"
#include "app/SettingViewController.h"
#include "app/ViewController.h"

namespace ardeno {
namespace {

using test::TempDirectory;

DeviceProfile device(const char* name) { return DeviceProfile::parse(name).value(); }

class SettingsScreen : public ::testing::Test {
protected:
    // Both keys are written because an absent key checks no row. With 0 stored, each section
    // begins with its first row checked.
    SettingsScreen() {
        defaults_.setInteger(0, kLaunchbyDefaultKey);
        defaults_.setInteger(0, kResizeMoodMaxSizeKey);
    }
    // Each call replaces the screen, so a reference returned by an earlier call dangles
    // afterwards.
    SettingViewController& load(const char* profile = "phone-667@2") {
        screen_ = std::make_unique<SettingViewController>(defaults_, device(profile));
        screen_->viewDidLoad();
        return *screen_;
    }
    // The rows of a section that carry the checkmark.
    std::vector<int> checkedRows(int section) const {
        // Returning a list, not a single index, lets a test notice a section with no checkmark or
        // with two.
        std::vector<int> rows;
        for (int row = 0; row < screen_->numberOfRowsInSection(section); ++row)
            if (screen_->cellForRowAtIndexPath({section, row}).accessoryType == CellAccessory::Checkmark)
                rows.push_back(row);
        return rows;
    }

    TempDirectory dir_;
    // The store is built from dir_, so dir_ must be declared above it. Members are destroyed in
    // reverse order, which ends the screen before the store and the store before the directory.
    UserDefaults defaults_{dir_.path()};
    std::unique_ptr<SettingViewController> screen_;
};

TEST_F(SettingsScreen, ListsTheTwoChoicesWithTheStoredOnesChecked) {
    SettingViewController& screen = load();
    ASSERT_EQ(screen.numberOfSectionsInTableView(), 2);
    const std::vector<std::vector<std::string>> rows{{"Default Screen", "Photo Library", "Camera"},
                                                     {"2048 \u00d7 2048", "4096 \u00d7 4096"}};
    for (int section = 0; section < 2; ++section) {
        // Asserting the count first keeps the inner loop from indexing past the expected texts.
        ASSERT_EQ(screen.numberOfRowsInSection(section), static_cast<int>(rows[section].size()));
        for (int row = 0; row < screen.numberOfRowsInSection(section); ++row) {
            const TableCell cell = screen.cellForRowAtIndexPath({section, row});
            EXPECT_EQ(cell.textLabel.text, rows[section][row]);
            EXPECT_EQ(cell.style, CellStyle::Subtitle);
            EXPECT_EQ(cell.font, (Font{"HelveticaNeue-Light", 16}));
        }
    }
    EXPECT_EQ(screen.willDisplayHeaderView(0).textLabel.text, "Launch by Default");
    EXPECT_EQ(screen.willDisplayHeaderView(1).textLabel.text, "Maximum Resolution for Mood Filter");
    EXPECT_EQ(screen.willDisplayHeaderView(1).font, (Font{"HelveticaNeue-Light", 14}));
    EXPECT_EQ(screen.willDisplayFooterView(0).alignment, TextAlignment::Center);
    EXPECT_EQ(checkedRows(0), std::vector<int>{0});
    EXPECT_EQ(checkedRows(1), std::vector<int>{0});
}

TEST_F(SettingsScreen, ChoosingARowStoresItsIndexAtOnceAndMovesTheCheck) {
    SettingViewController& screen = load();
    struct Case {
        int section, row;
        const char* key;
    };
    // The cases share one screen. Section 0 goes from row 0 to 2 and then to 1; section 1 goes to
    // row 1 and is given the same row again, which must still reload the table once.
    for (const Case& c : {Case{0, 2, kLaunchbyDefaultKey}, Case{0, 1, kLaunchbyDefaultKey},
                          Case{1, 1, kResizeMoodMaxSizeKey}, Case{1, 1, kResizeMoodMaxSizeKey}}) {
        const int reloads = screen.settingTable.reloads;
        screen.didSelectRowAtIndexPath({c.section, c.row});
        // A second store opened on the same directory sees what reached the disk; asking defaults_
        // would also accept a value held in memory.
        EXPECT_EQ(UserDefaults(dir_.path()).integerForKey(c.key), c.row) << c.key;  // flushed
        EXPECT_EQ(checkedRows(c.section), std::vector<int>{c.row}) << c.key;
        EXPECT_EQ(screen.settingTable.reloads, reloads + 1);
    }
    EXPECT_EQ(checkedRows(0), std::vector<int>{1});  // the other section kept its choice
    EXPECT_TRUE(screen.notice.empty());
}

TEST_F(SettingsScreen, AStoredNumberOutsideTheRowsChecksNothing) {
    struct Case {
        const char* key;
        std::optional<int> stored;  // nullopt: absent
        int section;
    };
    // Section 0 has rows 0 to 2 and section 1 has rows 0 and 1, so 3 and 2 are the first numbers
    // past the end, and -1 lies just below the start.
    const Case cases[] = {
        {kLaunchbyDefaultKey, 3, 0},   {kLaunchbyDefaultKey, -1, 0},   {kLaunchbyDefaultKey, std::nullopt, 0},
        {kResizeMoodMaxSizeKey, 2, 1}, {kResizeMoodMaxSizeKey, 99, 1},
    };
    for (const Case& c : cases) {
        // The key has to be removed for the absent case, since the previous pass left a 1 stored
        // under it by choosing row 1.
        if (c.stored)
            defaults_.setInteger(*c.stored, c.key);
        else
            defaults_.removeObjectForKey(c.key);
        load();
        // The -100 appears just in the failure message, where it marks an absent value.
        EXPECT_TRUE(checkedRows(c.section).empty()) << c.key << " " << c.stored.value_or(-100);
        // A choice puts it right again.
        screen_->didSelectRowAtIndexPath({c.section, 1});
        EXPECT_EQ(checkedRows(c.section), std::vector<int>{1});
    }
}

// A window has no notch: the tall phones lay out as the others; tablets drop the title bar.
TEST_F(SettingsScreen, LayoutFollowsTheDevice) {
    struct Case {
        const char* profile;
        bool titleHidden;
        double listShift;
    };
    const Case cases[] = {
        {"phone-667@2", false, 0},
        {"phone-812@3", false, 0},
        {"phone-896@2", false, 0},
        {"tablet@2", true, -44},
    };
    for (const Case& c : cases) {
        // This screen never gets viewDidLoad, so its frames are the starting ones. load() does
        // call it, and the difference between the two is what the device layout changed: 0 for the
        // phones, -44 in y for the tablet's list.
        SettingViewController before(defaults_, device(c.profile));
        SettingViewController& screen = load(c.profile);
        EXPECT_EQ(screen.labelTop.hidden, c.titleHidden) << c.profile;
        EXPECT_EQ(screen.buttonClose.hidden, c.titleHidden) << c.profile;
        EXPECT_EQ(screen.settingTable.frame.y - before.settingTable.frame.y, c.listShift) << c.profile;
        // The button and title keep their frames on every profile; on the tablet they are hidden,
        // not moved.
        EXPECT_EQ(screen.buttonClose.frame, before.buttonClose.frame) << c.profile;
        EXPECT_EQ(screen.labelTop.frame, before.labelTop.frame) << c.profile;
    }
}

TEST_F(SettingsScreen, AChoiceThatCannotBeWrittenLeavesANotice) {
    std::ofstream(dir_ / "file") << "x";
    // A directory cannot be created beneath a regular file, so writing this store has to fail.
    UserDefaults unwritable(dir_ / "file" / "config");
    SettingViewController screen(unwritable, device("phone-667@2"));
    screen.didSelectRowAtIndexPath({0, 2});
    EXPECT_NE(screen.notice.find("Couldn't save the setting"), std::string::npos);
    // The checkmark still moves to the chosen row, so the choice holds on this screen although it
    // was not written.
    EXPECT_EQ(screen.cellForRowAtIndexPath({0, 2}).accessoryType, CellAccessory::Checkmark);
}

// The editor opens the screen; a choice there is what the next launch's editor does.
class EditorWithSettings : public test::EditorTest {};

TEST_F(EditorWithSettings, CameraChosenOnTheScreenOpensTheCameraAtTheNextStart) {
    ViewController& editor = startEditor();
    std::vector<ScreenRequest> requests;
    editor.setRequestHandler([&](ScreenRequest r) { requests.push_back(r); });
    editor.settingOpen();
    ASSERT_TRUE(editor.settingViewController());
    EXPECT_EQ(requests, std::vector<ScreenRequest>{ScreenRequest::PresentSettings});
    editor.settingViewController()->didSelectRowAtIndexPath({0, 2});
    editor.settingViewController()->dismissView();
    EXPECT_FALSE(editor.settingViewController());
    EXPECT_EQ(requests.back(), ScreenRequest::DismissPresented);

    // Emptied so that the requests checked below come from the second editor alone.
    requests.clear();
    ViewController next(*app_, device("phone-480@1"));
    // The handler must be in place before viewDidLoad, which is where the start request is made.
    next.setRequestHandler([&](ScreenRequest r) { requests.push_back(r); });
    next.viewDidLoad();
    EXPECT_NE(std::find(requests.begin(), requests.end(), ScreenRequest::StartWithCamera), requests.end());
    // Finding the camera request is not enough: a start that asked for the photo picker as well
    // would be wrong.
    EXPECT_EQ(std::find(requests.begin(), requests.end(), ScreenRequest::StartWithPhotoPicker),
              requests.end());
}

}  // namespace
}  // namespace ardeno
