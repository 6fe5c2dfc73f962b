/*
 * Builds the article row in code as the factory for the resource "NewsCell", hands out reused or
 * freshly loaded rows, and fills a row from an article's values. cellForTable takes a row from the
 * table's queue, or else registers the factory if needed and loads one. awakeFromNib then adds the
 * comment label and the type badge. fill sets the cover through the image loader, then the title,
 * then the comment text, whose label is sized by its length, then the badge.
 */
#include "news/NewsCell.h"

#include "common/ViewController.h"
#include "foundation/UserDefaults.h"
#include "platform/ImageLoader.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/Screen.h"
#include "ui/TableView.h"

#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double coverX = 10;
constexpr double coverY = 10;
constexpr double coverWidth = 100;
constexpr double coverHeight = 62;
constexpr double titleX = coverX + coverWidth + 10;

std::int32_t clampToInt32(long double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<long double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (value <= static_cast<long double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value); // truncates toward zero
}

// The count as a 32-bit integer: numbers truncated, text by its leading
// digits (after spaces and a sign), anything else 0.
std::int32_t countValue(const tk::Json* count)
{
    if (!count)
        return 0;
    // Floating values count too, truncated: 12345.7 gives 12345.
    if (count->is_number_integer() || count->is_number_unsigned() || count->is_number_float())
        return clampToInt32(count->get<long double>());
    // A boolean counts as 1 or 0.
    if (count->is_boolean())
        return count->get<bool>() ? 1 : 0;
    if (!count->is_string())
        return 0;
    const std::string& text = count->get_ref<const std::string&>();
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long double value = 0;
    // Once the value passes 1e12, later digits are ignored, so long digit runs saturate instead of
    // overflowing; e.g. " -42abc" gives -42.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        if (value < 1e12L)
            value = value * 10 + (text[i] - '0');
    return clampToInt32(negative ? -value : value);
}

// Characters as the platform counts a string's length (UTF-16 code units).
std::size_t utf16Length(const std::string& text)
{
    std::size_t units = 0;
    for (unsigned char byte : text) {
        // Only UTF-8 lead bytes are counted; a four-byte sequence (lead 0xF0 or above) is a
        // surrogate pair and counts 2. E.g. "12 评论" is two digits, a space and two three-byte
        // characters: 5 units.
        if ((byte & 0xC0) == 0x80)
            continue; // continuation byte
        units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// The cover and title are subviews of the content view, which owns them; the cell's outlets only
// point at them.
std::vector<std::shared_ptr<tk::Object>> buildResource(tk::Object* /*owner*/)
{
    const double width = tk::Screen::size().width;
    auto cell = std::make_shared<NewsCell>();
    cell->setFrame({0, 0, width, NewsCell::rowHeight});

    auto cover = std::make_shared<tk::ImageView>(tk::Rect{coverX, coverY, coverWidth, coverHeight});
    auto title = std::make_shared<tk::Label>(tk::Rect{titleX, coverY, width - titleX - 10, 44});
    title->setFont(tk::Font::boldSystemFont(16));
    title->setNumberOfLines(2);
    title->setLineBreakMode(tk::LineBreakMode::TruncateTail);
    cell->contentView()->addSubview(cover);
    cell->contentView()->addSubview(title);
    cell->Cover = cover.get();
    cell->Title = title.get();
    return {cell};
}

} // namespace

NewsCell::Content NewsCell::Content::fromRecord(const tk::Json& record)
{
    auto value = [&](const char* key) {
        const tk::Json* found = tk::member(record, key);
        return found ? *found : tk::Json(nullptr);
    };
    return {value("Title"), value("CommentsCount"), value("Cover"), value("Type")};
}

NewsCell::NewsCell()
    : tk::TableViewCell(Style::Default, reuseIdentifierName)
{
}

void NewsCell::awakeFromNib()
{
    comLab = std::make_shared<tk::Label>();
    comLab->setClipsToBounds(true);
    comLab->setTextColor(tk::Color::rgb(170, 170, 170));
    comLab->setFont(tk::Font::systemFont(13));
    comLab->setTextAlignment(tk::TextAlignment::Center);
    addSubview(comLab);

    // The badge sits inside the cover at its lower left, and is added only while the cover outlet
    // is alive.
    tipImgV = std::make_shared<tk::ImageView>(tk::Rect{-2, 44, 26, 15});
    if (auto* cover = Cover.get())
        cover->addSubview(tipImgV);
}

void NewsCell::registerResource()
{
    tk::Nib::registerFactory(resourceName, buildResource);
}

std::shared_ptr<NewsCell> NewsCell::cellForTable(tk::TableView& table, tk::Object* owner)
{
    if (auto reused = std::dynamic_pointer_cast<NewsCell>(table.dequeueReusableCellWithIdentifier(reuseIdentifierName)))
        return reused;
    // The factory is registered only on first need, so an existing registration is kept.
    if (!tk::Nib::hasFactory(resourceName))
        registerResource();
    return tk::Nib::loadFirst<NewsCell>(resourceName, owner);
}

std::string NewsCell::commentText(const tk::Json* count)
{
    const std::int32_t n = countValue(count);
    // Below 10001 the count is shown as sent, not as parsed (text "12" stays "12"). Above that it
    // is shown in ten-thousands: 12345 gives "1.23 万评论".
    if (n < 10001) {
        const bool missing = !count || count->is_null();
        return (missing ? std::string("0") : tk::toText(*count)) + " 评论";
    }
    return fmt::format("{:.2f} 万评论", static_cast<double>(n) / 10000.0);
}

void NewsCell::fill(NewsCell& cell, const Content& content, bool noPicturesOffWifi, bool isWifi)
{
    const double screenWidth = tk::Screen::size().width;
    auto& loader = ImageLoader::shared();

    if (auto* cover = cell.Cover.get()) {
        if (content.cover.is_null() || (noPicturesOffWifi && !isWifi)) {
            // No load starts, and none started for an earlier article may land.
            loader.cancelLoad(*cover);
            cover->setImage(tk::Image::named(placeholderName));
        } else {
            loader.setImageWithURL(*cover, content.cover, placeholderName);
        }
    }

    if (auto* title = cell.Title.get())
        title->setText(tk::toText(content.title));

    if (cell.comLab) {
        std::string text = commentText(&content.commentsCount);
        const double length = static_cast<double>(utf16Length(text));
        cell.comLab->setText(text);
        // Each unit is given 11 points plus 6, and the right edge stays at screen width minus 9;
        // e.g. 5 units on a 375-point screen give x 305 and width 61.
        cell.comLab->setFrame({screenWidth - 15 - 11 * length, 58, 11 * length + 6, 16});
    }

    if (cell.tipImgV) {
        const std::string type = tk::toText(content.type);
        // Only "shipin" and "dujia" get a badge, named after the type; any other type clears it,
        // so a reused row drops an earlier badge.
        cell.tipImgV->setImage(type == "shipin" || type == "dujia" ? tk::Image::named(type) : nullptr);
    }

    cell.setSelectionStyle(SelectionStyle::None);
}

void NewsCell::fill(NewsCell& cell, const Content& content, const ViewController& screen)
{
    // With no useDef the setting reads as off, so covers load on any network.
    const bool noPictures = screen.useDef && screen.useDef->boolForKey("img");
    fill(cell, content, noPictures, screen.isWifi);
}
