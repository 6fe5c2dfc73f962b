/*
 * Supplies the footer's geometry for RefreshComponent: it sits below the content and extends the
 * bottom inset while loading.
 */
#include "platform/RefreshFooter.h"

RefreshFooter::RefreshFooter()
    : RefreshComponent(height)
{
    updateText();
}

RefreshFooter::RefreshFooter(std::function<void()> action)
    : RefreshFooter()
{
    setRefreshingAction(std::move(action));
}

std::string RefreshFooter::textForState(State state) const
{
    return state == State::Refreshing ? "正在加载更多的数据..." : "";
}

double RefreshFooter::pullDistance(const tk::ScrollView& scrollView) const
{
    // The bottom edge without the footer's own inset.
    return scrollView.contentOffset().y - (scrollView.maximumContentOffset().y - addedInset());
}

tk::Rect RefreshFooter::frameIn(const tk::ScrollView& scrollView) const
{
    // Subtracting the added inset keeps the footer directly under the content whether or not it is
    // loading: content 800 high with bottom inset 10 puts it at y 810.
    double originalBottom = scrollView.contentInset().bottom - addedInset();
    return {0, scrollView.contentSize().height + originalBottom, scrollView.bounds().width(), height};
}

void RefreshFooter::adjustInset(tk::ScrollView& scrollView, double amount) const
{
    tk::EdgeInsets inset = scrollView.contentInset();
    inset.bottom += amount;
    scrollView.setContentInset(inset);
}

std::optional<tk::Point> RefreshFooter::restingOffset(const tk::ScrollView& scrollView) const
{
    tk::Point offset = scrollView.contentOffset();
    double bottom = scrollView.maximumContentOffset().y;
    // Only content scrolled past the new bottom is pulled back; content already within range stays
    // where it is.
    if (offset.y <= bottom)
        return std::nullopt;
    return tk::Point{offset.x, bottom};
}

std::optional<tk::Point> RefreshFooter::revealingOffset(const tk::ScrollView& scrollView) const
{
    (void)scrollView;
    return std::nullopt;
}
