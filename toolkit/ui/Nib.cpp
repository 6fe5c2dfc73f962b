/*
 * Keeps a name-to-factory registry and loads a resource by running the named factory. Null objects
 * are dropped, then awakeFromNib goes through each result in the factory's order.
 */
#include "ui/Nib.h"

#include "foundation/Log.h"
#include "ui/NibLoadable.h"
#include "ui/View.h"

#include <map>

namespace tk {

namespace {

std::map<std::string, Nib::Factory>& factories()
{
    // A function-local static, so the map exists on first use whenever registration happens, and
    // every call shares it.
    static std::map<std::string, Nib::Factory> registry;
    return registry;
}

void awakeTree(View& view)
{
    // Parent first: a view awakes before its subviews, which awake in subview order, depth first.
    if (auto* loadable = dynamic_cast<NibLoadable*>(&view))
        loadable->awakeFromNib();
    // A copy: awakeFromNib may rearrange the subviews.
    auto subviews = view.subviews();
    for (auto& subview : subviews)
        awakeTree(*subview);
}

} // namespace

void Nib::registerFactory(const std::string& name, Factory factory)
{
    factories()[name] = std::move(factory);
}

void Nib::unregisterFactory(const std::string& name)
{
    factories().erase(name);
}

bool Nib::hasFactory(const std::string& name)
{
    return factories().count(name) > 0;
}

Nib::Objects Nib::loadNibNamed(const std::string& name, Object* owner)
{
    auto it = factories().find(name);
    // An unknown name and an empty factory are treated alike: logged, with no objects returned.
    if (it == factories().end() || !it->second) {
        log("Nib: no interface resource named \"" + name + "\"");
        return {};
    }
    // A copy, so that a factory may register others while it runs.
    Factory factory = it->second;
    Objects objects = factory(owner);
    // Null entries are removed, so neither awakening nor the caller sees them.
    std::erase(objects, nullptr);
    for (auto& object : objects) {
        // Views awake with their whole subtree; other objects awake only if they are NibLoadable.
        if (auto* view = dynamic_cast<View*>(object.get()))
            awakeTree(*view);
        else if (auto* loadable = dynamic_cast<NibLoadable*>(object.get()))
            loadable->awakeFromNib();
    }
    return objects;
}

} // namespace tk
