#include "news/ArticleLink.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

constexpr const char* base = "http://127.0.0.1:18080";

TEST(ArticleLinkTest, TagLinksGiveTheKeyAsItStandsAndTheDecodedNameLessItsSeparator)
{
    struct Case {
        const char* url;
        std::optional<std::string> key;
        std::string name;
    };
    const Case cases[] = {
        {"client:tag=k1%2Cnews", "k1", "news"},
        // A separator of three escapes is one character, dropped whole.
        {"client:tag=k2%E3%80%81%E6%89%8B%E6%9C%BA", "k2", "手机"},
        // The key is never decoded and ends at the first "%", whatever follows.
        {"client:tag=a&b#c%2C%E6%B5%8B%E8%AF%95", "a&b#c", "测试"},
        {"client:tag=k3%2C", "k3", ""},
        // No separator: the whole rest is the key, with no name.
        {"client:tag=k4", "k4", ""},
        // A name that does not decode (a bad escape, bytes that are no UTF-8) is empty.
        {"client:tag=k5%2Cbad%zz", "k5", ""},
        {"client:tag=k6%2C%FF", "k6", ""},
        // Found anywhere in the address.
        {"about:blank#client:tag=k7%2Cx", "k7", "x"},
        // No key: no tag link.
        {"client:tag=%2Cname", std::nullopt, ""},
        {"client:tag=", std::nullopt, ""},
        {"http://127.0.0.1:18080/views/art/item?id=3", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto tag = ArticleLink::tag(c.url);
        ASSERT_EQ(tag.has_value(), c.key.has_value());
        if (!tag)
            continue;
        EXPECT_EQ(tag->key, *c.key);
        EXPECT_EQ(tag->name, c.name);
    }
}

TEST(ArticleLinkTest, ArticlePagesAreKnownByTheirPathOnTheConfiguredServerOnly)
{
    struct Case {
        std::string url;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        {std::string(base) + "/views/art/item?id=123", "123"},
        {std::string(base) + "/views/art/item?id=123#comments", "123"},
        {std::string(base) + "/views/art/item?from=list&id=77&x=1", "77"},
        {std::string(base) + "/views/art/item?id=a%20b", "a b"},
        {"HTTP://127.0.0.1:18080/views/art/item?id=5", "5"},
        // Another host or port, the prefix elsewhere in the address, another path.
        {"http://127.0.0.2:18080/views/art/item?id=5", std::nullopt},
        {"http://127.0.0.1:18081/views/art/item?id=5", std::nullopt},
        {"http://evil.example/?u=http://127.0.0.1:18080/views/art/item?id=5", std::nullopt},
        {"http://127.0.0.1:18080.evil.example/views/art/item?id=5", std::nullopt},
        {std::string(base) + "/views/art/items?id=5", std::nullopt},
        {std::string(base) + "/views/comments?sid=news5", std::nullopt},
        // No usable id.
        {std::string(base) + "/views/art/item?id=", std::nullopt},
        {std::string(base) + "/views/art/item?xid=5", std::nullopt},
        {std::string(base) + "/views/art/item?id=%zz", std::nullopt},
        {"client:tag=k%2Cx", std::nullopt},
        {"about:blank", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ArticleLink::articleId(c.url, base), c.id);
    }
    EXPECT_EQ(ArticleLink::articleId(std::string(base) + "/views/art/item?id=5", ""), std::nullopt);
}

TEST(ArticleLinkTest, PicturesAreToldByTheirLettersAnywhereInTheAddress)
{
    EXPECT_TRUE(ArticleLink::looksLikeImage("http://127.0.0.1:18080/img/pic/3.jpg"));
    EXPECT_TRUE(ArticleLink::looksLikeImage("http://h/a.gif?x=1"));
    EXPECT_TRUE(ArticleLink::looksLikeImage("http://h/views/art/item?id=3&from=png"));
    EXPECT_FALSE(ArticleLink::looksLikeImage("http://h/img/pic/3.JPG"));
    EXPECT_FALSE(ArticleLink::looksLikeImage("http://h/views/art/item?id=3"));
}

} // namespace
