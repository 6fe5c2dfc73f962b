#pragma once

#include "platform/ShareTypes.h"
#include "ui/View.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tk {
class Button;
class Window;
} // namespace tk

// The sharing kit's sheet: over the whole window, a dimmed backdrop and, at
// the bottom, a panel with one labelled button per platform (in list order)
// and a cancel button below a gap. A platform button, the cancel button or a
// tap on the backdrop closes the sheet at once and reports the choice once;
// nothing means cancel. A sheet taken off the window before any choice
// reports cancel too, so its caller always hears back.
//
// The panel slides up and the backdrop fades in (0.25 s); as with every
// animation, the buttons are at their final places (and take touches) at once.
class ShareSheetView : public tk::View {
public:
    using Choice = std::function<void(std::optional<SharePlatform>)>;

    static constexpr double rowHeight = 50;
    static constexpr double separator = 1;
    static constexpr double cancelGap = 5;
    static constexpr double showDuration = 0.25;

    ShareSheetView(const tk::Rect& frame, const std::vector<SharePlatform>& platforms, Choice choice);
    const char* className() const override { return "ShareSheetView"; }

    // Adds the sheet on top of the window's views.
    void show(tk::Window& window);
    // Closes it as if cancel had been pressed.
    void cancel();

    tk::View* backdrop() const { return backdrop_.get(); }
    tk::View* panel() const { return panel_.get(); }
    // Null when the platform has no button.
    tk::Button* buttonFor(SharePlatform platform) const;
    tk::Button* cancelButton() const { return cancelButton_.get(); }
    bool hasChosen() const { return !choice_; }

protected:
    void didMoveToWindow() override;

private:
    void onPlatform(tk::Button* sender);
    void choose(std::optional<SharePlatform> platform);

    Choice choice_;
    std::shared_ptr<tk::View> backdrop_;
    std::shared_ptr<tk::View> panel_;
    std::vector<std::pair<std::shared_ptr<tk::Button>, SharePlatform>> buttons_;
    std::shared_ptr<tk::Button> cancelButton_;
    double panelHeight_ = 0;
};
