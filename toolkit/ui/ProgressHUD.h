#pragma once

#include "foundation/Clock.h"
#include "ui/Image.h"
#include "ui/View.h"

#include <memory>
#include <string>

namespace tk {

class Label;
class Timer;

enum class ProgressHUDMode {
    Indeterminate, // a spinning indicator over the label
    CustomView,    // customView() over the label
    Text,          // the label alone
};

// A translucent dark rounded panel with white text and an indicator or a
// picture, laid over a view (the "HUD"). It covers its view's bounds and
// takes the touches that land there while it is on show; with dimBackground
// the covered area is darkened.
//
//  - showHUDAddedTo(view, animated) adds a new HUD on top of the view's
//    subviews (a null view: the last window) and fades it in (fadeDuration on
//    the run loop's clock) when animated.
//  - hide(animated, afterDelay) hides it after the delay (on the run loop's
//    clock; a later show or hide replaces a pending one), fading out when
//    animated. A hidden HUD is removed from its superview when
//    removeFromSuperViewOnHide is set, else it stays there hidden.
//  - hideHUDForView(view, animated) hides the top-most HUD of the view that
//    is not already hiding; it returns false when there is none.
//  - The indeterminate indicator turns (a step each 1/12 s) only while the
//    HUD is in a window.
class ProgressHUD : public View {
public:
    ProgressHUD();
    explicit ProgressHUD(const Rect& frame);
    ~ProgressHUD() override;
    const char* className() const override { return "ProgressHUD"; }

    static constexpr Seconds fadeDuration = 0.2;

    static std::shared_ptr<ProgressHUD> showHUDAddedTo(View* view, bool animated);
    static bool hideHUDForView(View* view, bool animated);
    // The top-most HUD of the view that is not hiding, or null.
    static ProgressHUD* HUDForView(View* view);
    // A picture from the HUD's own resources (resources/hud/); null for an
    // empty or unknown name.
    static ImageRef imageNamed(const std::string& name);

    void show(bool animated);
    void hide(bool animated, Seconds afterDelay = 0);
    // On show and not hiding.
    bool isShowing() const { return showing_; }

    const std::string& labelText() const;
    void setLabelText(const std::string& text);
    View* customView() const { return customView_.get(); }
    void setCustomView(std::shared_ptr<View> view);
    ProgressHUDMode mode() const { return mode_; }
    void setMode(ProgressHUDMode mode);
    bool removeFromSuperViewOnHide() const { return removeOnHide_; }
    void setRemoveFromSuperViewOnHide(bool remove) { removeOnHide_ = remove; }
    bool dimBackground() const { return dim_; }
    void setDimBackground(bool dim);

    // The parts, for tests and the host.
    View* panel() const { return panel_.get(); }
    Label* label() const { return label_.get(); }
    View* indicator() const { return indicator_.get(); }

protected:
    void layoutSubviews() override;
    void didMoveToWindow() override;

private:
    void build();
    void hideNow(bool animated);
    void finishHiding();
    void turnIndicator();
    void updateSpinning();

    std::shared_ptr<View> panel_;
    std::shared_ptr<Label> label_;
    std::shared_ptr<View> indicator_;
    std::shared_ptr<View> customView_;
    ProgressHUDMode mode_ = ProgressHUDMode::Indeterminate;
    bool removeOnHide_ = false;
    bool dim_ = false;
    bool showing_ = false;
    int spinStep_ = 0;
    std::shared_ptr<Timer> hideTimer_;
    std::shared_ptr<Timer> spinTimer_;
};

} // namespace tk
