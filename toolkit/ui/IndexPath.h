#pragma once

#include <compare>
#include <string>

namespace tk {

// A row of a table: its section and its row within the section. Ordered by
// section, then row.
struct IndexPath {
    int section = 0;
    int row = 0;

    static IndexPath forRow(int row, int section) { return IndexPath{section, row}; }

    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
    friend bool operator==(const IndexPath&, const IndexPath&) = default;
};

// "[section, row]"
inline std::string toString(const IndexPath& path)
{
    std::string text = "[";
    text += std::to_string(path.section);
    text += ", ";
    text += std::to_string(path.row);
    text += "]";
    return text;
}

} // namespace tk
