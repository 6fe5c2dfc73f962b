#pragma once

#include "ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace tk {
class Button;
class Label;
class Window;
} // namespace tk

// The comment kit's authorisation sheet: over the whole window, a dimmed
// backdrop and a centred panel titled "授权登录" that names the account
// ("使用QQ账号登录" or "使用新浪微博账号登录"), with "取消" and "确定".
// A button closes the sheet at once and reports the answer once. A sheet
// taken off the window before an answer reports a refusal, so the login
// that showed it always ends. A tap on the backdrop does nothing: the user
// answers with a button.
class CommentAuthSheet : public tk::View {
public:
    using Answer = std::function<void(bool confirmed)>;

    static constexpr double panelWidth = 270;
    static constexpr double panelHeight = 150;

    CommentAuthSheet(const tk::Rect& frame, const std::string& accountText, Answer answer);
    const char* className() const override { return "CommentAuthSheet"; }

    void show(tk::Window& window);
    // As if "取消" had been pressed.
    void cancel();

    tk::View* panel() const { return panel_.get(); }
    tk::Label* titleLabel() const { return title_.get(); }
    tk::Label* accountLabel() const { return account_.get(); }
    tk::Button* confirmButton() const { return confirm_.get(); }
    tk::Button* cancelButton() const { return cancel_.get(); }

protected:
    void didMoveToWindow() override;

private:
    void confirm();
    void answer(bool confirmed);

    Answer answer_;
    std::shared_ptr<tk::View> panel_;
    std::shared_ptr<tk::Label> title_;
    std::shared_ptr<tk::Label> account_;
    std::shared_ptr<tk::Button> confirm_;
    std::shared_ptr<tk::Button> cancel_;
};
