#pragma once

#include "common/ViewController.h"

#include <string>
#include <string_view>

// The push-settings hint, pushed from the settings drawer: notifications are
// switched in the system settings, so the screen only says where and offers
// an underlined hint whose tap opens them. Back opens the drawer again before
// popping, so the user lands in the open drawer (the back swipe only pops).
class PushViewController : public ViewController {
public:
    // The settings page of systems before 8.0, which cannot open an app's own page.
    static constexpr const char* legacyNotificationSettingsURL = "prefs:root=NOTIFICATI_ID";
    static constexpr const char* hintText
        = "请在手机上的\"设置\"-\"通知\"功能中,找到\"Tovrila新闻\"进行设置";

    const char* className() const override { return "PushViewController"; }

    void viewDidLoad() override;
    // Its own 64-point bar with the title and the back button, in place of the base bar.
    void creatTitle() override;
    void creatView();
    void pushBack();
    void gotoSet();
    void didReceiveMemoryWarning() override;

    // The version as the system's float reading gives it: the leading decimal
    // number after blanks ("9.3.2" reads 9.3); 0 when there is none.
    static double systemVersionValue(std::string_view version);
    // The URL the hint opens on that system version.
    static std::string settingsURLForSystemVersion(std::string_view version);
};
