/*
 * Builds the screen pushed for a tapped article or tag. A maker that has been set is called with
 * the hand-over and its result is returned unchanged, null included; otherwise a new
 * DetailViewController or TagsViewController is filled from the hand-over.
 */
#include "news/ScreenFactory.h"

#include "foundation/Log.h"
#include "news/DetailViewController.h"
#include "news/TagsViewController.h"
#include "ui/ViewController.h"

#include <utility>

namespace {

ScreenFactory::DetailMaker& detailMaker()
{
    // A function-local static, so a maker stays in force for the whole program until it is
    // replaced.
    static ScreenFactory::DetailMaker maker;
    return maker;
}

ScreenFactory::TagsMaker& tagsMaker()
{
    static ScreenFactory::TagsMaker maker;
    return maker;
}

} // namespace

std::shared_ptr<tk::ViewController> ScreenFactory::detailViewController(const ArticleHandOver& article)
{
    if (detailMaker())
        return detailMaker()(article);
    auto screen = std::make_shared<DetailViewController>();
    screen->setHandOver(article);
    return screen;
}

std::shared_ptr<tk::ViewController> ScreenFactory::tagsViewController(const TagHandOver& tag)
{
    if (tagsMaker())
        return tagsMaker()(tag);
    auto screen = std::make_shared<TagsViewController>();
    // Both values go through tk::toText, so a numeric key and its text form give the same key.
    screen->Key = tk::toText(tag.Key);
    screen->TagsName = tk::toText(tag.TagsName);
    return screen;
}

void ScreenFactory::setDetailMaker(DetailMaker maker)
{
    detailMaker() = std::move(maker);
}

void ScreenFactory::setTagsMaker(TagsMaker maker)
{
    tagsMaker() = std::move(maker);
}
