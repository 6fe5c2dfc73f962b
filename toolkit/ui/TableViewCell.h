#pragma once

#include "ui/NibLoadable.h"
#include "ui/View.h"

#include <memory>
#include <string>

namespace tk {

class Button;
class Label;

// One row of a table.
//
// Parts, back to front: backgroundView (fills the cell), the selected
// background (while selected or highlighted, unless selectionStyle is None;
// a light grey view unless selectedBackgroundView was set), contentView, the
// accessory at the right (accessoryView, else the picture of accessoryType),
// and while editing the red minus control at the left and the "删除" delete
// button at the right. Put row content into contentView, which moves aside for
// those controls; views added to the cell itself are fine too (they stay
// where they are put). A thin separator line lies along the bottom edge
// (internal, hidden when the table's separatorStyle is None).
//
// A cell made by an interface resource (Nib.h) gets awakeFromNib once its
// outlets are filled.
class TableViewCell : public View, public NibLoadable {
public:
    enum class Style { Default };
    enum class SelectionStyle { None, Default };
    enum class AccessoryType { None, DisclosureIndicator, Checkmark };
    enum class EditingStyle { None, Delete };

    static constexpr double editControlWidth = 38;
    static constexpr double deleteButtonWidth = 74;
    static constexpr double accessoryMargin = 15;
    static constexpr double textMargin = 15;
    static constexpr Seconds editingAnimationDuration = 0.3;

    explicit TableViewCell(Style style = Style::Default, std::string reuseIdentifier = {});
    ~TableViewCell() override;
    const char* className() const override { return "TableViewCell"; }

    Style style() const { return style_; }
    // Set at creation; a cell with none is never reused.
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    View* contentView() const { return contentView_.get(); }
    // Made on first use, inside contentView, filling it with the text margin
    // at both sides.
    Label* textLabel();

    View* backgroundView() const { return backgroundView_.get(); }
    void setBackgroundView(std::shared_ptr<View> view);
    // The one set, or the default light grey view (made on first use).
    View* selectedBackgroundView();
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    AccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(AccessoryType type);
    // Shown instead of accessoryType's picture, at its own size.
    View* accessoryView() const { return accessoryView_.get(); }
    void setAccessoryView(std::shared_ptr<View> view);

    SelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(SelectionStyle style);

    // Animated: the selected background fades (0.25 s).
    bool isSelected() const { return selected_; }
    void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted, bool animated = false);

    // The table sets these; animated: the parts slide over editingAnimationDuration.
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);
    bool showsDeleteConfirmation() const { return showsDeleteConfirmation_; }

    // The controls while they show (null otherwise).
    Button* editingControl() const;
    Button* deleteConfirmationButton() const;

    // Called when the table hands the cell out again from its reuse queue.
    // The base takes the delete confirmation away and clears highlight and
    // selection; subclasses call it first.
    virtual void prepareForReuse();
    void awakeFromNib() override {}

    void describe(ViewDescription& description) const override;

protected:
    void layoutSubviews() override;

private:
    friend class TableView;
    void setShowsDeleteConfirmation(bool shows, bool animated);
    void setSeparatorVisible(bool visible);
    void updateSelectionBackground(bool animated);
    void layoutParts();
    View* shownAccessory() const;
    void editControlTapped();
    void deleteButtonTapped();

    Style style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    std::shared_ptr<View> accessoryView_;
    std::shared_ptr<View> accessoryPicture_;
    std::shared_ptr<View> separator_;
    std::shared_ptr<Button> editControl_;
    std::shared_ptr<Button> deleteButton_;
    AccessoryType accessoryType_ = AccessoryType::None;
    SelectionStyle selectionStyle_ = SelectionStyle::Default;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    bool showsDeleteConfirmation_ = false;
};

} // namespace tk
