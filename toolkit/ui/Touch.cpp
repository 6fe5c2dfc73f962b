/*
 * Converts a touch's window coordinates into a given view's bounds coordinates; a null view
 * returns the window point unchanged.
 */
#include "ui/Touch.h"

#include "ui/View.h"

namespace tk {

Point Touch::locationInView(const View* view) const
{
    return view ? view->convertPointFrom(location_, nullptr) : location_;
}

Point Touch::previousLocationInView(const View* view) const
{
    return view ? view->convertPointFrom(previous_, nullptr) : previous_;
}

} // namespace tk
