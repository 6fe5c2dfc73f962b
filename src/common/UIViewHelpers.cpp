/*
 * Gives short frame accessors for any view, plus picking, removing and alert helpers. Every setter
 * copies the frame or centre, changes one part and writes it back, so the other parts stay as they
 * were. The two alert functions hand their work to the main run loop and return at once, so they
 * can be called from any thread.
 */
#include "common/UIViewHelpers.h"

#include "foundation/RunLoop.h"
#include "ui/AlertView.h"
#include "ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UIView {

double x(const tk::View& view) { return view.frame().x(); }
double y(const tk::View& view) { return view.frame().y(); }
double width(const tk::View& view) { return view.frame().width(); }
double height(const tk::View& view) { return view.frame().height(); }
tk::Point origin(const tk::View& view) { return view.frame().origin; }
tk::Size size(const tk::View& view) { return view.frame().size; }
double right(const tk::View& view) { return x(view) + width(view); }
double bottom(const tk::View& view) { return y(view) + height(view); }
double centerX(const tk::View& view) { return view.center().x; }
double centerY(const tk::View& view) { return view.center().y; }

void setX(tk::View& view, double value)
{
    tk::Rect frame = view.frame();
    frame.origin.x = value;
    view.setFrame(frame);
}

void setY(tk::View& view, double value)
{
    tk::Rect frame = view.frame();
    frame.origin.y = value;
    view.setFrame(frame);
}

void setWidth(tk::View& view, double value)
{
    tk::Rect frame = view.frame();
    frame.size.width = value;
    view.setFrame(frame);
}

void setHeight(tk::View& view, double value)
{
    tk::Rect frame = view.frame();
    frame.size.height = value;
    view.setFrame(frame);
}

// Two frame writes, one per axis, so anything hooked to frame changes runs twice.
void setOrigin(tk::View& view, tk::Point value)
{
    setX(view, value.x);
    setY(view, value.y);
}

void setSize(tk::View& view, tk::Size value)
{
    setWidth(view, value.width);
    setHeight(view, value.height);
}

// The width is kept: a view 100 wide moved to right edge 300 ends at x 200.
void setRight(tk::View& view, double value) { setX(view, value - width(view)); }
void setBottom(tk::View& view, double value) { setY(view, value - height(view)); }

// Only the centre's x changes; the y is read back from the view.
void setCenterX(tk::View& view, double value) { view.setCenter({value, view.center().y}); }
void setCenterY(tk::View& view, double value) { view.setCenter({view.center().x, value}); }

namespace {

// Walks the subviews in order and keeps the one whose key is largest.
template <class Key>
tk::View* lastSubviewBy(const tk::View& view, Key key)
{
    tk::View* pick = nullptr;
    for (const auto& subview : view.subviews())
        if (!pick || key(*subview) > key(*pick))
            pick = subview.get();
    return pick;
}

} // namespace

tk::View* lastSubviewOnX(const tk::View& view) { return lastSubviewBy(view, [](const tk::View& v) { return x(v); }); }
tk::View* lastSubviewOnY(const tk::View& view) { return lastSubviewBy(view, [](const tk::View& v) { return y(v); }); }

void removeAllSubviews(tk::View& view)
{
    // Removing edits the list being walked; a copy also keeps each view alive
    // through its own removal hooks.
    std::vector<std::shared_ptr<tk::View>> subviews = view.subviews();
    // Each subview removes itself; the copied list keeps the loop valid as the view's own list
    // shrinks.
    for (const auto& subview : subviews)
        subview->removeFromSuperview();
}

namespace {

// Title, message and delegate are moved into the posted task, so the caller's strings need not
// live until it runs.
void postAlert(std::string title, std::string message, std::optional<tk::WeakRef<tk::AlertViewDelegate>> delegate)
{
    tk::RunLoop::main().post([title = std::move(title), message = std::move(message), delegate = std::move(delegate)] {
        auto alert = std::make_shared<tk::AlertView>();
        alert->setTitle(title);
        alert->setMessage(message);
        // The alert tag is set only when a delegate is given, so a delegate can tell this alert by
        // alertTag.
        if (delegate) {
            alert->setDelegate(*delegate);
            alert->setTag(alertTag);
        }
        // The single button is added last, after the title, message and delegate.
        alert->addButtonWithTitle("确定");
        alert->show();
    });
}

} // namespace

void showAlertView(const std::string& title, const std::string& message)
{
    postAlert(title, message, std::nullopt);
}

void showAlertView(const std::string& title, const std::string& message, tk::WeakRef<tk::AlertViewDelegate> delegate)
{
    postAlert(title, message, std::move(delegate));
}

} // namespace UIView
