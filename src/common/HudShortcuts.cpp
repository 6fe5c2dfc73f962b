/*
 * Wraps the HUD for three uses: a short timed note (show and its two forms), a dimmed message that
 * stays until hidden, and hiding. Each call first turns a null view into the application's last
 * window through resolve.
 */
#include "common/HudShortcuts.h"

#include "ui/Application.h"
#include "ui/ImageView.h"
#include "ui/ProgressHUD.h"
#include "ui/Window.h"

tk::View* HudShortcuts::resolve(tk::View* view)
{
    if (view)
        return view;
    // The last entry of windows() is used; with no windows the result is null.
    auto windows = tk::Application::shared().windows();
    return windows.empty() ? nullptr : windows.back();
}

void HudShortcuts::show(const std::string& text, const std::string& icon, tk::View* view)
{
    auto hud = tk::ProgressHUD::showHUDAddedTo(resolve(view), true);
    // When no HUD could be made the call does nothing.
    if (!hud)
        return;
    hud->setLabelText(text);
    hud->setCustomView(std::make_shared<tk::ImageView>(tk::ProgressHUD::imageNamed(icon)));
    hud->setMode(tk::ProgressHUDMode::CustomView);
    hud->setRemoveFromSuperViewOnHide(true);
    // The HUD fades out after showDuration (1.5 s), and because removal on hide is set it then
    // leaves its view.
    hud->hide(true, showDuration);
}

void HudShortcuts::showError(const std::string& text, tk::View* view) { show(text, "error.png", view); }

// The empty icon name means no picture; only the text shows.
void HudShortcuts::showSuccess(const std::string& text, tk::View* view) { show(text, "", view); }

std::shared_ptr<tk::ProgressHUD> HudShortcuts::showMessage(const std::string& text, tk::View* view)
{
    // Unlike show(), this HUD is never hidden here; the caller keeps the returned pointer or calls
    // hideHUDForView.
    auto hud = tk::ProgressHUD::showHUDAddedTo(resolve(view), true);
    if (!hud)
        return nullptr;
    hud->setLabelText(text);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->setDimBackground(true);
    return hud;
}

void HudShortcuts::hideHUDForView(tk::View* view) { tk::ProgressHUD::hideHUDForView(resolve(view), true); }

// Hides the HUD over the application's last window.
void HudShortcuts::hideHUD() { hideHUDForView(nullptr); }
