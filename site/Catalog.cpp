/*
 * Builds an in-memory news catalog from word lists with a fixed-seed generator, so every run
 * yields the same tags, articles, ids, titles, counts and pictures. The constructor generates the
 * articles, then indexes them by id, by channel and by tag, each list newest first. It then marks
 * banner articles and links related pages. The query methods return pointers into the catalog's
 * own vectors, valid while it lives, paged by an id cursor and a limit. The record methods turn
 * them into JSON with picture paths under a base, and comments are regenerated on each call from
 * the article's id.
 */
#include "site/Catalog.h"

#include "site/Lexicon.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>

#include <fmt/format.h>

namespace site {

namespace {

using namespace std::string_view_literals;

// Article i goes to channel i % 6, so "hot" gets indexes 0, 6, 12 and so on, and every channel
// gets exactly kArticlesPerChannel articles.
constexpr std::array kChannels = {"hot"sv, "zixun"sv, "yejie"sv, "bagua"sv, "shipin"sv, "pingce"sv};

// A fixed, portable generator: the same numbers on every machine and library.
class SplitMix {
public:
    explicit SplitMix(std::uint64_t seed) : state_(seed) { }
    // Each call advances the state by a fixed step and mixes it, so one seed always gives one
    // sequence.
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The result is next() modulo n, so n must not be zero: pick on an empty word list would
    // divide by zero.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    std::string_view pick(lexicon::Words words) { return words[below(words.size())]; }

private:
    std::uint64_t state_;
};

// Replaces each "{b}" with brand and each "{p}" with product and copies every other byte as is, so
// "{b} x {p}" with "A" and "B" gives "A x B", while "{x}" stays literal.
std::string fill(std::string_view pattern, std::string_view brand, std::string_view product)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern.substr(i, 3) == "{b}") {
            out += brand;
            i += 3;
        } else if (pattern.substr(i, 3) == "{p}") {
            out += product;
            i += 3;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

std::string concat(std::initializer_list<std::string_view> parts)
{
    std::string out;
    for (auto p : parts)
        out += p;
    return out;
}

// Any style not named here, which is "pingce", gets the review form; "hot" never arrives, because
// the constructor swaps it for another channel's style first.
std::string headline(std::string_view style, SplitMix& rng, std::string_view brand, std::string_view product)
{
    using namespace lexicon;
    if (style == "zixun")
        return concat({brand, rng.pick(launchVerbs()), product, "，", rng.pick(launchRemarks())});
    if (style == "yejie")
        return concat({brand, rng.pick(businessEvents()), "，", rng.pick(businessRemarks())});
    if (style == "bagua")
        return concat({brand, rng.pick(rumours()), "，", rng.pick(rumourRemarks())});
    if (style == "shipin")
        return concat({"视频：", brand, product, rng.pick(videoActs())});
    return concat({brand, product, "评测：", rng.pick(verdicts())});
}

// Minutes since 2016-01-04 08:00 UTC, written as "YYYY-MM-DD HH:MM".
std::string timeText(long long minutes)
{
    const std::time_t start = 1451894400; // 2016-01-04 08:00:00 UTC
    // Article i is published at i * 53 minutes, so i = 2 gives the start time plus 106 minutes,
    // one hour 46 later.
    const std::time_t t = start + static_cast<std::time_t>(minutes) * 60;
    std::tm tm {};
    gmtime_r(&t, &tm);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
        tm.tm_min);
}

// Channels that lean on one tag of their own.
std::optional<std::size_t> channelTag(std::string_view channel)
{
    // These are indexes into tags_, as byTag_ uses them, not tag ids: index 29 has id 801 + 58 =
    // 859, so tags_ must hold at least 30 tags.
    if (channel == "shipin")
        return 29;
    if (channel == "pingce")
        return 28;
    if (channel == "bagua")
        return 27;
    if (channel == "yejie")
        return 26;
    return std::nullopt;
}

// Walks order, skips items whose id is not below before, and stops at limit; with a newest-first
// order and ids 36011, 36008, 36005, before = 36008 yields only 36005.
template<typename T, typename Id>
std::vector<const T*> newestBelow(const std::vector<T>& all, const std::vector<std::size_t>& order,
    std::optional<long long> before, std::size_t limit, Id id)
{
    std::vector<const T*> out;
    for (std::size_t index : order) {
        if (out.size() >= limit)
            break;
        const T& item = all[index];
        if (!before || id(item) < *before)
            out.push_back(&item);
    }
    return out;
}

} // namespace

std::span<const std::string_view> Catalog::channels()
{
    return kChannels;
}

bool Catalog::isChannel(std::string_view key)
{
    return std::find(kChannels.begin(), kChannels.end(), key) != kChannels.end();
}

Catalog::Catalog()
{
    const auto tagWords = lexicon::tags();
    for (std::size_t t = 0; t < tagWords.size(); ++t) {
        Tag tag;
        // Ids run 801, 803, 805 and so on, so a later tag always has a larger id.
        tag.id = 801 + static_cast<long long>(t) * 2;
        tag.name = std::string(tagWords[t].name);
        tag.key = std::string(tagWords[t].key);
        // Tags 7, 18 and 29 get -1, meaning no picture.
        tag.cover = t % 11 == 7 ? -1 : static_cast<int>(t % kTagPictures);
        tags_.push_back(std::move(tag));
    }
    // Counting down with t-- > 0 avoids wrapping the unsigned index past zero; the list ends up
    // largest id first.
    for (std::size_t t = tags_.size(); t-- > 0;)
        tagsNewestFirst_.push_back(t);

    // Every rng call below, in order, shapes the content: adding, dropping or reordering one call
    // changes every later article.
    SplitMix rng(20160104);
    const std::size_t total = kArticlesPerChannel * kChannels.size();
    for (std::size_t i = 0; i < total; ++i) {
        Article a;
        // Article i takes an id in 36000 + 3i .. 36002 + 3i, so ids strictly increase with i and
        // never repeat: i = 0 gives 36000 to 36002, and i = 1 gives 36003 to 36005.
        a.id = 36000 + static_cast<long long>(i) * 3 + static_cast<long long>(rng.below(3));
        a.channel = std::string(kChannels[i % kChannels.size()]);
        const std::string_view brand = rng.pick(lexicon::brands());
        const std::string_view product = rng.pick(lexicon::products());

        std::string_view style = a.channel;
        if (style == "hot")
            style = kChannels[1 + rng.below(kChannels.size() - 1)];
        a.title = headline(style, rng, brand, product);

        // A video-style headline is typed "shipin" 8 times in 10; other styles get "shipin" for
        // 0–7, "dujia" for 8–17 and "" for the rest of 100.
        if (style == "shipin") {
            a.type = rng.below(10) < 8 ? "shipin" : "";
        } else {
            const std::size_t r = rng.below(100);
            a.type = r < 8 ? "shipin" : r < 18 ? "dujia" : "";
        }

        a.descript = fill(rng.pick(lexicon::descriptionSentences()), brand, product);
        if (rng.below(2) == 0)
            a.descript += fill(rng.pick(lexicon::bodySentences()), brand, product);
        a.source = std::string(rng.pick(lexicon::sources()));
        a.published = timeText(static_cast<long long>(i) * 53);
        // One article in ten has cover -1, meaning no picture; the second below() call runs only
        // otherwise.
        a.cover = rng.below(10) == 0 ? -1 : static_cast<int>(rng.below(kCoverPictures));

        // Bands of 60, 15, 5 and 20 per 100 give counts 0–2999, 3000–9999, 9999–10002 and
        // 10001–300000.
        const std::size_t band = rng.below(100);
        if (band < 60) {
            a.commentsCount = static_cast<long long>(rng.below(3000));
        } else if (band < 75) {
            a.commentsCount = 3000 + static_cast<long long>(rng.below(7000));
        } else if (band < 80) {
            a.commentsCount = 9999 + static_cast<long long>(rng.below(4)); // around the 10001 threshold
        } else {
            a.commentsCount = 10001 + static_cast<long long>(rng.below(290000));
        }
        // About one article in twelve sends its count as text in articleRecord.
        a.countAsText = rng.below(12) == 0;

        if (auto own = channelTag(a.channel))
            a.tags.push_back(*own);
        const std::size_t extra = 1 + rng.below(2);
        // Loops until it has one or two distinct random tags besides any channel tag; a draw
        // already present is drawn again.
        while (a.tags.size() < extra + (channelTag(a.channel) ? 1 : 0)) {
            const std::size_t t = rng.below(tags_.size());
            if (std::find(a.tags.begin(), a.tags.end(), t) == a.tags.end())
                a.tags.push_back(t);
        }

        const std::size_t paragraphs = 3 + rng.below(3);
        for (std::size_t p = 0; p < paragraphs; ++p) {
            std::string text;
            const std::size_t sentences = 2 + rng.below(3);
            for (std::size_t s = 0; s < sentences; ++s)
                text += fill(rng.pick(lexicon::bodySentences()), brand, product);
            a.paragraphs.push_back(std::move(text));
        }
        const std::size_t pictures = 1 + rng.below(3);
        for (std::size_t p = 0; p < pictures; ++p)
            a.pictures.push_back(static_cast<int>(rng.below(kPagePictures)));

        // The index is taken before the push, so it points at this article.
        byId_[a.id] = articles_.size();
        articles_.push_back(std::move(a));
    }

    // Walking from the last article puts each channel's list in descending id order.
    for (std::size_t i = articles_.size(); i-- > 0;)
        byChannel_[articles_[i].channel].push_back(i);

    byTag_.resize(tags_.size());
    for (std::size_t i = articles_.size(); i-- > 0;) {
        for (std::size_t t : articles_[i].tags)
            byTag_[t].push_back(i);
    }

    // Every eighth article of a channel is recommended, and a banner always has a picture.
    for (auto& [channel, order] : byChannel_) {
        for (std::size_t k = 0; k < order.size(); ++k) {
            Article& a = articles_[order[k]];
            // Positions 2, 10, 18 and so on in each channel's newest-first list become banner
            // articles, and any without a cover gets one.
            if (k % 8 == 2) {
                a.recommended = true;
                if (a.cover < 0)
                    a.cover = static_cast<int>(k % kCoverPictures);
            }
        }
    }

    // Each page links to its neighbours in its channel and to one article of the next channel.
    for (std::size_t c = 0; c < kChannels.size(); ++c) {
        const auto& order = byChannel_[std::string(kChannels[c])];
        const auto& next = byChannel_[std::string(kChannels[(c + 1) % kChannels.size()])];
        for (std::size_t k = 0; k < order.size(); ++k) {
            Article& a = articles_[order[k]];
            if (k > 0)
                a.related.push_back(articles_[order[k - 1]].id);
            if (k + 1 < order.size())
                a.related.push_back(articles_[order[k + 1]].id);
            // next[k] is in range because every channel holds the same number of articles.
            a.related.push_back(articles_[next[k]].id);
        }
    }
}

const Article* Catalog::article(long long id) const
{
    // An id the catalog never generated gives nullptr.
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &articles_[it->second];
}

const Tag* Catalog::tagByKey(std::string_view key) const
{
    // Linear search; the first tag with that key wins.
    for (const auto& tag : tags_) {
        if (tag.key == key)
            return &tag;
    }
    return nullptr;
}

std::vector<const Article*> Catalog::channelArticles(std::string_view channel, std::optional<long long> before,
    std::size_t limit) const
{
    auto it = byChannel_.find(channel);
    // An unknown channel gives an empty list.
    if (it == byChannel_.end())
        return {};
    return newestBelow(articles_, it->second, before, limit, [](const Article& a) { return a.id; });
}

std::vector<const Article*> Catalog::bannerArticles(std::string_view channel, std::size_t limit) const
{
    std::vector<const Article*> out;
    auto it = byChannel_.find(channel);
    if (it == byChannel_.end())
        return out;
    // Takes banner articles newest first up to limit, with no id cursor.
    for (std::size_t index : it->second) {
        if (out.size() >= limit)
            break;
        if (articles_[index].recommended)
            out.push_back(&articles_[index]);
    }
    return out;
}

std::vector<const Article*> Catalog::taggedArticles(const Tag& tag, std::optional<long long> before,
    std::size_t limit) const
{
    // Matches by id, so a copied Tag works; a tag not in the catalog gives an empty list.
    for (std::size_t t = 0; t < tags_.size(); ++t) {
        if (tags_[t].id == tag.id)
            return newestBelow(articles_, byTag_[t], before, limit, [](const Article& a) { return a.id; });
    }
    return {};
}

std::vector<const Tag*> Catalog::tagPage(std::optional<long long> before, std::size_t limit) const
{
    return newestBelow(tags_, tagsNewestFirst_, before, limit, [](const Tag& t) { return t.id; });
}

std::vector<Comment> Catalog::comments(const Article& article) const
{
    // Seeding from the id makes the same article get the same comments on every call.
    SplitMix rng(static_cast<std::uint64_t>(article.id) * 7919u);
    // At most 12 comments, and none for a count of zero.
    const long long shown = std::min<long long>(article.commentsCount, 12);
    std::vector<Comment> out;
    for (long long i = 0; i < shown; ++i) {
        Comment c;
        c.nickname = std::string(rng.pick(lexicon::nicknames()));
        c.text = std::string(rng.pick(lexicon::commentTexts()));
        // at() throws for an article that is not in this catalog.
        const auto position = static_cast<long long>(byId_.at(article.id));
        // Comment i is dated 5 + 17i plus 0–14 minutes after its article's publication time.
        c.time = timeText(position * 53 + 5 + i * 17 + static_cast<long long>(rng.below(15)));
        c.likes = static_cast<int>(rng.below(300));
        out.push_back(std::move(c));
    }
    return out;
}

std::string Catalog::coverPath(int index)
{
    return "/img/cover/" + std::to_string(index) + ".png";
}

std::string Catalog::pagePicturePath(int index)
{
    return "/img/pic/" + std::to_string(index) + ".jpg";
}

std::string Catalog::tagPicturePath(int index)
{
    return "/img/tag/" + std::to_string(index) + ".png";
}

tk::Json Catalog::articleRecord(const Article& a, const std::string& base)
{
    tk::Json record = tk::Json::object();
    record["ID"] = a.id;
    record["Title"] = a.title;
    record["Descript"] = a.descript;
    // A negative cover becomes null; cover 3 becomes base + "/img/cover/3.png".
    record["Cover"] = a.cover < 0 ? tk::Json(nullptr) : tk::Json(base + coverPath(a.cover));
    // With countAsText, 12345 is sent as "12345" rather than as a number.
    record["CommentsCount"] = a.countAsText ? tk::Json(std::to_string(a.commentsCount)) : tk::Json(a.commentsCount);
    record["Type"] = a.type;
    return record;
}

tk::Json Catalog::tagRecord(const Tag& t, const std::string& base)
{
    tk::Json record = tk::Json::object();
    record["ID"] = t.id;
    record["Name"] = t.name;
    record["Key"] = t.key;
    // A tag with cover -1 sends null here.
    record["Cover"] = t.cover < 0 ? tk::Json(nullptr) : tk::Json(base + tagPicturePath(t.cover));
    return record;
}

} // namespace site
