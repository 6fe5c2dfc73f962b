#pragma once

#include "platform/RefreshComponent.h"

// The pull-to-refresh header: it lies just above the content (above the
// scroll view's own top inset) and is pulled into view past the top edge.
// Texts: "下拉可以刷新" (idle, also while pulled less than the arming
// distance), "松开立即刷新" (armed), "正在刷新数据中..." (refreshing).
class RefreshHeader : public RefreshComponent {
public:
    static constexpr double height = 54; // also the arming distance

    RefreshHeader();
    explicit RefreshHeader(std::function<void()> action);
    const char* className() const override { return "RefreshHeader"; }

protected:
    std::string textForState(State state) const override;
    double pullDistance(const tk::ScrollView& scrollView) const override;
    tk::Rect frameIn(const tk::ScrollView& scrollView) const override;
    void adjustInset(tk::ScrollView& scrollView, double amount) const override;
    std::optional<tk::Point> restingOffset(const tk::ScrollView& scrollView) const override;
    std::optional<tk::Point> revealingOffset(const tk::ScrollView& scrollView) const override;

private:
    double originalTopInset(const tk::ScrollView& scrollView) const;
};
