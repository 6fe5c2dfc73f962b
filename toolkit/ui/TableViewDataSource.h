#pragma once

#include "ui/IndexPath.h"

#include <memory>

namespace tk {

class TableView;
class TableViewCell;

// Where a table gets its rows. A data source whose rows can be deleted
// derives from TableViewEditingDataSource instead.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;

    virtual int numberOfSectionsInTableView(TableView& tableView)
    {
        (void)tableView;
        return 1;
    }
    virtual int numberOfRowsInSection(TableView& tableView, int section) = 0;
    // A cell for a row that comes on screen: one from
    // TableView::dequeueReusableCellWithIdentifier, or a new one. Must not be
    // null.
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
        = 0;
};

} // namespace tk
