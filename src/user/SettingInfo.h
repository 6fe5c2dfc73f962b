#pragma once

#include "ui/Image.h"
#include "ui/Object.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace tk {
class Switch;
class TextFieldDelegate;
} // namespace tk

// One row of the settings table, drawn by SettingCell. The owner of the
// table keeps the records; a cell keeps the one it last drew.
class SettingInfo : public tk::Object {
public:
    enum Accessory : std::uint64_t { AccessoryNone = 0, AccessoryDisclosure = 1, AccessorySwitch = 2 };
    // What eventBlock receives: the switch the user flipped, or the text of
    // the edited description.
    using EventArgument = std::variant<tk::Switch*, std::string>;

    std::string Title;
    // None hides the description field; an empty text still shows it.
    std::optional<std::string> Describe;
    tk::ImageRef IconImg;
    // The description is read-only (the field takes no touches).
    bool DescribeOnlyShow = true;
    // The state a switch row shows; the switch's state after a user's flip.
    bool switchOPen = false;
    bool enableSwitch = true;
    // Accessory; any other value shows none.
    std::uint64_t accView = AccessoryNone;
    // Runs on a user's flip or edit, before the record takes the new value.
    std::function<void(const EventArgument&)> eventBlock;
    // Run by the table's owner when the row is tapped.
    std::function<void()> didSelectRowBlock;
    // When set, the description field's delegate.
    tk::WeakRef<tk::TextFieldDelegate> handle;
    // Kept with the record; nothing reads it.
    std::string SELAction;
};
