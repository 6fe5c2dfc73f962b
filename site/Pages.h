#pragma once

#include "site/Catalog.h"

#include <string>
#include <string_view>

// The site's HTML pages. Pictures and links to other articles are written as
// site-relative paths; tag links use the app's "client:tag=" form: the tag key,
// a percent-encoded "," and the percent-encoded tag name.
namespace site::pages {

std::string article(const Catalog& catalog, const Article& article);
std::string comments(const Catalog& catalog, const Article& article);
std::string notFound();
// The store's page of user reviews of an app, as the rating row opens it.
std::string storeReviews(std::string_view appId);

std::string tagLink(const Tag& tag);
std::string articlePath(long long id);
std::string escapeHtml(std::string_view text);

} // namespace site::pages
