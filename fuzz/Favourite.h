#pragma once

// The article screen's values as the favourites store keeps them (the app's
// own favourite entry), stored and read back through the real store
// (Documents/Cache.plist under the scratch data folder). Shared by the
// details-record and push-payload targets, whose values both end up as a
// favourite when the user stars the article.

#include "FuzzSupport.h"

#include "foundation/PropertyList.h"
#include "news/ArticleHandOver.h"
#include "store/CacheManager.h"

namespace fuzz {

inline void starAndRead(const ArticleHandOver& article)
{
    using tk::Json;
    scratch();
    // The texts the screen shows.
    (void)tk::toText(article.Title);
    (void)tk::toText(article.Detail);
    (void)(article.comCount.is_null() ? std::string("0") : tk::toText(article.comCount));
    (void)tk::toText(article.ID);

    const Json entry = article.favouriteEntry();
    CacheManager& store = CacheManager::sharedManager();
    store.delCacheByName("collect");
    store.saveCollectData(entry);
    const Json list = store.getCacheByName("collect");
    // Stored whole or not at all: the file can hold it exactly when a property
    // list can.
    const bool holdable = tk::PropertyList::toXml(Json::object({{"collect", Json::array({entry})}})).has_value();
    check(list.is_array(), "the favourites read as a list", &list);
    if (holdable) {
        check(list.size() == 1 && tk::identical(list[0], entry), "a favourite reads back as stored", &entry);
        store.delCacheByName("collect", entry);
        check(store.getCacheByName("collect").empty(), "an un-starred favourite is gone", &entry);
    } else {
        check(list.empty(), "a favourite the file cannot hold is not half stored", &entry);
    }
}

} // namespace fuzz
