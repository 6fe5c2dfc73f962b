/*
 * Records each described property as an entry that keeps both its printed text and its JSON value,
 * in the order of the calls. Strings are quoted with escapes, numbers go through formatNumber and
 * booleans print as true or false.
 */
#include "ui/ViewDescription.h"

#include "ui/Geometry.h"

#include <fmt/format.h>

namespace tk {

namespace {
std::string quote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
            else
                out += c;
        }
    }
    return out + "\"";
}
} // namespace

void ViewDescription::add(const std::string& key, const std::string& text)
{
    entries_.push_back({key, quote(text), false, text});
}

void ViewDescription::add(const std::string& key, double number)
{
    entries_.push_back({key, formatNumber(number), false, number});
}

void ViewDescription::add(const std::string& key, bool flag)
{
    entries_.push_back({key, flag ? "true" : "false", false, flag});
}

void ViewDescription::addFlag(const std::string& key)
{
    // A bare entry has no text of its own and is printed as its key alone.
    entries_.push_back({key, {}, true, true});
}

void ViewDescription::addRaw(const std::string& key, const std::string& text, Json json)
{
    entries_.push_back({key, text, false, std::move(json)});
}

void ViewDescription::addImage(const std::string& key, const ImageRef& image)
{
    // A null image adds no entry at all. It does not add an empty name.
    if (!image)
        return;
    std::string name = image->name();
    // Only what follows the last slash is kept, so "icons/home.png" is described as "home.png". A
    // name with no slash stays whole.
    if (auto slash = name.find_last_of('/'); slash != std::string::npos)
        name = name.substr(slash + 1);
    add(key, name);
}

} // namespace tk
