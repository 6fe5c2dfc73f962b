/*
 * Implements the state machine shared by the pull-to-refresh header and footer. The component
 * observes its scroll view's offset, dragging and geometry. A drag past the edge by height_ arms
 * it, and releasing while armed calls beginRefreshing. Subclasses supply the geometry through the
 * pure virtual hooks. addedInset_ remembers the inset this component added, so that endRefreshing
 * and removal take away exactly that amount.
 */
#include "platform/RefreshComponent.h"

#include "ui/Animation.h"
#include "ui/ViewDescription.h"

RefreshComponent::RefreshComponent(double height)
    : height_(height)
    , label_(std::make_shared<tk::Label>())
{
    setFrame({0, 0, 0, height});
    setUserInteractionEnabled(false);
    label_->setFont(tk::Font::boldSystemFont(14));
    label_->setTextColor(tk::Color::rgb(90, 90, 90));
    label_->setTextAlignment(tk::TextAlignment::Center);
    addSubview(label_);
}

RefreshComponent::~RefreshComponent() = default;

tk::ScrollView* RefreshComponent::scrollView() const
{
    return dynamic_cast<tk::ScrollView*>(superview());
}

void RefreshComponent::setRefreshingAction(std::function<void()> action)
{
    // Clearing owner_ and owned_ makes a plain action run unconditionally, unlike a target-bound
    // one.
    owner_.reset();
    owned_ = false;
    action_ = std::move(action);
}

void RefreshComponent::setState(State state)
{
    state_ = state;
    updateText();
}

void RefreshComponent::updateText()
{
    label_->setText(textForState(state_));
}

void RefreshComponent::beginRefreshing()
{
    if (state_ == State::Refreshing)
        return;
    // Holds the component alive in case the action removes it from its superview.
    auto keep = retained();
    setState(State::Refreshing);
    if (auto* scroll = scrollView()) {
        // Recorded before adjusting, so endRefreshing and willMoveToSuperview undo the same
        // amount.
        addedInset_ = height_;
        adjustInset(*scroll, addedInset_);
        if (!scroll->isDragging()) {
            if (auto offset = revealingOffset(*scroll))
                scroll->setContentOffset(*offset);
        }
        place();
    }
    if (action_) {
        std::shared_ptr<void> ownerAlive = owned_ ? owner_.lock() : nullptr;
        // A target-bound action is skipped once its target's lifetime has ended.
        if (!owned_ || ownerAlive) {
            auto action = action_; // the action may replace itself
            action();
        }
    }
}

void RefreshComponent::endRefreshing()
{
    if (state_ != State::Refreshing)
        return;
    auto keep = retained();
    setState(State::Idle);
    auto* scroll = scrollView();
    if (!scroll) {
        addedInset_ = 0;
        return;
    }
    // Captures by reference, which is sound because animate and the direct call both run it before
    // this method returns.
    auto change = [&] {
        adjustInset(*scroll, -addedInset_);
        addedInset_ = 0;
        if (!scroll->isDragging()) {
            if (auto offset = restingOffset(*scroll))
                scroll->setContentOffset(*offset);
        }
        place();
    };
    // Non-null options mean an animation block is already open, so the change joins it.
    if (tk::Animation::currentOptions())
        change();
    else
        tk::Animation::animate(0.25, change);
}

void RefreshComponent::place()
{
    if (auto* scroll = scrollView()) {
        setFrame(frameIn(*scroll));
        label_->setFrame(bounds());
    }
}

void RefreshComponent::willMoveToSuperview(tk::View* newSuperview)
{
    // Undoes this component's inset and observers on the scroll view it is leaving. A refresh in
    // progress drops to Idle without calling any action.
    tk::View::willMoveToSuperview(newSuperview);
    if (auto* scroll = scrollView()) {
        scroll->removeObserver(this);
        if (addedInset_ != 0)
            adjustInset(*scroll, -addedInset_);
        addedInset_ = 0;
        if (state_ == State::Refreshing)
            setState(State::Idle);
    }
}

void RefreshComponent::didMoveToSuperview()
{
    tk::View::didMoveToSuperview();
    auto* scroll = scrollView();
    if (!scroll)
        return;
    scroll->addObserver(this, &RefreshComponent::scrollViewScrolled, tk::ScrollView::ContentOffsetChanged);
    scroll->addObserver(this, &RefreshComponent::draggingChanged, tk::ScrollView::DraggingChanged);
    scroll->addObserver(this, &RefreshComponent::geometryChanged,
                        tk::ScrollView::ContentSizeChanged | tk::ScrollView::ContentInsetChanged
                            | tk::ScrollView::BoundsSizeChanged);
    place();
}

void RefreshComponent::scrollViewScrolled(tk::ScrollView* scroll)
{
    if (!scroll || state_ == State::Refreshing || !scroll->isDragging())
        return;
    // With height_ 44, a pull of 50 arms the component, and easing back to 30 returns it to Idle.
    // Nothing changes while refreshing or when the content is not being dragged.
    State next = pullDistance(*scroll) >= height_ ? State::Armed : State::Idle;
    if (next != state_)
        setState(next);
}

void RefreshComponent::draggingChanged(tk::ScrollView* scroll)
{
    if (!scroll || scroll->isDragging())
        return;
    if (state_ == State::Armed)
        beginRefreshing();
}

void RefreshComponent::geometryChanged(tk::ScrollView* scroll)
{
    (void)scroll;
    place();
}

void RefreshComponent::describe(tk::ViewDescription& description) const
{
    tk::View::describe(description);
    switch (state_) {
    case State::Idle:
        description.add("state", std::string("idle"));
        break;
    case State::Armed:
        description.add("state", std::string("armed"));
        break;
    case State::Refreshing:
        description.add("state", std::string("refreshing"));
        break;
    }
}
