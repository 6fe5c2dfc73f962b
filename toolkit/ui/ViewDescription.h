#pragma once

#include "foundation/Json.h"
#include "ui/Image.h"

#include <string>
#include <utility>
#include <vector>

namespace tk {

// The properties of one view in a dump, in the order they were added. Views
// add theirs in View::describe; each property is a text (for the text dump)
// and a JSON value (for the JSON dump).
class ViewDescription {
public:
    // A property shown in the text dump as key=value; text values are quoted.
    void add(const std::string& key, const std::string& text);
    void add(const std::string& key, double number);
    void add(const std::string& key, bool flag);
    // A bare word in the text dump ("hidden"), true in the JSON.
    void addFlag(const std::string& key);
    // A value printed as given in the text dump (a rectangle "(0, 46, 375, 30)").
    void addRaw(const std::string& key, const std::string& text, Json json);
    // An image by its name (a file's name without its folder); nothing when null.
    void addImage(const std::string& key, const ImageRef& image);

    struct Entry {
        std::string key;
        std::string text; // as printed
        bool bare = false;
        Json json;
    };
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

} // namespace tk
