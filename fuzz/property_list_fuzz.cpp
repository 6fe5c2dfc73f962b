// A property-list file (XML or binary), as the favourites store reads
// Documents/Cache.plist, and the same bytes as XML text.

#include "FuzzSupport.h"

#include "foundation/PropertyList.h"

#include <fstream>

using tk::Json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string in = fuzz::scratch() + "/in.plist";
    static const std::string out = fuzz::scratch() + "/out.plist";
    {
        std::ofstream file(in, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::optional<Json> dictionary = tk::PropertyList::readDictionary(in);
    if (dictionary) {
        fuzz::check(dictionary->is_object(), "a dictionary reads as an object", &*dictionary);
        // What was read and can be written again reads back the same.
        if (tk::PropertyList::writeDictionary(out, *dictionary)) {
            const std::optional<Json> back = tk::PropertyList::readDictionary(out);
            fuzz::check(back && tk::identical(*back, *dictionary), "a written dictionary reads back", &*dictionary);
        }
    }
    if (const std::optional<Json> value = tk::PropertyList::fromXml(std::string(fuzz::bytes(data, size)))) {
        if (const std::optional<std::string> xml = tk::PropertyList::toXml(*value)) {
            const std::optional<Json> back = tk::PropertyList::fromXml(*xml);
            fuzz::check(back && tk::identical(*back, *value), "XML text reads back as written", &*value);
        }
    }
    return 0;
}
