#pragma once

#include "foundation/Json.h"
#include "platform/ShareTypes.h"
#include "ui/GestureRecognizer.h"
#include "ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace tk {
class Button;
class ImageView;
class UserDefaults;
class View;
} // namespace tk

// The base of every content screen. Its load builds a set of ready-made views
// that the screen places where and when it needs them (the base adds none of
// them to the screen's view): the blue title bar with the settings button and
// a logo slot, the loading picture, the small spinner and the full-screen
// error view whose tap retries. It also offers the network check, the
// transient message box, back navigation, the settings notification "SET"
// and the sharing entry point.
//
// Each run of the base load builds every view anew and points the properties
// at the new ones; views of an earlier run stay wherever a screen put them.
// All frames come from the main screen's size (W × H) at build time.
class ViewController : public tk::ViewController, public tk::GestureRecognizerDelegate {
public:
    // How long the transient message box stays.
    static constexpr tk::Seconds alertDuration = 0.8;
    static constexpr double titleBarHeight = 65;

    ViewController();
    ~ViewController() override;
    const char* className() const override { return "ViewController"; }

    // --- Views (built by each base load) ---
    std::shared_ptr<tk::View> titleV;
    std::shared_ptr<tk::Button> setBtn;
    std::shared_ptr<tk::ImageView> logo;
    std::shared_ptr<tk::ImageView> loadingV;
    std::shared_ptr<tk::ImageView> loadingView;
    std::shared_ptr<tk::View> errorView;

    // --- Shared state ---
    // Null until a screen sets it (the standard store).
    tk::UserDefaults* useDef = nullptr;
    // The current list load is a pull-down (replaces the list); written by the channel pages only.
    bool headRef = false;
    // The last check that found the network found Wi-Fi.
    bool isWifi = false;

    // The base load; every screen's own load calls it first.
    void viewDidLoad() override;
    // Hides the navigation controller's bar and makes it non-translucent.
    void viewWillAppear(bool animated) override;
    void didReceiveMemoryWarning() override;

    // The network check of the settings' reachability host, answered at once.
    // Reachable: sets isWifi (Wi-Fi YES, cellular NO) and returns true;
    // unreachable: returns false and leaves isWifi as it was.
    bool checkNet();
    // The error view's retry. Online: puts the current loading picture on top
    // and runs the screen's whole load again; offline: "请检查网络". Then the
    // loading picture that is current at the end is taken off the screen. The
    // error view on show stays unless the screen's load removes it.
    void refreshNet();
    // A message box with no title and no buttons that closes itself, not
    // animated, alertDuration after it was shown. Each box has its own timer.
    void showAlert(const std::string& message);
    // The error view this screen has put up (with showErrorViewAt), or null.
    tk::View* errorViewShown() const { return errorShown_.get(); }
    // Pops with animation; a screen without a navigation stack dismisses
    // itself without animation.
    void back();
    // Posts "SET" with no object on the default notification centre.
    void setting();
    // Shares through the sharing kit: no type opens its sheet; "QQ", "sina"
    // and "Timeline" share directly to QQ friends, Sina Weibo and WeChat
    // moments; any other type does nothing. The result shows in an alert.
    // `img` is the article's cover as the screen holds it: a picture URL, or
    // null, absent or "rollpic_default" when there is none, which all share
    // the local picture "rollpic_default".
    void sharewithTitle(const std::string& title, const std::string& text, const tk::Json& img,
                        const std::string& url, const std::optional<std::string>& type);

    // The builders, in the order the base load runs them. Screens with a
    // title bar of their own override creatTitle (titleV, setBtn and logo
    // then stay empty).
    virtual void creatTitle();
    void creatLoadingV();
    void creatErrorView();
    // Builds the small spinner (not a setter).
    void setLoadingView();
    // Puts errorView up over this screen's views at `frame`; an earlier error
    // view still up is taken down first. Nothing shows while errorView is null.
    void showErrorViewAt(const tk::Rect& frame);
    void hideErrorView();

private:
    std::shared_ptr<tk::View> errorShown_;
    static void shareSheetStateBlock(ShareState state, SharePlatform platform, const std::optional<ShareError>& error);
    static void shareStateBlock(ShareState state, SharePlatform platform, const std::optional<ShareError>& error);
};
