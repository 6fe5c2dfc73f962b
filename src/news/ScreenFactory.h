#pragma once

#include "news/ArticleHandOver.h"
#include "news/TagHandOver.h"

#include <functional>
#include <memory>

namespace tk {
class ViewController;
}

// Where the lists get the screens they push: the article screen
// (DetailViewController) for an article and the tag list
// (TagsViewController) for a tag. Lists call these and push what they give;
// null means there is no such screen to show, and the tap does nothing.
//
// By default an article gives a new article screen with the six values
// handed over, and a tag a new tag list with the hand-over's values as text
// (the one formatter: 42 and "42" give the same key). A maker can be
// replaced (a test that records what a list hands over); passing null
// restores the default.
class ScreenFactory {
public:
    using DetailMaker = std::function<std::shared_ptr<tk::ViewController>(const ArticleHandOver&)>;
    using TagsMaker = std::function<std::shared_ptr<tk::ViewController>(const TagHandOver&)>;

    static std::shared_ptr<tk::ViewController> detailViewController(const ArticleHandOver& article);
    static std::shared_ptr<tk::ViewController> tagsViewController(const TagHandOver& tag);

    static void setDetailMaker(DetailMaker maker);
    static void setTagsMaker(TagsMaker maker);
};
