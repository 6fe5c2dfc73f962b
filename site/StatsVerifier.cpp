/*
 * Checks one statistics request. The query must be a single sc parameter whose value, reversed,
 * mapped back through the substitution table and Base64-decoded, gives a query with a fixed key
 * order that marks it as an event or a counter. verify() then checks the decoded sn, time, version
 * and the fields for that kind. It compares code with the MD5 hex of the signed fields followed by
 * the salt, and returns a StatRecord that states any failure. problem() must accept the table for
 * the inverse map to cover every letter and digit.
 */
#include "site/StatsVerifier.h"

#include "foundation/Hash.h"
#include "site/Catalog.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

namespace site {

namespace {

// Position i of the configured table stands for kAlphabet[i]; problem() also uses this as the set
// of characters the table must hold.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kVersionPrefix = "iOS-";
// The exact field order each kind of request must carry; checkKeys compares the names joined by
// "&".
constexpr std::array<std::string_view, 6> kEventKeys = {"type", "from", "version", "sn", "code", "time"};
constexpr std::array<std::string_view, 8> kCounterKeys = {"from", "version", "view", "count", "keys", "sn", "code",
    "time"};
constexpr std::array<std::string_view, 4> kCounterNames = {"gg_visit_count", "gg_visit_usernum", "gg_visit_time",
    "gg_exit_count"};

bool isAlnum(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isDecimal(std::string_view text, bool allowSign)
{
    if (allowSign && !text.empty() && text[0] == '-')
        text.remove_prefix(1);
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isVendorId(std::string_view text)
{
    // The text form of a UUID: 36 characters, dashes at 8, 13, 18 and 23, and hex digits of either
    // case elsewhere.
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

template<std::size_t N>
std::string checkKeys(const std::vector<QueryParam>& fields, const std::array<std::string_view, N>& expected)
{
    // Joining both lists turns the check into one string comparison, so a missing, extra, repeated
    // or reordered key fails, and the message shows both lists.
    std::string wanted;
    for (auto k : expected) {
        if (!wanted.empty())
            wanted += '&';
        wanted += k;
    }
    std::string got;
    for (const auto& f : fields) {
        if (!got.empty())
            got += '&';
        got += f.name;
    }
    if (got != wanted)
        return "fields are \"" + got + "\", expected \"" + wanted + "\"";
    return {};
}

} // namespace

std::string StatsVerifier::problem(const std::string& salt, const std::string& table)
{
    if (salt.empty())
        return "the statistics salt is empty";
    if (table.size() != kAlphabet.size())
        return "the statistics table must have 62 characters";
    // Equal sorted copies show the table holds each letter and digit exactly once.
    std::string sorted = table;
    std::sort(sorted.begin(), sorted.end());
    std::string alphabet(kAlphabet);
    std::sort(alphabet.begin(), alphabet.end());
    if (sorted != alphabet)
        return "the statistics table must hold each ASCII letter and digit once";
    return {};
}

StatsVerifier::StatsVerifier(std::string salt, const std::string& table)
    : salt_(std::move(salt))
{
    // Maps each table character back to its alphabet character; the "& 127" keeps the index below
    // 128 even for bytes above ASCII.
    for (std::size_t i = 0; i < table.size() && i < kAlphabet.size(); ++i)
        inverse_[static_cast<unsigned char>(table[i]) & 127] = kAlphabet[i];
}

std::optional<std::string> StatsVerifier::unscramble(std::string_view sc) const
{
    // The text is reversed first, then each letter or digit is mapped back; "+", "/" and "=" pass
    // through unchanged.
    std::string text(sc.rbegin(), sc.rend());
    for (char& c : text) {
        if (isAlnum(c))
            c = inverse_[static_cast<unsigned char>(c)];
    }
    if (text.empty())
        return std::nullopt;
    return tk::base64Decode(text);
}

StatRecord StatsVerifier::verify(ServerKind server, std::string_view rawQuery) const
{
    StatRecord record;
    record.server = server;
    record.kind = "unknown";
    auto reject = [&record](std::string reason) {
        record.accepted = false;
        record.reason = std::move(reason);
        return record;
    };

    // Not form-decoded, so the sc value is taken as sent; "sc=x&a=1" and "a=1" are both rejected.
    const auto params = parseQuery(rawQuery, false);
    if (params.size() != 1 || params[0].name != "sc")
        return reject("the query must be \"sc\" alone");
    // Escapes are undone, but "+" stays "+": it is Base64, not a space.
    record.sc = percentDecode(params[0].value);
    auto query = unscramble(record.sc);
    if (!query)
        return reject("sc is not a scrambled Base64 text");
    if (!g_utf8_validate(query->data(), static_cast<gssize>(query->size()), nullptr))
        return reject("sc does not hold a query text");
    record.query = *query;
    record.fields = parseQuery(record.query, false);

    // The first key alone chooses the kind: a query starting with "type" is checked as an event,
    // and any other as a counter.
    const bool isEvent = !record.fields.empty() && record.fields[0].name == "type";
    record.kind = isEvent ? "event" : "counter";
    if (std::string bad = isEvent ? checkKeys(record.fields, kEventKeys) : checkKeys(record.fields, kCounterKeys);
        !bad.empty()) {
        record.kind = "unknown";
        return reject(bad);
    }

    const std::string snText = record.field("sn");
    auto sn = tk::base64Decode(snText);
    if (!sn)
        return reject("sn is not Base64");
    record.vendorId = *sn;
    if (!isVendorId(record.vendorId))
        return reject("sn does not hold a 36-character vendor identifier");

    const std::string time = record.field("time");
    if (!isDecimal(time, false))
        return reject("time is not a decimal number of seconds");
    const std::string version = record.field("version");
    // Requires "iOS-" followed by something more: "iOS-" alone fails, while "iOS-3.2" passes.
    if (version.substr(0, kVersionPrefix.size()) != kVersionPrefix || version.size() == kVersionPrefix.size())
        return reject("version does not start with \"iOS-\"");

    std::string signedText;
    if (isEvent) {
        if (server != ServerKind::StatsA)
            return reject("an event sent to the counter server");
        if (record.field("type").empty())
            return reject("the event has no name");
        // Events sign the version without "iOS-" ("3.2" for "iOS-3.2"), while counters below sign
        // it whole.
        signedText = record.field("from") + version.substr(kVersionPrefix.size()) + record.field("type")
            + record.vendorId + time;
    } else {
        if (server != ServerKind::StatsB)
            return reject("a counter sent to the event server");
        const std::string view = record.field("view");
        // The text after "view_" must be a key that Catalog accepts as a channel.
        if (view.substr(0, 5) != "view_" || !Catalog::isChannel(view.substr(5)))
            return reject("view is not \"view_\" and a channel key");
        const std::string keys = record.field("keys");
        if (std::find(kCounterNames.begin(), kCounterNames.end(), keys) == kCounterNames.end())
            return reject("keys is not a counter name");
        // The count may be negative: "-3" passes, but "-" alone does not.
        if (!isDecimal(record.field("count"), true))
            return reject("count is not a decimal integer");
        signedText = record.field("from") + version + view + record.field("count") + keys + record.vendorId + time;
    }
    // The salt is appended after the signed fields before hashing, and the digest is compared as
    // text, so the case of its hex digits matters.
    if (record.field("code") != tk::md5Hex(signedText + salt_))
        return reject("bad signature");

    record.accepted = true;
    record.reason.clear();
    return record;
}

} // namespace site
