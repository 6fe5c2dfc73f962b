// The entry of the web engine module (libnewsreader_web.so): installs the
// WebKit engine into the program that opened the module, with the program's
// hooks for placing engine widgets.
#include "web/WebKitBackend.h"

#include <string>

extern "C" __attribute__((visibility("default"))) bool tk_web_module_install(const void* argument,
                                                                              std::string* error)
{
    if (!tk::web::installWebKitEngine(error))
        return false;
    if (argument)
        tk::web::setNativeWidgetHooks(*static_cast<const tk::web::NativeWidgetHooks*>(argument));
    return true;
}
