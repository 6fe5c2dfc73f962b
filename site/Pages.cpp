/*
 * Builds the site's HTML as plain strings. head writes the doctype, viewport, escaped title and
 * the inline stylesheet, and article, comments, notFound and storeReviews append a body to it.
 * Text taken from articles and comments goes through escapeHtml before it is written, while paths
 * built here and timestamps are written as they are. article and comments look up other articles,
 * tags and comments in the catalogue they are given.
 */
#include "site/Pages.h"

#include "site/Query.h"

namespace site::pages {

namespace {

constexpr std::string_view kStyle = R"(
body{margin:0;padding:12px 14px 24px;font-family:sans-serif;color:#333;background:#fff;line-height:1.7}
h1{font-size:21px;line-height:1.4;margin:4px 0 8px}
.meta{font-size:12px;color:#999;margin:0 0 12px}
.meta span{margin-right:10px}
.badge{display:inline-block;font-size:12px;color:#fff;background:#01afea;padding:0 6px;border-radius:2px}
.lead{font-size:14px;color:#666;border-left:3px solid #01afea;padding-left:8px}
p{font-size:16px;margin:0 0 14px}
figure{margin:0 0 14px}
figure img{width:100%;display:block}
.tags{font-size:14px;margin:18px 0}
.tags a{color:#01afea;text-decoration:none;margin-right:10px}
.related h2{font-size:16px;border-bottom:1px solid #e8e8e8;padding-bottom:4px}
.related a{color:#333;text-decoration:none}
.comments li{list-style:none;border-bottom:1px solid #eee;padding:8px 0}
.comments ul{padding:0}
.nick{color:#307fb3;font-size:14px;margin-right:10px}
.time,.likes{color:#aaa;font-size:12px}
.empty{color:#999;text-align:center;margin-top:40px}
)";

std::string head(std::string_view title)
{
    std::string out = "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    out += escapeHtml(title);
    out += "</title>\n<style>";
    out += kStyle;
    out += "</style>\n</head>\n";
    return out;
}

std::string figure(int picture)
{
    const std::string path = Catalog::pagePicturePath(picture);
    return "<figure><a href=\"" + path + "\"><img src=\"" + path + "\" alt=\"\"></a></figure>\n";
}

} // namespace

// Replaces the five HTML-special characters and copies every other byte, so UTF-8 text passes
// intact: a<b & "c" becomes a&lt;b &amp; &quot;c&quot;.
std::string escapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// For id 42 this gives /views/art/item?id=42.
std::string articlePath(long long id)
{
    return "/views/art/item?id=" + std::to_string(id);
}

// The key is written unencoded; only the comma and the name are percent-encoded.
std::string tagLink(const Tag& tag)
{
    return "client:tag=" + tag.key + percentEncode(",") + percentEncode(tag.name);
}

std::string article(const Catalog& catalog, const Article& a)
{
    std::string out = head(a.title);
    out += "<body>\n<article class=\"article\" data-id=\"" + std::to_string(a.id) + "\">\n";
    out += "<h1>" + escapeHtml(a.title) + "</h1>\n";
    out += "<p class=\"meta\"><span>" + escapeHtml(a.source) + "</span><span>" + a.published + "</span><span>"
        + std::to_string(a.commentsCount) + " 评论</span></p>\n";
    // Only the types shipin and dujia get a badge; any other type shows none.
    if (a.type == "shipin")
        out += "<p><span class=\"badge\">视频</span></p>\n";
    else if (a.type == "dujia")
        out += "<p><span class=\"badge\">独家</span></p>\n";
    out += "<p class=\"lead\">" + escapeHtml(a.descript) + "</p>\n";
    // Picture p goes before paragraph p. With three paragraphs and two pictures the order is
    // picture, paragraph, picture, paragraph, paragraph; pictures beyond the paragraph count are
    // never shown.
    for (std::size_t p = 0; p < a.paragraphs.size(); ++p) {
        if (p < a.pictures.size())
            out += figure(a.pictures[p]);
        out += "<p>" + escapeHtml(a.paragraphs[p]) + "</p>\n";
    }

    const auto tags = catalog.tags();
    out += "<div class=\"tags\">标签：";
    // Each entry of a.tags is an index into the catalogue's tag list.
    for (std::size_t t : a.tags)
        out += "<a href=\"" + tagLink(tags[t]) + "\">" + escapeHtml(tags[t].name) + "</a>";
    out += "</div>\n";

    out += "<div class=\"related\"><h2>相关阅读</h2><ul>\n";
    // Related ids the catalogue cannot find are skipped, so the list may be shorter than
    // a.related, or empty.
    for (long long id : a.related) {
        if (const Article* other = catalog.article(id))
            out += "<li><a href=\"" + articlePath(id) + "\">" + escapeHtml(other->title) + "</a></li>\n";
    }
    out += "</ul></div>\n</article>\n</body>\n</html>\n";
    return out;
}

std::string comments(const Catalog& catalog, const Article& a)
{
    std::string out = head("评论：" + a.title);
    // The data-sid attribute is news followed by the article id, for example news42.
    out += "<body>\n<div class=\"comments\" data-sid=\"news" + std::to_string(a.id) + "\">\n";
    out += "<p class=\"meta\">共 " + std::to_string(a.commentsCount) + " 条评论 · <a href=\"" + articlePath(a.id)
        + "\">查看原文</a></p>\n";
    const auto list = catalog.comments(a);
    // The count in the meta line comes from a.commentsCount, not from this list, so it can read
    // non-zero above the empty message.
    if (list.empty()) {
        out += "<p class=\"empty\">暂无评论，快来抢沙发吧！</p>\n";
    } else {
        out += "<ul>\n";
        for (const auto& c : list) {
            out += "<li><span class=\"nick\">" + escapeHtml(c.nickname) + "</span><span class=\"time\">" + c.time
                + "</span><p>" + escapeHtml(c.text) + "</p><span class=\"likes\">赞 " + std::to_string(c.likes)
                + "</span></li>\n";
        }
        out += "</ul>\n";
    }
    out += "</div>\n</body>\n</html>\n";
    return out;
}

std::string notFound()
{
    return head("页面不存在") + "<body>\n<p class=\"empty\">页面不存在</p>\n</body>\n</html>\n";
}

// The app id is escaped; the three reviews are fixed and are the same for every app.
std::string storeReviews(std::string_view appId)
{
    std::string body = "<body>\n<h1>用户评价</h1>\n<p class=\"meta\">应用 " + escapeHtml(appId) + "</p>\n";
    static const char* const reviews[][2] = {
        {"★★★★★", "新闻更新很快，排版清爽。"},
        {"★★★★☆", "大字体看着舒服，希望多一些视频。"},
        {"★★★☆☆", "离线阅读很实用，偶尔加载慢。"},
    };
    for (const auto& review : reviews)
        body += std::string("<p><span class=\"stars\">") + review[0] + "</span> " + review[1] + "</p>\n";
    return head("用户评价") + body + "<p><a href=\"#write\">写评价</a></p>\n</body>\n</html>\n";
}

} // namespace site::pages
