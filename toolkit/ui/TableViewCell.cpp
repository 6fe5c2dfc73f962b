/*
 * Builds and lays out one table row. The cell keeps its parts (backgrounds, content view,
 * accessory, separator, and while editing a minus control and a delete button) and layoutParts
 * derives every frame from the bounds and the editing and confirmation flags. Each setter changes
 * one flag or swaps one part, then calls layoutParts or updateSelectionBackground so the frames
 * and the selected background follow. Taps on the two editing buttons reach the table only when
 * the cell's superview is a TableView. Accessory pictures are made once and shared by all cells.
 */
#include "ui/TableViewCell.h"

#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/ViewDescription.h"

namespace tk {

namespace {

// The separator: drawn, but no part of what a dump describes.
class SeparatorLine : public View {
public:
    // Marked internal so a description dump leaves it out, and it takes no touches, so the line
    // never catches a tap meant for the row.
    SeparatorLine()
    {
        setInternal(true);
        setUserInteractionEnabled(false);
        setBackgroundColor(Color::rgb(200, 199, 204));
    }
};

// Makes an image from inline SVG text at scale 1.0, under the given name.
ImageRef pictureNamed(const char* name, const char* svg)
{
    return Image::fromData(svg, 1.0, name);
}

const ImageRef& disclosurePicture()
{
    // A function-local static is built on the first call only, so every cell shares one image.
    static const ImageRef image = pictureNamed(
        "disclosureIndicator",
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="13" viewBox="0 0 8 13">)"
        R"(<path d="M1.5 1.5 L6.5 6.5 L1.5 11.5" fill="none" stroke="#c7c7cc" stroke-width="2")"
        R"( stroke-linecap="round" stroke-linejoin="round"/></svg>)");
    return image;
}

const ImageRef& checkmarkPicture()
{
    static const ImageRef image = pictureNamed(
        "checkmark",
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="14" height="11" viewBox="0 0 14 11">)"
        R"(<path d="M1.5 6 L5.5 9.5 L12.5 1.5" fill="none" stroke="#007aff" stroke-width="2")"
        R"( stroke-linecap="round" stroke-linejoin="round"/></svg>)");
    return image;
}

const ImageRef& deleteControlPicture()
{
    static const ImageRef image = pictureNamed(
        "deleteControl",
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="22" height="22" viewBox="0 0 22 22">)"
        R"(<circle cx="11" cy="11" r="10" fill="#ff3b30"/>)"
        R"(<rect x="5" y="10" width="12" height="2" fill="#ffffff"/></svg>)");
    return image;
}

// None gives no view. The other types give an ImageView sized to its SVG's width and height.
// layoutParts places the accessory from this frame size, so the size set here is the size it shows
// at.
std::shared_ptr<View> makeAccessoryPicture(TableViewCell::AccessoryType type)
{
    const ImageRef* image = nullptr;
    Size size;
    switch (type) {
    case TableViewCell::AccessoryType::None:
        return nullptr;
    case TableViewCell::AccessoryType::DisclosureIndicator:
        image = &disclosurePicture();
        size = {8, 13};
        break;
    case TableViewCell::AccessoryType::Checkmark:
        image = &checkmarkPicture();
        size = {14, 11};
        break;
    }
    auto view = std::make_shared<ImageView>(Rect{{0, 0}, size});
    view->setImage(*image);
    return view;
}

// Used only by describe; None falls through to "none".
const char* accessoryName(TableViewCell::AccessoryType type)
{
    switch (type) {
    case TableViewCell::AccessoryType::DisclosureIndicator:
        return "disclosureIndicator";
    case TableViewCell::AccessoryType::Checkmark:
        return "checkmark";
    case TableViewCell::AccessoryType::None:
        break;
    }
    return "none";
}

} // namespace

// The cell starts 320 wide at the default row height and lays out once, so its parts already have
// frames before the table resizes it.
TableViewCell::TableViewCell(Style style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, TableView::defaultRowHeight})
    , style_(style)
    , reuseIdentifier_(std::move(reuseIdentifier))
    , contentView_(std::make_shared<View>(bounds()))
    , separator_(std::make_shared<SeparatorLine>())
{
    setBackgroundColor(Color::white());
    addSubview(contentView_);
    addSubview(separator_);
    layoutParts();
}

TableViewCell::~TableViewCell() = default;

// The label is created on the first call and is framed at once by layoutParts. Later layouts keep
// it in step with contentView's width.
Label* TableViewCell::textLabel()
{
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        contentView_->addSubview(textLabel_);
        layoutParts();
    }
    return textLabel_.get();
}

// Index 0 puts the background behind every other part. updateSelectionBackground later inserts the
// selected background just above it.
void TableViewCell::setBackgroundView(std::shared_ptr<View> view)
{
    if (view == backgroundView_)
        return;
    if (backgroundView_)
        backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_)
        insertSubview(backgroundView_, 0);
    layoutParts();
}

// Only creates the view; it enters the cell when updateSelectionBackground shows it.
View* TableViewCell::selectedBackgroundView()
{
    if (!selectedBackgroundView_) {
        selectedBackgroundView_ = std::make_shared<View>(bounds());
        selectedBackgroundView_->setBackgroundColor(Color::white(0.85));
    }
    return selectedBackgroundView_.get();
}

// The old view leaves at once. The update then puts the new one in without a fade if the cell is
// selected or highlighted right now.
void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view)
{
    if (view == selectedBackgroundView_)
        return;
    if (selectedBackgroundView_)
        selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    updateSelectionBackground(false);
}

// The picture goes into the cell only while no accessoryView is set, because accessoryView wins.
// It is kept either way, so clearing accessoryView brings it back.
void TableViewCell::setAccessoryType(AccessoryType type)
{
    if (type == accessoryType_)
        return;
    accessoryType_ = type;
    if (accessoryPicture_)
        accessoryPicture_->removeFromSuperview();
    accessoryPicture_ = makeAccessoryPicture(type);
    if (accessoryPicture_ && !accessoryView_)
        insertSubviewAbove(accessoryPicture_, contentView_.get());
    layoutParts();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view)
{
    if (view == accessoryView_)
        return;
    if (accessoryView_)
        accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    if (accessoryView_) {
        if (accessoryPicture_)
            accessoryPicture_->removeFromSuperview();
        insertSubviewAbove(accessoryView_, contentView_.get());
    } else if (accessoryPicture_) {
        insertSubviewAbove(accessoryPicture_, contentView_.get());
    }
    layoutParts();
}

View* TableViewCell::shownAccessory() const
{
    return accessoryView_ ? accessoryView_.get() : accessoryPicture_.get();
}

void TableViewCell::setSelectionStyle(SelectionStyle style)
{
    selectionStyle_ = style;
    updateSelectionBackground(false);
}

// Returns early on no change, so a repeated call starts no second fade.
void TableViewCell::setSelected(bool selected, bool animated)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    updateSelectionBackground(animated);
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool animated)
{
    if (highlighted == highlighted_)
        return;
    highlighted_ = highlighted;
    updateSelectionBackground(animated);
    setNeedsDisplay();
}

// Shown while selected or highlighted, unless selectionStyle is None. A hiding fade lasts 0.25 s,
// and its completion checks the state again. If the row was highlighted again in the meantime, the
// view stays (alpha back to 1). If it was replaced, or the state is still off, it leaves. The weak
// reference skips the completion for a destroyed cell.
void TableViewCell::updateSelectionBackground(bool animated)
{
    bool show = (selected_ || highlighted_) && selectionStyle_ != SelectionStyle::None;
    if (!show) {
        if (!selectedBackgroundView_ || selectedBackgroundView_->superview() != this)
            return;
        auto view = selectedBackgroundView_;
        if (!animated) {
            view->removeFromSuperview();
            return;
        }
        Animation::animate(
            0.25, [&] { view->setAlpha(0); },
            [this, view, self = WeakRef<TableViewCell>(this)](bool) {
                if (!self)
                    return;
                bool shown = (selected_ || highlighted_) && selectionStyle_ != SelectionStyle::None;
                if (!shown || selectedBackgroundView_ != view)
                    view->removeFromSuperview();
                view->setAlpha(1);
            });
        return;
    }
    // The view is inserted above a background view if one is in the cell, else at index 0. Either
    // way it lies behind contentView. Only a newly inserted view fades in; one already shown jumps
    // to full alpha.
    View* view = selectedBackgroundView();
    bool wasShown = view->superview() == this;
    if (!wasShown) {
        if (backgroundView_ && backgroundView_->superview() == this)
            insertSubviewAbove(selectedBackgroundView_, backgroundView_.get());
        else
            insertSubview(selectedBackgroundView_, 0);
        view->setFrame(bounds());
    }
    if (animated && !wasShown) {
        view->setAlpha(0);
        Animation::animate(0.25, [&] { view->setAlpha(1); });
    } else {
        view->setAlpha(1);
    }
}

// Leaving edit mode also ends any delete confirmation. The minus control is created once. Each
// entry places it at x = -38, so an animated layoutParts slides it in to its place at the left.
void TableViewCell::setEditing(bool editing, bool animated)
{
    if (editing == editing_)
        return;
    editing_ = editing;
    if (!editing)
        showsDeleteConfirmation_ = false;
    if (editing && !editControl_) {
        editControl_ = std::make_shared<Button>();
        editControl_->setImage(deleteControlPicture());
        editControl_->addTarget(this, &TableViewCell::editControlTapped, Control::TouchUpInside);
    }
    if (editing) {
        // It slides in from beyond the left edge.
        editControl_->setFrame({-editControlWidth, 0, editControlWidth, bounds().height()});
        addSubview(editControl_);
    } else if (editControl_) {
        editControl_->removeFromSuperview();
    }
    // This removes the delete button whenever no confirmation is showing, which covers leaving
    // edit mode.
    if (!showsDeleteConfirmation_ && deleteButton_)
        deleteButton_->removeFromSuperview();
    if (animated)
        Animation::animate(editingAnimationDuration, [this] { layoutParts(); });
    else
        layoutParts();
}

// The button is created once. addSubview re-adds it last, so it lies over contentView and any
// views added to the cell.
void TableViewCell::setShowsDeleteConfirmation(bool shows, bool animated)
{
    if (shows == showsDeleteConfirmation_)
        return;
    showsDeleteConfirmation_ = shows;
    if (shows) {
        if (!deleteButton_) {
            deleteButton_ = std::make_shared<Button>();
            deleteButton_->setBackgroundColor(Color::rgb(255, 59, 48));
            deleteButton_->setTitle("删除");
            deleteButton_->setTitleColor(Color::white());
            deleteButton_->addTarget(this, &TableViewCell::deleteButtonTapped, Control::TouchUpInside);
        }
        addSubview(deleteButton_); // on top of anything added to the cell
    } else if (deleteButton_) {
        deleteButton_->removeFromSuperview();
    }
    if (animated)
        Animation::animate(editingAnimationDuration, [this] { layoutParts(); });
    else
        layoutParts();
}

// Non-null only while the control is a subview of this cell.
Button* TableViewCell::editingControl() const
{
    return editControl_ && editControl_->superview() == this ? editControl_.get() : nullptr;
}

Button* TableViewCell::deleteConfirmationButton() const
{
    return deleteButton_ && deleteButton_->superview() == this ? deleteButton_.get() : nullptr;
}

void TableViewCell::setSeparatorVisible(bool visible)
{
    separator_->setHidden(!visible);
}

// Runs without animation, so a reused cell shows no leftover fade or slide.
void TableViewCell::prepareForReuse()
{
    setShowsDeleteConfirmation(false, false);
    setHighlighted(false);
    setSelected(false);
}

void TableViewCell::layoutSubviews()
{
    View::layoutSubviews();
    layoutParts();
}

// Example at 320 by 44. Editing: lead 38 puts contentView at x 38, 282 wide, and the separator at
// x 53. Not editing, with the 8 by 13 disclosure picture: the accessory sits at (297, 15.5), and
// trailing 33 leaves contentView 287 wide. Confirming a delete sets shift to -74. That moves
// content, accessory and minus control 74 left and puts the delete button at x 246.
void TableViewCell::layoutParts()
{
    const double width = bounds().width();
    const double height = bounds().height();
    const double lead = editing_ ? editControlWidth : 0;
    const double shift = showsDeleteConfirmation_ ? -deleteButtonWidth : 0;

    if (backgroundView_)
        backgroundView_->setFrame({0, 0, width, height});
    if (selectedBackgroundView_)
        selectedBackgroundView_->setFrame({0, 0, width, height});

    double trailing = 0;
    if (View* accessory = shownAccessory()) {
        Size size = accessory->frame().size;
        // The accessory is hidden while editing, and then it takes no room from contentView.
        accessory->setHidden(editing_);
        accessory->setFrame({width - accessoryMargin - size.width + shift, (height - size.height) / 2, size.width,
                             size.height});
        if (!editing_)
            trailing = size.width + accessoryMargin + 10;
    }
    contentView_->setFrame({lead + shift, 0, std::max(0.0, width - lead - trailing), height});
    if (textLabel_)
        textLabel_->setFrame(
            {textMargin, 0, std::max(0.0, contentView_->bounds().width() - 2 * textMargin), height});
    if (editControl_ && editing_)
        editControl_->setFrame({shift, 0, editControlWidth, height});
    if (deleteButton_ && showsDeleteConfirmation_)
        deleteButton_->setFrame({width - deleteButtonWidth, 0, deleteButtonWidth, height});
    // The separator starts after the text margin plus the minus control's width. It does not move
    // with the delete confirmation.
    separator_->setFrame({textMargin + lead, height - 0.5, std::max(0.0, width - textMargin - lead), 0.5});
}

// dynamic_cast finds no table for a cell outside a TableView, and then the tap does nothing.
void TableViewCell::editControlTapped()
{
    if (auto* table = dynamic_cast<TableView*>(superview()))
        table->cellEditControlTapped(*this);
}

void TableViewCell::deleteButtonTapped()
{
    if (auto* table = dynamic_cast<TableView*>(superview()))
        table->cellDeleteButtonTapped(*this);
}

// The accessory is reported only while its picture shows, that is, with no accessoryView set.
void TableViewCell::describe(ViewDescription& description) const
{
    View::describe(description);
    if (!reuseIdentifier_.empty())
        description.add("reuseIdentifier", reuseIdentifier_);
    if (accessoryType_ != AccessoryType::None && !accessoryView_)
        description.add("accessory", std::string(accessoryName(accessoryType_)));
    if (selected_)
        description.addFlag("selected");
    if (highlighted_)
        description.addFlag("highlighted");
    if (editing_)
        description.addFlag("editing");
}

} // namespace tk
