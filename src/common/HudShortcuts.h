#pragma once

#include "foundation/Clock.h"

#include <memory>
#include <string>

namespace tk {
class ProgressHUD;
class View;
} // namespace tk

// Shortcuts for the HUD. A null view means the application's last window.
// Main thread only.
class HudShortcuts {
public:
    // How long show() leaves its HUD up before it fades out.
    static constexpr tk::Seconds showDuration = 1.5;

    HudShortcuts() = delete;

    // A HUD over the view with the text and the picture `icon` of the HUD's
    // own resources ("" for none), hidden (and removed) showDuration later.
    static void show(const std::string& text, const std::string& icon, tk::View* view);
    // show() with the error icon.
    static void showError(const std::string& text, tk::View* view = nullptr);
    // show() with the text alone.
    static void showSuccess(const std::string& text, tk::View* view = nullptr);
    // A HUD over the view that dims the background and stays until hidden.
    static std::shared_ptr<tk::ProgressHUD> showMessage(const std::string& text, tk::View* view = nullptr);
    // Hides, animated, the HUD shown over the view.
    static void hideHUDForView(tk::View* view);
    static void hideHUD();

private:
    static tk::View* resolve(tk::View* view);
};
