#include "foundation/Json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tk {

std::optional<Json> parseJson(std::string_view bytes)
{
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded() || !(value.is_object() || value.is_array()))
        return std::nullopt;
    return value;
}

static std::string realText(double d)
{
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
        return std::to_string(static_cast<long long>(d));
    char buf[64];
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
    case Json::value_t::number_unsigned:
        return static_cast<long long>(value.get<unsigned long long>());
    case Json::value_t::number_float: {
        double d = value.get<double>();
        return std::isfinite(d) ? static_cast<long long>(d) : fallback;
    }
    case Json::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    case Json::value_t::string: {
        const auto& s = value.get_ref<const std::string&>();
        char* end = nullptr;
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

} // namespace tk
