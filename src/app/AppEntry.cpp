// TEMPORARY: runs the placeholder delegate until the app's real delegate
// exists. Then makeAppDelegate() returns that delegate, appStartupComplete()
// says whether the first list has loaded, and the Placeholder* files go.
#include "app/AppEntry.h"

#include "app/PlaceholderAppDelegate.h"

std::shared_ptr<tk::ApplicationDelegate> makeAppDelegate()
{
    return std::make_shared<PlaceholderAppDelegate>();
}

bool appStartupComplete()
{
    return true;
}
