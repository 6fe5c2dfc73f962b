/*
 * Builds the banner carousel and lays its pages out. The constructor makes a paged scroll view
 * three widths wide, with user scrolling off, and puts a one-tap recognizer on it. setImageViewArr
 * swaps in a page list and calls reloadData, which fills the previous, current and next slots from
 * currentPage_ and parks the offset on the middle slot. handleTap reports currentPage_ + 1 to the
 * delegate, which is held through a WeakRef.
 */
#include "news/PXscrollRoundView.h"

#include "ui/ScrollView.h"
#include "ui/TapGestureRecognizer.h"

PXscrollRoundView::PXscrollRoundView(const tk::Rect& frame)
    : tk::View(frame)
{
    // The size is read once, here; reloadData lays the slots out from these stored values, not
    // from the bounds at that time.
    viewWidth_ = static_cast<float>(bounds().width());
    viewHeight_ = static_cast<float>(bounds().height());
    const double w = viewWidth_;
    const double h = viewHeight_;

    scrollView_ = std::make_shared<tk::ScrollView>(tk::Rect{0, 0, w, h});
    scrollView_->setDelegate(tk::WeakRef<tk::ScrollViewDelegate>(this, lifetime()));
    // Three slot widths: previous at x 0, current at w, next at 2w.
    scrollView_->setContentSize({3 * w, h});
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setPagingEnabled(true);
    scrollView_->setScrollEnabled(false);
    addSubview(scrollView_);

    tap_ = std::make_shared<tk::TapGestureRecognizer>(this, &PXscrollRoundView::handleTap);
    tap_->setNumberOfTapsRequired(1);
    tap_->setNumberOfTouchesRequired(1);
    scrollView_->addGestureRecognizer(tap_);
}

PXscrollRoundView::~PXscrollRoundView() = default;

void PXscrollRoundView::setImageViewArr(std::optional<Pages> pages)
{
    if (pages) {
        imageViewArr_ = std::move(*pages);
        currentPage_ = 0;
    }
    reloadData();
}

void PXscrollRoundView::reloadData()
{
    // Old slot views leave the scroll view first, so a shorter or emptied list leaves no stale
    // page on show.
    for (auto* slot : {&firstView_, &middleView_, &lastView_}) {
        if (*slot)
            (*slot)->removeFromSuperview();
        slot->reset();
    }

    const long n = static_cast<long>(imageViewArr_.size());
    const double w = viewWidth_;
    const double h = viewHeight_;
    if (n > 0) {
        // A page number set out of range would index past the list: it wraps too.
        long c = ((currentPage_ % n) + n) % n;
        currentPage_ = c;
        // Adding n once is enough, since index is only c - 1, c or c + 1 with c in [0, n). With n
        // = 3 and c = 0, the slots take pages 2, 0 and 1; with n = 1, all three take page 0.
        auto page = [&](long index) { return imageViewArr_[static_cast<std::size_t>((index + n) % n)]; };
        firstView_ = page(c - 1);
        middleView_ = page(c);
        lastView_ = page(c + 1);

        // A page that fills a side slot too (a list of one or two) must stay
        // where it shows: the middle slot is placed last.
        if (firstView_)
            firstView_->setFrame({0, 0, w, h});
        if (lastView_)
            lastView_->setFrame({2 * w, 0, w, h});
        if (middleView_)
            middleView_->setFrame({w, 0, w, h});

        scrollView_->addSubview(firstView_);
        scrollView_->addSubview(middleView_);
        scrollView_->addSubview(lastView_);
    }
    // This runs even for an empty list, so the offset always rests on the middle slot.
    scrollView_->setContentOffset({w, 0}, false);
}

void PXscrollRoundView::handleTap(tk::TapGestureRecognizer*)
{
    // No page on show: nothing to report.
    if (imageViewArr_.empty())
        return;
    // The delegate is told only while the WeakRef still yields one.
    if (auto* delegate = delegate_.get())
        delegate->didClickPage(*this, currentPage_ + 1);
}
