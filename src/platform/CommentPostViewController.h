#pragma once

#include "platform/CommentKit.h"
#include "ui/TextView.h"
#include "ui/ViewController.h"

#include <memory>

namespace tk {
class Button;
class Label;
} // namespace tk

// The comment kit's post-comment screen: a bar with "取消" and "发送", and a
// text view that shows the topic's placeholder while it is empty. Send POSTs
// the text as a form to "/kit/comment/post" on the topic URL's host (fields
// topic_url, topic_source_id, content, nickname, platform) and closes the
// screen when the site takes it. It refuses an empty text, a user who is no
// longer logged in and an offline phone with a message on the screen, and
// keeps the text after a failed send so nothing typed is lost. When the site
// takes the comment while another screen is presented over this one, the
// screen closes once it is back in front, leaving the other one alone.
class CommentPostViewController : public tk::ViewController, public tk::TextViewDelegate {
public:
    static constexpr tk::Seconds sendTimeout = 10;

    explicit CommentPostViewController(CommentTopic topic);
    const char* className() const override { return "CommentPostViewController"; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void textViewDidChange(tk::TextView& view) override;

    const CommentTopic& topic() const { return topic_; }
    tk::TextView* textView() const { return textView_.get(); }
    tk::Label* placeholderLabel() const { return placeholder_.get(); }
    tk::Label* messageLabel() const { return message_.get(); }
    tk::Button* sendButton() const { return send_.get(); }
    tk::Button* cancelButton() const { return cancel_.get(); }
    bool isSending() const { return sending_; }

private:
    void send();
    void close();
    void showMessage(const std::string& text);

    CommentTopic topic_;
    std::shared_ptr<tk::TextView> textView_;
    std::shared_ptr<tk::Label> placeholder_;
    std::shared_ptr<tk::Label> message_;
    std::shared_ptr<tk::Button> send_;
    std::shared_ptr<tk::Button> cancel_;
    bool sending_ = false;
    bool closeWhenShown_ = false;
};
