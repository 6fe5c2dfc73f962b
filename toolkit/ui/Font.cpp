#include "ui/Font.h"

#include "ui/Geometry.h"

namespace tk {

std::string Font::familyName() const
{
    return family.empty() ? std::string("Noto Sans CJK SC") : family;
}

std::string Font::pangoDescription() const
{
    // Pango takes a trailing "px" as an absolute size: one point of ours is one
    // device-independent pixel of the host.
    return familyName() + (isBold() ? " Bold " : " ") + formatNumber(size) + "px";
}

std::string Font::toString() const
{
    std::string face = family.empty() ? (isBold() ? "bold" : "system") : family + (isBold() ? " bold" : "");
    return face + " " + formatNumber(size);
}

} // namespace tk
