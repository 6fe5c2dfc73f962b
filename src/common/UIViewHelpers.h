#pragma once

#include "ui/Geometry.h"
#include "ui/Object.h"

#include <string>

namespace tk {
class AlertViewDelegate;
class View;
} // namespace tk

// Shortcuts on any view, in the namespace UIView so that calls read like the
// class they extend: UIView::setRight(view, 300), UIView::showAlertView(...).
namespace UIView {

// --- Frame accessors (points; each setter writes back the frame or centre
// with only that one part changed) ---
double x(const tk::View& view);
double y(const tk::View& view);
double width(const tk::View& view);
double height(const tk::View& view);
tk::Point origin(const tk::View& view);
tk::Size size(const tk::View& view);
double right(const tk::View& view);  // x + width
double bottom(const tk::View& view); // y + height
double centerX(const tk::View& view);
double centerY(const tk::View& view);

void setX(tk::View& view, double x);
void setY(tk::View& view, double y);
void setWidth(tk::View& view, double width);
void setHeight(tk::View& view, double height);
void setOrigin(tk::View& view, tk::Point origin); // setX, then setY
void setSize(tk::View& view, tk::Size size);      // setWidth, then setHeight
// Moves the view so that its right (bottom) edge lies at `value`; the size stays.
void setRight(tk::View& view, double value);
void setBottom(tk::View& view, double value);
void setCenterX(tk::View& view, double centerX);
void setCenterY(tk::View& view, double centerY);

// --- Subviews ---
// The subview with the greatest x (y); among equal values the earliest in the
// subview order. Null when there are no subviews.
tk::View* lastSubviewOnX(const tk::View& view);
tk::View* lastSubviewOnY(const tk::View& view);
// Takes every subview off the view.
void removeAllSubviews(tk::View& view);

// --- Alerts ---
// The tag of the alert made by the form with a delegate.
constexpr int alertTag = 10086;
// Both return at once, from any thread: the alert (title, message, one button
// "确定") is made and shown on the main thread later.
void showAlertView(const std::string& title, const std::string& message);
void showAlertView(const std::string& title, const std::string& message, tk::WeakRef<tk::AlertViewDelegate> delegate);

} // namespace UIView
