#pragma once

#include "foundation/Json.h"
#include "ui/Object.h"
#include "ui/TableViewCell.h"

#include <memory>
#include <string>

namespace tk {
class ImageView;
class Label;
class TableView;
} // namespace tk

// The 81-point article row of the channel pages, the tag list and the
// favourites list, made by the interface resource "NewsCell" (reuse
// identifier "bb"): the cover picture at (10, 10, 100, 62) with the type badge
// at its lower left, the title to its right (bold 16, two lines) and the
// comment count at the row's right edge.
//
// Lists set the views' content directly; fill() is the one rule by which a
// list fills a row from an article.
class ViewController;

class NewsCell : public tk::TableViewCell {
public:
    static constexpr const char* resourceName = "NewsCell";
    static constexpr const char* reuseIdentifierName = "bb";
    static constexpr double rowHeight = 81;
    static constexpr const char* placeholderName = "rollpic_default";

    // An article as a list holds it: server values, as the content API sent
    // them or as a cached list kept them (a count may be text, a cover null).
    struct Content {
        tk::Json title;
        tk::Json commentsCount;
        tk::Json cover;
        tk::Json type;
        // From an article record ("Title", "CommentsCount", "Cover", "Type");
        // absent keys read as null.
        static Content fromRecord(const tk::Json& record);
    };

    NewsCell();
    const char* className() const override { return "NewsCell"; }

    // Outlets of the resource (its view tree owns them).
    tk::WeakRef<tk::ImageView> Cover;
    tk::WeakRef<tk::Label> Title;
    // Made by the row when the resource has loaded it.
    std::shared_ptr<tk::Label> comLab;
    std::shared_ptr<tk::ImageView> tipImgV;

    void awakeFromNib() override;

    // Registers the factory of the resource "NewsCell" (again: replaces it).
    static void registerResource();
    // A row for `table`: one from its reuse queue "bb", else a new one from
    // the resource, with `owner` as the resource's owner.
    static std::shared_ptr<NewsCell> cellForTable(tk::TableView& table, tk::Object* owner = nullptr);

    // The row-fill rule. noPicturesOffWifi: the "img" setting; isWifi: the
    // list screen's last network check. The screen's width is read now.
    static void fill(NewsCell& cell, const Content& content, bool noPicturesOffWifi, bool isWifi);
    // The same, with the "img" setting read from the list screen's useDef
    // (off while it has none) and the screen's isWifi.
    static void fill(NewsCell& cell, const Content& content, const ViewController& screen);

    // The comment label's text for a count as the list holds it (null or
    // absent counts as 0): "%@ 评论" up to 10000, else "%.2f 万评论" of the
    // count in ten-thousands.
    static std::string commentText(const tk::Json* count);
};
