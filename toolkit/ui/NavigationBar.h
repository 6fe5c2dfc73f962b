#pragma once

namespace tk {

// A navigation controller's bar. The toolkit never draws it: the app hides it
// and builds its own title bars, so its flags are only recorded.
class NavigationBar {
public:
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) { translucent_ = translucent; }

private:
    bool translucent_ = true;
};

} // namespace tk
