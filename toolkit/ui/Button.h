#pragma once

#include "ui/Control.h"
#include "ui/Font.h"
#include "ui/Image.h"

#include <map>
#include <optional>
#include <string>

namespace tk {

class ImageView;
class Label;

// A push button. Title, title colour, image and background image are kept per
// state; a state with no value of its own shows the Normal one. The title
// colour is white unless set; the title font comes from titleLabel()
// (system 15 by default).
//
// Its parts are internal subviews, laid out in layoutSubviews and left out of
// dumps (the button's own dump line shows its current title and image): the
// background image view fills the bounds; the image and the title sit side by
// side (image left of title) inside the bounds inset by contentEdgeInsets,
// aligned by contentHorizontalAlignment / contentVerticalAlignment, each then
// shifted by its own edge insets as on the platform (imageEdgeInsets,
// titleEdgeInsets). A button with no title and no image is an invisible hit area.
class Button : public Control {
public:
    enum class Type { Custom, System };

    Button();
    explicit Button(const Rect& frame);
    static std::shared_ptr<Button> make(Type type = Type::Custom);
    const char* className() const override { return "Button"; }

    Type buttonType() const { return type_; }

    void setTitle(const std::string& title, unsigned state = Normal);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(Color color, unsigned state = Normal);
    Color titleColorForState(unsigned state) const;
    void setImage(ImageRef image, unsigned state = Normal);
    ImageRef imageForState(unsigned state) const;
    void setBackgroundImage(ImageRef image, unsigned state = Normal);
    ImageRef backgroundImageForState(unsigned state) const;

    // What shows in the current state.
    std::string currentTitle() const;
    Color currentTitleColor() const;
    ImageRef currentImage() const;
    ImageRef currentBackgroundImage() const;

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(const EdgeInsets& insets);
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(const EdgeInsets& insets);
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(const EdgeInsets& insets);

    // The parts (made with the button; fonts and line breaks are set on the label).
    Label* titleLabel() const { return titleLabel_.get(); }
    ImageView* imageView() const { return imageView_.get(); }
    ImageView* backgroundImageView() const { return backgroundView_.get(); }

    Size sizeThatFits(Size size) const override;
    void describe(ViewDescription& description) const override;

protected:
    void layoutSubviews() override;
    void stateDidChange() override;

private:
    void refresh();
    Size titleSize() const;
    Type type_ = Type::Custom;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, ImageRef> images_;
    std::map<unsigned, ImageRef> backgrounds_;
    EdgeInsets contentInsets_;
    EdgeInsets imageInsets_;
    EdgeInsets titleInsets_;
    std::shared_ptr<ImageView> backgroundView_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<Label> titleLabel_;
};

} // namespace tk
