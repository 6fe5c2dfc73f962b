#pragma once

#include "foundation/Json.h"

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace site {

struct Article {
    long long id = 0;
    std::string channel; // channel key
    std::string title;
    std::string descript;
    std::string type; // "", "shipin" or "dujia"
    std::string source;
    std::string published; // "YYYY-MM-DD HH:MM"
    int cover = -1; // index of its cover picture; -1 sends a JSON null
    long long commentsCount = 0;
    bool countAsText = false; // sends "CommentsCount" as a numeric string
    bool recommended = false; // one of its channel's banner articles
    std::vector<std::size_t> tags; // indices into Catalog::tags()
    std::vector<std::string> paragraphs;
    std::vector<int> pictures; // page pictures shown in the article
    std::vector<long long> related; // other articles the page links to
};

struct Tag {
    long long id = 0;
    std::string name;
    std::string key;
    int cover = -1; // index of its banner picture; -1 sends a JSON null
};

struct Comment {
    std::string nickname;
    std::string text;
    std::string time;
    int likes = 0;
};

// The site's sample content: a few hundred made-up articles in six channels,
// with tags and comments. Generated from a fixed seed, so every run serves the
// same records, pages and cursors.
//
// Cursors are ids: an article list is newest first (highest id first), its
// "lastid" is the id of its last record, and "previd" asks for the records
// with lower ids. The tag list pages the same way by tag id.
class Catalog {
public:
    static constexpr std::size_t kArticlesPerChannel = 108; // twelve pages of nine
    static constexpr int kCoverPictures = 24;
    static constexpr int kPagePictures = 24;
    static constexpr int kTagPictures = 30;

    static std::span<const std::string_view> channels();
    static bool isChannel(std::string_view key);

    Catalog();

    std::span<const Article> articles() const { return articles_; }
    const Article* article(long long id) const;
    std::span<const Tag> tags() const { return tags_; }
    const Tag* tagByKey(std::string_view key) const;

    // Newest first; only ids below `before` when given.
    std::vector<const Article*> channelArticles(std::string_view channel, std::optional<long long> before,
        std::size_t limit) const;
    // The channel's recommended articles, newest first.
    std::vector<const Article*> bannerArticles(std::string_view channel, std::size_t limit) const;
    std::vector<const Article*> taggedArticles(const Tag& tag, std::optional<long long> before,
        std::size_t limit) const;
    // Tags by descending id; only ids below `before` when given.
    std::vector<const Tag*> tagPage(std::optional<long long> before, std::size_t limit) const;
    std::vector<Comment> comments(const Article& article) const;

    // The records as the content API sends them; picture URLs start with `base`.
    static tk::Json articleRecord(const Article& article, const std::string& base);
    static tk::Json tagRecord(const Tag& tag, const std::string& base);
    static std::string coverPath(int index);
    static std::string pagePicturePath(int index);
    static std::string tagPicturePath(int index);

private:
    std::vector<Article> articles_; // oldest first
    std::vector<Tag> tags_; // in id order, oldest first
    std::vector<std::size_t> tagsNewestFirst_;
    std::map<long long, std::size_t> byId_;
    std::map<std::string, std::vector<std::size_t>, std::less<>> byChannel_; // newest first
    std::vector<std::vector<std::size_t>> byTag_; // per tag, newest first
};

} // namespace site
