/*
 * Keeps the single backend and an optional lazy loader in function-local statics. installed() runs
 * the loader at most once, the first time a backend is asked for while none is installed.
 */
#include "ui/WebEngine.h"

namespace tk {

namespace {
std::optional<WebEngine::Backend>& backendSlot()
{
    static std::optional<WebEngine::Backend> backend;
    return backend;
}

std::function<void()>& loaderSlot()
{
    static std::function<void()> loader;
    return loader;
}
} // namespace

void WebEngine::install(Backend backend)
{
    backendSlot() = std::move(backend);
}

void WebEngine::uninstall()
{
    backendSlot().reset();
    loaderSlot() = nullptr;
}

void WebEngine::setLoader(std::function<void()> loader)
{
    loaderSlot() = std::move(loader);
}

const WebEngine::Backend* WebEngine::installed()
{
    auto& slot = backendSlot();
    if (!slot && loaderSlot()) {
        // Taken out first: a loader that asks for the backend finds no loader.
        auto loader = std::move(loaderSlot());
        loaderSlot() = nullptr;
        loader();
    }
    // Null when the loader ran but installed nothing, and also when no loader was set.
    return slot ? &*slot : nullptr;
}

} // namespace tk
