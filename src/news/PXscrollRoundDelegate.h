#pragma once

class PXscrollRoundView;

// Told of a tap on the banner carousel. Optional: the default does nothing.
class PXscrollRoundDelegate {
public:
    virtual ~PXscrollRoundDelegate() = default;
    // index counts pages from 1.
    virtual void didClickPage(PXscrollRoundView& view, long index)
    {
        (void)view;
        (void)index;
    }
};
