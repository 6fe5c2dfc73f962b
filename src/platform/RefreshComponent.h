#pragma once

#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The common part of the pull-to-refresh header and the load-more footer.
//
// Add one to a scroll view (a table) as a subview: it places itself outside
// the content (RefreshHeader above it, RefreshFooter below it) and watches the
// scroll view. While the user drags it past that edge by at least the
// component's height (the arming distance; the content moves at half the
// finger's speed there, so the finger travels twice as far), it is Armed;
// releasing it Armed begins refreshing.
//
// beginRefreshing (from the release, or from code) shows the refreshing text,
// adds the component's height to the scroll view's inset on its side so that
// it stays in view, and then runs the refreshing action synchronously, inside
// the call. endRefreshing takes the inset away again and brings the content
// back inside the edge. Called inside an animation block (tk::Animation) it
// is part of that block; otherwise it animates on its own over 0.25 s.
class RefreshComponent : public tk::View {
public:
    enum class State { Idle, Armed, Refreshing };

    ~RefreshComponent() override;

    State state() const { return state_; }
    bool isRefreshing() const { return state_ == State::Refreshing; }
    // Nothing happens when already refreshing.
    void beginRefreshing();
    // Nothing happens when not refreshing.
    void endRefreshing();

    // Held strongly: capture the target weakly.
    void setRefreshingAction(std::function<void()> action);
    // Held weakly, through the target's lifetime (tk::Object).
    template <class T>
        requires std::derived_from<T, tk::Object>
    void setRefreshingTarget(T* target, void (T::*method)())
    {
        owner_ = target->lifetime();
        owned_ = true;
        action_ = [target, method] { (target->*method)(); };
    }

    tk::Label* stateLabel() const { return label_.get(); }
    // The scroll view it sits in, if any.
    tk::ScrollView* scrollView() const;

    void describe(tk::ViewDescription& description) const override;

protected:
    explicit RefreshComponent(double height);

    virtual std::string textForState(State state) const = 0;
    // How far the content is pulled past the component's edge (negative: not past it).
    virtual double pullDistance(const tk::ScrollView& scrollView) const = 0;
    // The frame in the scroll view's content.
    virtual tk::Rect frameIn(const tk::ScrollView& scrollView) const = 0;
    // Adds (sign +1) or takes away (-1) `amount` on the component's side.
    virtual void adjustInset(tk::ScrollView& scrollView, double amount) const = 0;
    // Where the content must go when the inset is gone, if it lies outside.
    virtual std::optional<tk::Point> restingOffset(const tk::ScrollView& scrollView) const = 0;
    // Where the content goes when refreshing begins from code (not dragging).
    virtual std::optional<tk::Point> revealingOffset(const tk::ScrollView& scrollView) const = 0;

    // Subclasses call it at the end of their constructor (the texts are theirs).
    void updateText();
    double height() const { return height_; }
    // The inset the component added while refreshing (0 otherwise).
    double addedInset() const { return addedInset_; }

    void willMoveToSuperview(tk::View* newSuperview) override;
    void didMoveToSuperview() override;

private:
    void setState(State state);
    void place();
    void scrollViewScrolled(tk::ScrollView* scrollView);
    void draggingChanged(tk::ScrollView* scrollView);
    void geometryChanged(tk::ScrollView* scrollView);

    double height_;
    State state_ = State::Idle;
    double addedInset_ = 0;
    std::shared_ptr<tk::Label> label_;
    std::function<void()> action_;
    std::weak_ptr<void> owner_;
    bool owned_ = false;
};
