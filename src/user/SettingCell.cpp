/*
 * Makes the settings rows from a resource factory and draws each row from a SettingInfo record.
 * The factory builds the cell with an icon, a title, a description field and a parked switch. It
 * wires the switch and the field to the cell's handlers and fills the cell's weak outlets.
 * setSetInfo clears the accessory every time, so a reused cell carries nothing over from its last
 * record, then applies the new one. cellForTable takes a queued cell first and registers the
 * factory only when it is missing.
 */
#include "user/SettingCell.h"

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/Screen.h"
#include "ui/Switch.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "user/SettingInfo.h"

namespace {

constexpr double titleX = 15;
// The icon spans x 15 to 45, so a title at 60 sits clear of it.
constexpr double titleXBesideIcon = 60;

// The resource's objects: here only the cell, which loadFirst takes.
std::vector<std::shared_ptr<tk::Object>> buildResource(tk::Object* /*owner*/)
{
    const double width = tk::Screen::size().width;
    auto cell = std::make_shared<SettingCell>();
    cell->setFrame({0, 0, width, SettingCell::height});
    tk::View* content = cell->contentView();

    auto icon = std::make_shared<tk::ImageView>(tk::Rect{15, 10, 30, 30});
    auto title = std::make_shared<tk::Label>(tk::Rect{titleX, 15, 180, 20});
    title->setFont(tk::Font::systemFont(15));
    // The field's right edge falls 40 points short of the screen's: on a 375-point screen it runs
    // from 110 and is 225 wide, ending at 335.
    auto field = std::make_shared<tk::TextField>(tk::Rect{110, 15, width - 150, 20});
    field->setFont(tk::Font::systemFont(13));
    field->setTextAlignment(tk::TextAlignment::Right);
    // Parked hidden in the content view until a switch row makes it the accessory.
    auto toggle = std::make_shared<tk::Switch>();
    toggle->setHidden(true);

    content->addSubview(icon);
    content->addSubview(title);
    content->addSubview(field);
    content->addSubview(toggle);

    toggle->addTarget(cell.get(), &SettingCell::switchEvent, tk::Control::ValueChanged);
    field->addTarget(cell.get(), &SettingCell::textfieldEvent, tk::Control::EditingDidEnd);

    // The outlets are weak; the content view's subviews keep the controls alive once the local
    // shared pointers go at return.
    cell->accessorySwitch = toggle.get();
    cell->titleLab = title.get();
    cell->describeTexField = field.get();
    cell->IconImg = icon.get();
    return {cell};
}

} // namespace

SettingCell::SettingCell()
    : tk::TableViewCell(Style::Default, reuseIdentifierName)
{
}

void SettingCell::awakeFromNib()
{
    if (auto* icon = IconImg.get()) {
        icon->layer().setBorderWidth(0.65);
        icon->layer().setCornerRadius(8);
        icon->layer().setBorderColor(tk::Color::white(0.8));
        icon->setOpaque(true);
        icon->layer().setMasksToBounds(true);
    }
    // The switch gets its size here, before a switch row makes it the accessory.
    if (auto* toggle = accessorySwitch.get())
        toggle->setFrame({0, 0, 51, 25});
}

void SettingCell::setSetInfo(std::shared_ptr<SettingInfo> info)
{
    setInfo_ = std::move(info);
    // A null record draws as this default: no accessory, an empty title, and a hidden description
    // and icon.
    static const SettingInfo blank;
    const SettingInfo& record = setInfo_ ? *setInfo_ : blank;

    // The switch leaves the accessory but must not die with it: the cell's
    // tree is its only owner, and the next switch row needs it again.
    std::shared_ptr<tk::View> toggle = accessorySwitch ? accessorySwitch->retained() : nullptr;
    // A reused cell may still show the last record's indicator or switch.
    setAccessoryType(AccessoryType::None);
    setAccessoryView(nullptr);
    if (toggle) {
        if (!toggle->superview())
            contentView()->addSubview(toggle);
        toggle->setHidden(true);
    }

    if (record.accView == SettingInfo::AccessoryDisclosure) {
        setAccessoryType(AccessoryType::DisclosureIndicator);
    } else if (record.accView == SettingInfo::AccessorySwitch && toggle) {
        auto* control = accessorySwitch.get();
        setAccessoryView(toggle);
        control->setHidden(false);
        // No animation, so a reused cell shows the new state at once.
        control->setOn(record.switchOPen, false);
        control->setUserInteractionEnabled(record.enableSwitch);
    }

    auto* field = describeTexField.get();
    if (field && record.handle)
        field->setDelegate(record.handle);

    if (auto* title = titleLab.get())
        title->setText(record.Title);

    if (field) {
        field->setText(record.Describe.value_or(""));
        field->setHidden(!record.Describe);
        field->setUserInteractionEnabled(!record.DescribeOnlyShow);
    }

    if (auto* icon = IconImg.get()) {
        icon->setHidden(!record.IconImg);
        icon->setImage(record.IconImg);
    }

    if (auto* title = titleLab.get()) {
        tk::Rect frame = title->frame();
        // Worked: a record with an icon moves the title to x 60, and one without moves it back to
        // 15.
        frame.origin.x = record.IconImg ? titleXBesideIcon : titleX;
        title->setFrame(frame);
    }
}

void SettingCell::switchEvent(tk::Switch* sender)
{
    // The closure may hand this cell another record; the flip belongs to this one.
    std::shared_ptr<SettingInfo> record = setInfo_;
    if (!record || !sender)
        return;
    if (record->eventBlock)
        record->eventBlock(SettingInfo::EventArgument(sender));
    // Stored after the block runs, so the block still sees the record's old state.
    record->switchOPen = sender->isOn();
}

void SettingCell::textfieldEvent(tk::TextField* sender)
{
    std::shared_ptr<SettingInfo> record = setInfo_;
    if (!record || !sender)
        return;
    if (record->eventBlock)
        record->eventBlock(SettingInfo::EventArgument(sender->text()));
    record->Describe = sender->text();
}

void SettingCell::registerResource()
{
    tk::Nib::registerFactory(resourceName, buildResource);
}

std::shared_ptr<SettingCell> SettingCell::cellForTable(tk::TableView& table, tk::Object* owner)
{
    // A dequeued cell of another class fails the cast, and a new cell is made instead.
    if (auto reused = std::dynamic_pointer_cast<SettingCell>(table.dequeueReusableCellWithIdentifier(reuseIdentifierName)))
        return reused;
    if (!tk::Nib::hasFactory(resourceName))
        registerResource();
    return tk::Nib::loadFirst<SettingCell>(resourceName, owner);
}
