// The statistics server's reading of a request: a raw "/count.do" query, or
// (first byte odd) a query text scrambled the app's way, which must come back
// out of the verifier unchanged.

#include "FuzzSupport.h"

#include "foundation/Hash.h"
#include "foundation/Settings.h"
#include "site/StatsVerifier.h"

#include <glib.h>

#include <algorithm>

using tk::Json;

namespace {

// These are base64's 62 letters and digits in order; scramble swaps each for the settings table's
// character at the same position, so the table needs at least 62 characters, while '+', '/' and
// '=' pass through.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The app's own salt and table, from the settings file the app reads.
const tk::Settings& settings()
{
    // Loaded once per process; a settings file that fails to load stops the run as a finding.
    static const bool loaded = tk::Settings::load();
    fuzz::check(loaded, "the settings file reads");
    return tk::Settings::shared();
}

// table is declared first, so it is initialised before verifier, which is built from it.
struct Verifier {
    std::string table = settings().statTable;
    site::StatsVerifier verifier{settings().statSalt, table};

    // Base64-encodes the query, reverses it, then substitutes: "ab" gives "YWI=", then "=IWY", and
    // '=' stays while I, W and Y become table[8], table[22] and table[24].
    std::string scramble(std::string_view query) const
    {
        std::string text = tk::base64Encode(query);
        std::reverse(text.begin(), text.end());
        for (char& c : text)
            if (auto at = kAlphabet.find(c); at != std::string_view::npos)
                c = table[at];
        return text;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Static, so the settings load and the table copy happen once for all inputs.
    static const Verifier v;
    if (size == 0)
        return 0;
    // The first byte picks the mode and the rest is the query: even means a raw query checked by
    // both servers, odd means a scramble round trip whose server is picked by bit 1.
    const std::string_view rest = fuzz::bytes(data + 1, size - 1);
    if ((data[0] & 1) == 0) {
        for (site::ServerKind server : {site::ServerKind::StatsA, site::ServerKind::StatsB}) {
            const site::StatRecord record = v.verifier.verify(server, rest);
            fuzz::check(record.accepted == record.reason.empty(), "a record is accepted exactly when no reason is given");
        }
        (void)v.verifier.unscramble(rest);
        return 0;
    }
    const std::string sc = v.scramble(rest);
    const std::optional<std::string> back = v.verifier.unscramble(sc);
    // An empty query is exempt, since nothing is promised for unscrambling its empty scramble.
    fuzz::check(rest.empty() || (back && *back == rest), "a scrambled query unscrambles to itself");
    const site::ServerKind server = (data[0] & 2) ? site::ServerKind::StatsB : site::ServerKind::StatsA;
    const site::StatRecord record = v.verifier.verify(server, "sc=" + site::percentEncode(sc));
    fuzz::check(record.accepted == record.reason.empty(), "a record is accepted exactly when no reason is given");
    // The read-back is required only for non-empty valid UTF-8, so a lone 0xff byte is exempt.
    if (!rest.empty() && g_utf8_validate(rest.data(), static_cast<gssize>(rest.size()), nullptr))
        fuzz::check(record.sc == sc && record.query == rest, "the verifier reads the query that was sent");
    return 0;
}
