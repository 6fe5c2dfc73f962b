#pragma once

#include "platform/RefreshComponent.h"

// The load-more footer: it lies just below the content and is pulled into
// view past the bottom edge. Texts: none while idle or armed,
// "正在加载更多的数据..." while loading. Beginning from code does not scroll.
class RefreshFooter : public RefreshComponent {
public:
    static constexpr double height = 44; // also the arming distance

    RefreshFooter();
    explicit RefreshFooter(std::function<void()> action);
    const char* className() const override { return "RefreshFooter"; }

protected:
    std::string textForState(State state) const override;
    double pullDistance(const tk::ScrollView& scrollView) const override;
    tk::Rect frameIn(const tk::ScrollView& scrollView) const override;
    void adjustInset(tk::ScrollView& scrollView, double amount) const override;
    std::optional<tk::Point> restingOffset(const tk::ScrollView& scrollView) const override;
    std::optional<tk::Point> revealingOffset(const tk::ScrollView& scrollView) const override;
};
