#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tk {

// Server values, property-list values and user-defaults values are all held
// as JSON values: objects are dictionaries, arrays are arrays, and binary
// values stand for data.
using Json = nlohmann::json;

// How deeply arrays and objects may nest in a value read from outside
// (`[[1]]` nests 2 deep). Copying, comparing and formatting a value recurse
// once per level, so a deeper text would overflow the stack long before it
// is large; real answers nest a few levels. Well under the stores' own limits
// (the property lists' 128 levels, with a favourite two levels down), so a
// value read here can always be stored and read back.
constexpr std::size_t maxJsonDepth = 100;

// Parses a response body the way the platform's JSON reader does: only an
// object or an array at the top level counts; empty, invalid, nested deeper
// than maxJsonDepth, or a bare number/string/bool/null gives nothing. Never
// throws. Every JSON text from outside (answers, push payloads, settings,
// page scripts, automation commands) is read through it or parseJsonValue.
std::optional<Json> parseJson(std::string_view bytes);
// The same for any value at the top level, a bare one included.
std::optional<Json> parseJsonValue(std::string_view bytes);

// The one formatter for putting a value into text ("%@" in keys, URLs and
// labels): strings as they are; integers in decimal; reals without a trailing
// ".0" (42.0 gives "42"), else in shortest form; bools as "1"/"0"; null and
// absent give "" (never "(null)"); arrays and objects as compact JSON.
// So "42" and 42 give the same text.
std::string toText(const Json& value);
std::string toText(const Json* value); // absent (nullptr) gives ""

// Reads a value as a 64-bit integer the way the app's counters do: numbers
// are truncated, numeric text is parsed, anything else gives `fallback`.
long long toInteger(const Json& value, long long fallback = 0);

// Looks up `key` in an object; nullptr when `object` is not an object or the
// key is absent (a JSON null present under the key is returned).
const Json* member(const Json& object, std::string_view key);

// Equality that keeps kinds apart, as property lists do: unlike ==, the
// integer 42 never equals the real 42.0 (nor the text "42"). Signed and
// unsigned integers of the same value are identical; so are two NaNs.
// Binary values compare their bytes, not their subtypes.
bool identical(const Json& a, const Json& b);

} // namespace tk
