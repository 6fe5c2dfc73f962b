#pragma once

#include "news/PXscrollRoundDelegate.h"
#include "ui/Object.h"
#include "ui/ScrollViewDelegate.h"
#include "ui/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace tk {
class ScrollView;
class TapGestureRecognizer;
} // namespace tk

// The banner carousel: one page out of a list, shown in the middle of three
// slots (previous, current, next) of a paged horizontal scroll view whose
// user scrolling is off, so a drag never moves it and nothing advances it. A
// tap tells the delegate the page's number (currentPage + 1); with no page
// there is nothing to tap.
//
// The slots keep the size the carousel had when it was made: a later frame
// change moves nothing inside it.
class PXscrollRoundView : public tk::View, public tk::ScrollViewDelegate {
public:
    using Pages = std::vector<std::shared_ptr<tk::View>>;

    explicit PXscrollRoundView(const tk::Rect& frame);
    ~PXscrollRoundView() override;
    const char* className() const override { return "PXscrollRoundView"; }

    PXscrollRoundDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(tk::WeakRef<PXscrollRoundDelegate> delegate) { delegate_ = std::move(delegate); }

    long currentPage() const { return currentPage_; }
    // Does not reload.
    void setCurrentPage(long page) { currentPage_ = page; }

    const Pages& imageViewArr() const { return imageViewArr_; }
    // A list replaces the pages and starts again at page 0; none keeps the
    // pages and the current page. Either way the slots are laid out again.
    void setImageViewArr(std::optional<Pages> pages);

    tk::ScrollView* scrollView() const { return scrollView_.get(); }

    // Lays the three slots out from the page list and currentPage. The list
    // wraps at both ends; with a list of one page that page shows in the
    // middle. An empty list shows nothing.
    void reloadData();
    void handleTap(tk::TapGestureRecognizer* recognizer);
    // The carousel has no automatic advance: nothing to start or stop.
    void shouldAutoShow(bool show) { (void)show; }

    // The views in the slots (null when empty).
    tk::View* firstView() const { return firstView_.get(); }
    tk::View* middleView() const { return middleView_.get(); }
    tk::View* lastView() const { return lastView_.get(); }

private:
    tk::WeakRef<PXscrollRoundDelegate> delegate_;
    long currentPage_ = 0;
    Pages imageViewArr_;
    std::shared_ptr<tk::ScrollView> scrollView_;
    std::shared_ptr<tk::TapGestureRecognizer> tap_;
    std::shared_ptr<tk::View> firstView_;
    std::shared_ptr<tk::View> middleView_;
    std::shared_ptr<tk::View> lastView_;
    float viewWidth_ = 0;
    float viewHeight_ = 0;
};
