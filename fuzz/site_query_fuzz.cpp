// The site's reading of a raw query string, both as sent and form-decoded.

#include "FuzzSupport.h"

#include "site/Query.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view raw = fuzz::bytes(data, size);
    // Each input is parsed twice, raw and form-decoded; the separator and substring checks hold
    // only raw, since decoding can turn an escape into '&' or '='.
    for (bool formDecoding : {false, true}) {
        const std::vector<site::QueryParam> params = site::parseQuery(raw, formDecoding);
        for (const site::QueryParam& p : params) {
            if (!formDecoding) {
                fuzz::check(p.name.find('&') == std::string::npos && p.value.find('&') == std::string::npos,
                            "no piece holds the separator");
                fuzz::check(p.name.find('=') == std::string::npos, "a name ends at the first \"=\"");
                fuzz::check(raw.find(p.name) != std::string_view::npos, "a name is part of the query as sent");
            }
            // Every parsed name, including an empty or repeated one, must yield some value from
            // findParam.
            const std::optional<std::string> first = site::findParam(params, p.name);
            fuzz::check(first.has_value(), "every parameter is found by its name");
        }
    }
    // Encoding and then decoding, with and without '+' handling, must give back the exact input
    // bytes, even ones that are not valid UTF-8.
    fuzz::check(site::percentDecode(site::percentEncode(raw)) == raw, "escaped text decodes to itself");
    fuzz::check(site::percentDecode(site::percentEncode(raw), true) == raw, "escaped text decodes to itself with +");
    (void)site::percentDecode(raw, true);
    return 0;
}
