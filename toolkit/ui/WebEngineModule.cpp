#include "ui/WebEngineModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace tk::WebEngineModule {

std::string besideProgram(const std::string& file)
{
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return file;
    std::string program(buffer, static_cast<std::size_t>(length));
    std::size_t slash = program.rfind('/');
    return slash == std::string::npos ? file : program.substr(0, slash + 1) + file;
}

bool load(const std::string& path, const void* argument, std::string& error)
{
    // Every symbol now, so that a missing one is a failure here and not a
    // crash in the middle of a page load.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        error = "cannot open the web engine module: " + std::string(reason ? reason : path);
        return false;
    }
    auto entry = reinterpret_cast<Entry>(dlsym(handle, entryName));
    if (!entry) {
        error = path + " has no " + entryName;
        dlclose(handle);
        return false;
    }
    return entry(argument, &error);
}

} // namespace tk::WebEngineModule
