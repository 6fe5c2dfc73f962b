#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace tk {

class View;
class ViewController;
class Window;

// The screens that fill a window: its root view controller and the chain of
// screens presented over it (ViewController.h gives the rules). Used by
// ViewController and installed as the window's controller hooks; not for the
// app.
class WindowContent {
public:
    static void install();

    static void present(ViewController& from, std::shared_ptr<ViewController> controller, bool animated,
                        std::function<void()> completion);
    static void dismiss(ViewController& from, bool animated, std::function<void()> completion);

    // The root and the screens presented over it, bottom first.
    static std::vector<ViewController*> chain(ViewController* root);
    // The window whose root starts the chain that `controller` belongs to.
    static Window* windowOfChain(ViewController& controller);

private:
    static void rootChanged(Window& window, const std::shared_ptr<ViewController>& previous);
    static void becameVisible(Window& window);
    static ViewController* presentationBase(ViewController& from);
    static bool isContent(const View& view);
    static void place(Window& window, ViewController& controller, const View* below);
    static void sync(Window& window);
};

} // namespace tk
