#pragma once

namespace tk {

// Objects that an interface resource (Nib.h) builds and that want to finish
// their set-up once every outlet of the resource has been filled.
class NibLoadable {
public:
    virtual ~NibLoadable() = default;
    // Called once by Nib::loadNibNamed, after the factory has returned.
    virtual void awakeFromNib() {}
};

} // namespace tk
