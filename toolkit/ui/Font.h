#pragma once

#include <string>

namespace tk {

// A font as the app names it: the system face at a size, regular or bold.
// The host and the toolkit's text measurement turn it into the same Pango
// description, so that measured sizes match what is drawn.
struct Font {
    enum class Weight { Regular, Bold };

    double size = 17;
    Weight weight = Weight::Regular;
    // Empty: the system face (Noto Sans CJK SC, which covers Latin and Chinese).
    std::string family;

    friend bool operator==(const Font&, const Font&) = default;

    static Font systemFont(double size) { return Font{size, Weight::Regular, {}}; }
    static Font boldSystemFont(double size) { return Font{size, Weight::Bold, {}}; }
    // The platform's default text size (labels, text fields, buttons' titles
    // take their own defaults from here).
    static Font defaultFont() { return systemFont(17); }

    bool isBold() const { return weight == Weight::Bold; }
    // The face's name as Pango understands it.
    std::string familyName() const;
    // A Pango font description string, e.g. "Noto Sans CJK SC Bold 15px".
    std::string pangoDescription() const;
    // For dumps: "system 15", "bold 15", "<family> 15".
    std::string toString() const;
};

} // namespace tk
