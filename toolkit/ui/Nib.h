#pragma once

#include "ui/Object.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tk {

// Interface resources, built in code. The app registers, under a resource's
// name ("NewsCell", "SettingCell", "LogInVC"), a factory that makes the
// resource's objects, fills their outlets (and those of the owner it is given,
// which stands for the resource's owner object) and connects their actions.
// loadNibNamed runs it, then sends awakeFromNib to every NibLoadable it made:
// each top-level object and, for views, every view of its subtree (depth
// first, parents before children), in the order the factory returned them.
//
// An unknown name is a programming error the app cannot recover from in a
// useful way: it is logged and gives no objects.
class Nib {
public:
    using Objects = std::vector<std::shared_ptr<Object>>;
    using Factory = std::function<Objects(Object* owner)>;

    // Replaces any factory of that name.
    static void registerFactory(const std::string& name, Factory factory);
    static void unregisterFactory(const std::string& name);
    static bool hasFactory(const std::string& name);

    // The top-level objects, in the factory's order.
    static Objects loadNibNamed(const std::string& name, Object* owner = nullptr);

    // The first top-level object of type T, or null.
    template <class T>
    static std::shared_ptr<T> loadFirst(const std::string& name, Object* owner = nullptr)
    {
        for (auto& object : loadNibNamed(name, owner))
            if (auto typed = std::dynamic_pointer_cast<T>(object))
                return typed;
        return nullptr;
    }
};

} // namespace tk
