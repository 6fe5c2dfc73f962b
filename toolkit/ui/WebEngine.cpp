#include "ui/WebEngine.h"

namespace tk {

namespace {
std::optional<WebEngine::Backend>& backendSlot()
{
    static std::optional<WebEngine::Backend> backend;
    return backend;
}
} // namespace

void WebEngine::install(Backend backend)
{
    backendSlot() = std::move(backend);
}

void WebEngine::uninstall()
{
    backendSlot().reset();
}

const WebEngine::Backend* WebEngine::installed()
{
    auto& slot = backendSlot();
    return slot ? &*slot : nullptr;
}

} // namespace tk
