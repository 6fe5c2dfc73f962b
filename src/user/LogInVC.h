#pragma once

#include "common/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tk {
class Button;
class ImageView;
class Label;
class UserDefaults;
class View;
} // namespace tk

// The modal login screen: logs in to the comment service with a QQ or Sina
// Weibo account through the comment kit, and keeps the kit's profile in the
// user defaults ("name", "icon"), the only place that writes them.
//
// Its interface resource "LogInVC" (registered by registerResource, loaded
// as the screen's view) gives the blue bar with the back control (→ backBtn),
// the avatar and name outlets and the caption between the dividers; the
// dividers and the two login buttons are built in code by creatUI.
//
// The profile is read once, when the views are built; the kit's answers only
// update the store, so a new login shows on the next opening.
class LogInVC : public ViewController {
public:
    static constexpr const char* resourceName = "LogInVC";
    static constexpr int QQTag = 1001;
    static constexpr int SinaTag = 1003;

    const char* className() const override { return "LogInVC"; }

    // The presenter's class name: "SetViewController" (the drawer) or
    // "DetailViewController" (an article); only the drawer's changes anything.
    std::string conTNUM;
    void setConTNUM(std::string name) { conTNUM = std::move(name); }

    // Outlets of the interface resource.
    tk::WeakRef<tk::ImageView> Icon;
    tk::WeakRef<tk::Label> nameLabel;

    std::shared_ptr<tk::View> liftLine;
    std::shared_ptr<tk::View> rightLine;
    std::shared_ptr<tk::Button> QQLogIn;
    std::shared_ptr<tk::Button> SinaLogIn;

    // The last values read from the kit's user info.
    std::optional<std::string> nickname;
    std::optional<std::string> img_url;

    tk::UserDefaults* UserDefaults = nullptr;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    void creatUI();
    void LogInBy(tk::Button* sender);
    void thirdPartLoginButtonClick();
    void getUserInfo();
    // The kit's user-info answer: keeps its "nickname" and "img_url" (text
    // only; anything else counts as absent) and, when there is a nickname,
    // stores the profile: the name, and the avatar's address or, without
    // one, no "icon". Without a nickname (or an answer that is no JSON
    // object) the store stays as it was.
    void takeUserInfo(const std::string& text);
    void backBtn(tk::Button* sender = nullptr);

    std::int32_t pendingPlatform() const { return platform_; }

    static void registerResource();

private:
    std::int32_t platform_ = 0;
};
