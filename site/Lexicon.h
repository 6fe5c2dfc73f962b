#pragma once

#include <span>
#include <string_view>

// Made-up words from which the site composes its sample articles, tags and
// comments. Nothing here names a real company or product.
namespace site::lexicon {

using Words = std::span<const std::string_view>;

Words brands();          // company names
Words products();        // product kinds
Words launchVerbs();     // "发布" ...
Words launchRemarks();   // second clause of a product headline
Words businessEvents();  // "完成新一轮融资" ...
Words businessRemarks();
Words rumours();
Words rumourRemarks();
Words videoActs();
Words verdicts();
// Sentences with "{b}" (a brand) and "{p}" (a product) to fill in.
Words bodySentences();
Words descriptionSentences();
Words nicknames();
Words commentTexts();
Words sources();         // bylines

struct TagWord {
    std::string_view name;
    std::string_view key;
};
std::span<const TagWord> tags();

} // namespace site::lexicon
