#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace site {

// One "name=value" piece of a query string.
struct QueryParam {
    std::string name;
    std::string value;
};

// Splits a raw query on "&" and each piece at its first "=". Empty pieces are
// skipped (the tag request is written "?&pagesize=1"). With `formDecoding`,
// names and values are percent-decoded and "+" becomes a space; without it
// they stay exactly as sent.
std::vector<QueryParam> parseQuery(std::string_view raw, bool formDecoding);

// The value of the first parameter called `name`, if any.
std::optional<std::string> findParam(const std::vector<QueryParam>& params, std::string_view name);

// Decodes "%XX" escapes; a malformed escape is kept as it stands. "+" is left
// alone unless `plusIsSpace`.
std::string percentDecode(std::string_view text, bool plusIsSpace = false);

// Escapes every byte except ASCII letters, digits and "-._~" as "%XX".
std::string percentEncode(std::string_view text);

} // namespace site
