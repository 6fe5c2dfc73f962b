/*
 * Supplies the header-specific measurements that RefreshComponent's shared pull-to-refresh logic
 * asks for: the texts per state, how far the content is pulled past its top, where the header
 * sits, how the top inset grows, and which offsets settle or reveal it. Each measurement first
 * subtracts addedInset() from the scroll view's top inset, so it is taken against the inset the
 * scroll view had on its own.
 */
#include "platform/RefreshHeader.h"

RefreshHeader::RefreshHeader()
    : RefreshComponent(height)
{
    updateText();
}

RefreshHeader::RefreshHeader(std::function<void()> action)
    : RefreshHeader()
{
    setRefreshingAction(std::move(action));
}

std::string RefreshHeader::textForState(State state) const
{
    switch (state) {
    case State::Idle:
        break;
    case State::Armed:
        return "松开立即刷新";
    case State::Refreshing:
        return "正在刷新数据中...";
    }
    // Idle leaves the switch and lands here, as would any value outside the enum.
    return "下拉可以刷新";
}

double RefreshHeader::originalTopInset(const tk::ScrollView& scrollView) const
{
    // For example, a top inset of 118 with 54 added while refreshing gives 64.
    return scrollView.contentInset().top - addedInset();
}

double RefreshHeader::pullDistance(const tk::ScrollView& scrollView) const
{
    // Positive only when dragged below the resting top: with an original inset of 64 and an offset
    // y of -100, the pull is 36.
    return -(scrollView.contentOffset().y + originalTopInset(scrollView));
}

tk::Rect RefreshHeader::frameIn(const tk::ScrollView& scrollView) const
{
    // With an original inset of 64 the header spans y -118 to -64, just above where the content
    // starts.
    return {0, -originalTopInset(scrollView) - height, scrollView.bounds().width(), height};
}

void RefreshHeader::adjustInset(tk::ScrollView& scrollView, double amount) const
{
    tk::EdgeInsets inset = scrollView.contentInset();
    inset.top += amount;
    scrollView.setContentInset(inset);
}

std::optional<tk::Point> RefreshHeader::restingOffset(const tk::ScrollView& scrollView) const
{
    tk::Point offset = scrollView.contentOffset();
    double top = scrollView.minimumContentOffset().y;
    // Only an overscrolled offset, above the top, is pulled back; one at or below the top stays
    // where it is.
    if (offset.y >= top)
        return std::nullopt;
    return tk::Point{offset.x, top};
}

std::optional<tk::Point> RefreshHeader::revealingOffset(const tk::ScrollView& scrollView) const
{
    tk::Point offset = scrollView.contentOffset();
    double top = scrollView.minimumContentOffset().y;
    // Any offset other than exactly the top is moved there, whether it is above or below it.
    if (offset.y == top)
        return std::nullopt;
    return tk::Point{offset.x, top};
}
