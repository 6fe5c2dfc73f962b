#pragma once

#include "common/ViewController.h"
#include "platform/HttpError.h"
#include "ui/TextView.h"

#include <memory>
#include <optional>
#include <string>

namespace tk {
class Button;
class Label;
} // namespace tk

// The feedback form, pushed from the settings drawer: a line with the
// device, system and app versions, a text view with a placeholder, and a send
// button in its own title bar. A send POSTs the form "/open/do/feedback"
// (version, content, name) to the content API; success clears the text and
// returns feedbackReturnDelay later, failure keeps the text for another try.
// Back, by the button or after a send, opens the drawer again and then pops;
// the back swipe only pops.
class FeedBackController : public ViewController, public tk::TextViewDelegate {
public:
    static constexpr const char* feedbackPath = "/open/do/feedback";
    static constexpr tk::Seconds feedbackReturnDelay = 1.0;

    const char* className() const override { return "FeedBackController"; }

    std::shared_ptr<tk::TextView> fbView;
    std::shared_ptr<tk::Label> placeLab;
    // The text view holds text.
    bool isEditing = false;
    std::string appVersion;
    std::string name;

    void viewDidLoad() override;
    // Its own 64-point bar with the title, back and send, in place of the base bar.
    void creatTitle() override;
    void creatUI();
    void textViewDidChange(tk::TextView& view) override;
    void postFeedBack(tk::Button* sender);
    void fbBack();
    void didReceiveMemoryWarning() override;

    // The info line: "设备:%@  系统:%@  客户端版本:%@".
    std::shared_ptr<tk::Label> infoLabel() const { return infoLab_; }

private:
    void sendFinished(const std::optional<HttpError>& error);

    std::shared_ptr<tk::Label> infoLab_;
};
