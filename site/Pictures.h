#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace site {

struct Picture {
    std::string contentType;
    std::string data;
};

// The pictures the site serves: article covers (PNG), tag banners (PNG) and
// the pictures inside article pages (JPEG). Drawn in memory from fixed
// numbers when the site starts, so they are the same on every run.
class Pictures {
public:
    Pictures();
    // By path, as the catalogue writes it ("/img/cover/3.png").
    const Picture* find(std::string_view path) const;
    std::size_t size() const { return pictures_.size(); }

private:
    std::map<std::string, Picture, std::less<>> pictures_;
};

} // namespace site
