#pragma once

#include <optional>
#include <string>
#include <string_view>

// How the article screen reads the addresses its web view asks about: tag
// links of the app's own form, links to other articles of the site, and
// addresses of pictures.
class ArticleLink {
public:
    struct Tag {
        std::string key;  // up to the first "%", as it stands (never decoded)
        std::string name; // after it, decoded, less the separator
    };

    // The address holds "jpg", "png" or "gif" anywhere (case matters): the
    // web view is about to show a picture.
    static bool looksLikeImage(std::string_view url);

    // A link holding "client:tag=": the key runs from there to the first "%";
    // the rest, percent-decoded as UTF-8, is one separator character and the
    // tag's name. With no "%" the whole rest is the key and the name is
    // empty; so is a name that does not decode. A link with an empty key is
    // no tag link.
    static std::optional<Tag> tag(std::string_view url);

    // The id of an article page of the content server `apiBase` (scheme,
    // host and port, as configured): the address must be `apiBase` followed by
    // "/views/art/item?", and the id is the value of its first "id" query
    // field, percent-decoded. Anything else (another host, another path, an id
    // that is empty or does not decode) gives none.
    static std::optional<std::string> articleId(std::string_view url, std::string_view apiBase);

    // Percent-decoding of UTF-8 text: none when a "%" is not followed by two
    // hex digits or the bytes are not UTF-8. "+" stays "+".
    static std::optional<std::string> percentDecode(std::string_view text);
};
