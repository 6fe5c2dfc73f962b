#pragma once

#include "ui/IndexPath.h"
#include "ui/ScrollViewDelegate.h"

#include <memory>

namespace tk {

class TableView;
class View;

// A table's delegate is also its scroll view's delegate: it hears the scroll
// events. Every method is optional.
class TableViewDelegate : public ScrollViewDelegate {
public:
    // The table's rowHeight by default.
    virtual double heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
    // The table's sectionHeaderHeight by default. A header view gets the
    // height given here.
    virtual double heightForHeaderInSection(TableView& tableView, int section);
    // Asked when the section's header comes on screen; none by default.
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView& tableView, int section);
    // After a user's tap selected the row.
    virtual void didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
};

} // namespace tk
