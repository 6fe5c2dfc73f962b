#pragma once

// What the fuzz targets share: a scratch folder for the files they write, and
// a check that stops the run (a finding) when the code breaks a promise.

#include "foundation/Json.h"
#include "foundation/Paths.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// A folder of this process's own, made on first use and used as the data
// folder, so the stores write there and never into the user's.
inline const std::string& scratch()
{
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/newsreader-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        tk::Paths::setDataFolder(pattern);
        return pattern;
    }();
    return folder;
}

inline std::string_view bytes(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// A broken promise is a finding: say which and stop.
inline void check(bool condition, const char* what, const tk::Json* value = nullptr)
{
    if (condition)
        return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    if (value)
        std::fprintf(stderr, "value: %s\n", value->dump(-1, '?', true, tk::Json::error_handler_t::replace).c_str());
    std::abort();
}

} // namespace fuzz
