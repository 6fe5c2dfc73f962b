/*
 * Reads outside JSON through nlohmann's SAX parser feeding a depth-limited copy of its own tree
 * builder, then offers the toolkit's uniform ways to read values back: toText for formatting,
 * toInteger for counters, member for lookup and identical for kind-aware equality. toText and
 * identical recurse through arrays and objects, which the depth limit keeps bounded for parsed
 * input.
 */
#include "foundation/Json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tk {

namespace {

// nlohmann's own value builder, stopped at the first array or object that
// would nest deeper than maxJsonDepth: the parser itself loops, so nothing
// deeper is ever built, and a stopped parse gives nothing.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
    using Builder = nlohmann::detail::json_sax_dom_parser<Json>;

public:
    // With exceptions off, the builder records errors instead of throwing, so callers must check
    // is_errored().
    explicit DepthLimitedBuilder(Json& result) : Builder(result, /*allow_exceptions=*/false) {}

    bool start_object(std::size_t elements) { return enter() && Builder::start_object(elements); }
    bool end_object()
    {
        --depth_;
        return Builder::end_object();
    }
    bool start_array(std::size_t elements) { return enter() && Builder::start_array(elements); }
    bool end_array()
    {
        --depth_;
        return Builder::end_array();
    }

private:
    // depth_ counts currently open containers; with maxJsonDepth 100, the 101st nested '[' makes
    // it 101, returns false and stops the parse.
    bool enter() { return ++depth_ <= maxJsonDepth; }

    std::size_t depth_ = 0;
};

} // namespace

std::optional<Json> parseJsonValue(std::string_view bytes)
{
    Json value;
    DepthLimitedBuilder builder(value);
    // Either a stopped or failed parse or a recorded builder error gives nothing, so a partly
    // built value never escapes.
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &builder) || builder.is_errored())
        return std::nullopt;
    return value;
}

std::optional<Json> parseJson(std::string_view bytes)
{
    std::optional<Json> value = parseJsonValue(bytes);
    // Bare scalars that parseJsonValue accepts are rejected here.
    if (!value || !(value->is_object() || value->is_array()))
        return std::nullopt;
    return value;
}

static std::string realText(double d)
{
    // Whole values below 1e15 print through long long, so 42.0 gives "42"; the bound keeps the
    // cast in range and exact.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
        return std::to_string(static_cast<long long>(d));
    char buf[64];
    // Tries precisions 1 to 17 until the text reads back as the same double: 0.1 stops at "0.1"
    // after one try, 1/3 needs 17 digits.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, d);
        if (std::strtod(buf, nullptr) == d)
            break;
    }
    return buf;
}

std::string toText(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return value.get_ref<const std::string&>();
    case Json::value_t::number_integer:
        return std::to_string(value.get<long long>());
    case Json::value_t::number_unsigned:
        return std::to_string(value.get<unsigned long long>());
    case Json::value_t::number_float:
        return realText(value.get<double>());
    case Json::value_t::boolean:
        return value.get<bool>() ? "1" : "0";
    case Json::value_t::null:
    case Json::value_t::discarded:
        return {};
    default:
        // Arrays, objects and every other kind become compact JSON; invalid UTF-8 in strings is
        // replaced instead of throwing.
        return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

std::string toText(const Json* value)
{
    return value ? toText(*value) : std::string();
}

long long toInteger(const Json& value, long long fallback)
{
    switch (value.type()) {
    case Json::value_t::number_integer:
        return value.get<long long>();
    case Json::value_t::number_unsigned: {
        // Unsigned values above LLONG_MAX clamp to LLONG_MAX.
        auto u = value.get<unsigned long long>();
        return u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())
                   ? std::numeric_limits<long long>::max()
                   : static_cast<long long>(u);
    }
    case Json::value_t::number_float: {
        // Saturate: converting an out-of-range double is undefined.
        double d = value.get<double>();
        if (std::isnan(d))
            return fallback;
        // 9223372036854775807.0 rounds to 2^63 as a double, so this catches every value too large
        // for long long; -2^63 is exactly LLONG_MIN.
        if (d >= 9223372036854775807.0)
            return std::numeric_limits<long long>::max();
        if (d <= -9223372036854775808.0)
            return std::numeric_limits<long long>::min();
        return static_cast<long long>(d);
    }
    case Json::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    case Json::value_t::string: {
        const auto& s = value.get_ref<const std::string&>();
        char* end = nullptr;
        // strtoll skips leading space and stops at the first non-digit: "12abc" gives 12, "abc"
        // gives fallback.
        long long n = std::strtoll(s.c_str(), &end, 10);
        return end != s.c_str() ? n : fallback;
    }
    default:
        return fallback;
    }
}

const Json* member(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

static bool isInteger(const Json& v)
{
    return v.is_number_integer(); // signed or unsigned
}

bool identical(const Json& a, const Json& b)
{
    // Mixed signed and unsigned are equal only when the signed one is non-negative and the values
    // match, so signed -1 never equals any unsigned value.
    if (isInteger(a) && isInteger(b)) {
        if (a.is_number_unsigned() != b.is_number_unsigned()) {
            const Json& s = a.is_number_unsigned() ? b : a;
            const Json& u = a.is_number_unsigned() ? a : b;
            return s.get<long long>() >= 0
                   && static_cast<unsigned long long>(s.get<long long>()) == u.get<unsigned long long>();
        }
        return a == b;
    }
    // Past the integer case, differing kinds are never identical: integer 42 and real 42.0 differ
    // here.
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Json::value_t::number_float: {
        double x = a.get<double>(), y = b.get<double>();
        // Two NaNs count as identical, unlike plain ==.
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    case Json::value_t::binary:
        // Comparing as byte vectors leaves out the binary subtype.
        return static_cast<const std::vector<std::uint8_t>&>(a.get_binary())
               == static_cast<const std::vector<std::uint8_t>&>(b.get_binary());
    case Json::value_t::array: {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!identical(a[i], b[i]))
                return false;
        return true;
    }
    case Json::value_t::object: {
        if (a.size() != b.size())
            return false;
        // Equal sizes plus every key of a found in b with an identical value means both hold the
        // same keys, since object keys are unique.
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !identical(it.value(), *other))
                return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

} // namespace tk
