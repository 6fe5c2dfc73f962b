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
// the pictures inside article pages (JPEG). Each is drawn in memory from fixed
// numbers, so it is the same on every run; it is drawn when first asked for
// and kept, which keeps the site's start quick for tests.
class Pictures {
public:
    Pictures();
    // By path, as the catalogue writes it ("/img/cover/3.png"); nullptr when
    // there is no such picture. Throws when a picture cannot be encoded.
    const Picture* find(std::string_view path);
    std::size_t size() const { return pictures_.size(); }

private:
    struct Entry {
        int width = 0;
        int height = 0;
        unsigned seed = 0;
        bool jpeg = false;
        std::optional<Picture> drawn;
    };
    std::map<std::string, Entry, std::less<>> pictures_;
};

} // namespace site
