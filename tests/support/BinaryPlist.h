#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// Big-endian bytes of `value`, `width` bytes wide.
inline std::string bigEndian(std::uint64_t value, int width)
{
    std::string out;
    for (int i = width - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    return out;
}

// A reference to object `index` in a binary property list.
inline std::string ref(std::uint32_t index, int width = 4)
{
    return bigEndian(index, width);
}

// A binary property list of the given objects (object 0 is the root), with
// four-byte offsets and references `refWidth` bytes wide; `count`, when
// given, is the object count the trailer claims.
inline std::string binaryPlist(const std::vector<std::string>& objects, std::uint64_t count = 0, int refWidth = 4)
{
    std::string file = "bplist00";
    std::string table;
    for (const auto& o : objects) {
        table += bigEndian(file.size(), 4);
        file += o;
    }
    const std::uint64_t tableStart = file.size();
    file += table;
    file += std::string(6, '\0') + '\x04' + static_cast<char>(refWidth);
    file += bigEndian(count ? count : objects.size(), 8) + bigEndian(0, 8) + bigEndian(tableStart, 8);
    return file;
}

// {"collect": [the object, the object, ...]}: one object that every entry
// refers to (two-byte references), as libplist's writer shares equal values.
inline std::string sharedValuePlist(const std::string& object, std::uint32_t references)
{
    std::string array = "\xaf\x12" + bigEndian(references, 4);
    for (std::uint32_t i = 0; i < references; ++i)
        array += ref(3, 2);
    return binaryPlist({"\xd1" + ref(1, 2) + ref(2, 2), "\x57" "collect", array, object}, 0, 2);
}

} // namespace test
