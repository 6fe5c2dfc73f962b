#pragma once

#include "ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace test {

// One shared record of what the screens of a test heard, in order:
// "A load", "A willAppear", "B didDisappear animated", ...
struct ScreenLog {
    std::vector<std::string> lines;

    void add(std::string line) { lines.push_back(std::move(line)); }
    // What was logged since the last take.
    std::vector<std::string> take()
    {
        auto out = std::move(lines);
        lines.clear();
        return out;
    }
};

// A screen that logs its load and appearance callbacks. Appearance lines
// carry " animated" when the flag is set, so order and flag are both checked.
class LoggedScreen : public tk::ViewController {
public:
    LoggedScreen(std::string name, ScreenLog& log) : name_(std::move(name)), log_(log) {}
    const char* className() const override { return "LoggedScreen"; }

    static std::shared_ptr<LoggedScreen> make(std::string name, ScreenLog& log)
    {
        return std::make_shared<LoggedScreen>(std::move(name), log);
    }

    void viewDidLoad() override { log_.add(name_ + " load"); }
    void viewWillAppear(bool animated) override { add("willAppear", animated); }
    void viewDidAppear(bool animated) override { add("didAppear", animated); }
    void viewWillDisappear(bool animated) override { add("willDisappear", animated); }
    void viewDidDisappear(bool animated) override { add("didDisappear", animated); }

    const std::string& name() const { return name_; }

private:
    void add(const char* what, bool animated) { log_.add(name_ + " " + what + (animated ? " animated" : "")); }
    std::string name_;
    ScreenLog& log_;
};

using Lines = std::vector<std::string>;

} // namespace test
