#include "ui/TextInput.h"

namespace tk {

void removeLastCharacter(std::string& text)
{
    if (text.empty())
        return;
    std::size_t i = text.size() - 1;
    // Step back over UTF-8 continuation bytes to the character's first byte.
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
        --i;
    text.erase(i);
}

} // namespace tk
