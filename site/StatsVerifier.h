#pragma once

#include "site/Records.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace site {

// Reads and checks the app's statistics requests.
//
// The app sends GET "/count.do?sc=<sc>", where sc is its query Base64-encoded,
// reversed, and with each ASCII letter and digit replaced by its image in the
// shared 62-character substitution table (the images of A-Z, a-z, 0-9 in that
// order). The query is signed with "code", the MD5 of chosen values joined
// without separators and followed by the shared salt:
//  - an event (server A): "type=..&from=..&version=iOS-..&sn=..&code=..&time=..",
//    signed over from, the version without "iOS-", type, the vendor id, time;
//  - a counter (server B): "from=..&version=..&view=..&count=..&keys=..&sn=..&code=..&time=..",
//    signed over from, version (with its prefix), view, count, keys, the vendor id, time.
// "sn" is the Base64 of the vendor id (the 36-character identifier text), and
// the signature covers the identifier itself.
class StatsVerifier {
public:
    // Empty when `salt` and `table` can be used; otherwise what is wrong with them.
    static std::string problem(const std::string& salt, const std::string& table);

    StatsVerifier(std::string salt, const std::string& table);

    // The query inside a scrambled "sc" value; none when sc is not the scrambled
    // form of any text.
    std::optional<std::string> unscramble(std::string_view sc) const;

    // Reads one request's raw query ("sc=..."), as received by `server`.
    StatRecord verify(ServerKind server, std::string_view rawQuery) const;

private:
    std::string salt_;
    std::array<char, 128> inverse_ {}; // image -> original, for letters and digits
};

} // namespace site
