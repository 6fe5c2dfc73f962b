#pragma once

#include "ui/TableViewCell.h"
#include "ui/TableViewDataSource.h"

namespace tk {

// A data source whose rows the user can delete. Deriving from it is what turns
// deletion on (swipe-to-delete, and the delete controls of edit mode), as
// implementing the commit method does on the phone.
class TableViewEditingDataSource : public TableViewDataSource {
public:
    // Every row by default.
    virtual bool canEditRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
    {
        (void)tableView;
        (void)indexPath;
        return true;
    }
    // The user confirmed a delete (TableViewCell::EditingStyle::Delete). The
    // data source updates its model and then calls
    // TableView::deleteRowsAtIndexPaths (or reloadData).
    virtual void commitEditingStyle(TableView& tableView, TableViewCell::EditingStyle style,
                                    const IndexPath& indexPath)
        = 0;
};

} // namespace tk
