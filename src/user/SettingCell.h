#pragma once

#include "ui/Object.h"
#include "ui/TableViewCell.h"

#include <memory>

namespace tk {
class ImageView;
class Label;
class Switch;
class TableView;
class TextField;
} // namespace tk

class SettingInfo;

// A row of the settings table, made by the interface resource "SettingCell"
// (reuse identifier "setCell", 50 points high): an optional icon at the left,
// the title at x 15 (60 beside an icon), a read-only or editable description
// at the right, and as accessory nothing, a disclosure indicator or a switch.
//
// The resource connects the switch's ValueChanged to switchEvent and the
// description field's EditingDidEnd (the end of an edit) to textfieldEvent.
// Each reports to the record's eventBlock first, then stores the new value in
// the record.
class SettingCell : public tk::TableViewCell {
public:
    static constexpr const char* resourceName = "SettingCell";
    static constexpr const char* reuseIdentifierName = "setCell";
    static constexpr double height = 50;

    SettingCell();
    const char* className() const override { return "SettingCell"; }

    // Outlets of the resource (the cell's view tree owns them).
    tk::WeakRef<tk::Switch> accessorySwitch;
    tk::WeakRef<tk::Label> titleLab;
    tk::WeakRef<tk::TextField> describeTexField;
    tk::WeakRef<tk::ImageView> IconImg;

    void awakeFromNib() override;

    // Keeps the record and draws the cell from it, fresh or reused alike.
    void setSetInfo(std::shared_ptr<SettingInfo> info);
    const std::shared_ptr<SettingInfo>& setInfo() const { return setInfo_; }

    void switchEvent(tk::Switch* sender);
    void textfieldEvent(tk::TextField* sender);

    // Registers the factory of the resource "SettingCell" (again: replaces it).
    static void registerResource();
    // A cell for `table`: one from its reuse queue "setCell", else a new one
    // from the resource, with `owner` as the resource's owner.
    static std::shared_ptr<SettingCell> cellForTable(tk::TableView& table, tk::Object* owner = nullptr);

private:
    std::shared_ptr<SettingInfo> setInfo_;
};
