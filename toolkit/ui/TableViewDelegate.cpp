/*
 * Default answers for a delegate that overrides nothing. Heights come from the table's rowHeight
 * and sectionHeaderHeight, no header view is given, and a selection is ignored.
 */
#include "ui/TableViewDelegate.h"

#include "ui/TableView.h"

namespace tk {

double TableViewDelegate::heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    (void)indexPath;
    return tableView.rowHeight();
}

double TableViewDelegate::heightForHeaderInSection(TableView& tableView, int section)
{
    (void)section;
    return tableView.sectionHeaderHeight();
}

std::shared_ptr<View> TableViewDelegate::viewForHeaderInSection(TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    return nullptr;
}

void TableViewDelegate::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    (void)tableView;
    (void)indexPath;
}

} // namespace tk
