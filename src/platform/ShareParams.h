#pragma once

#include "platform/ShareTypes.h"

#include <string>
#include <vector>

// The content of one share, built the way the app builds it: a new, empty set,
// marked to share through the installed client app, then filled in one call.
struct ShareParams {
    bool useClientShare = false;
    std::string text;
    // Each element is a picture's URL text or the name of a local image.
    std::vector<std::string> images;
    std::string url;
    std::string title;
    ShareContentType type = ShareContentType::Auto;

    void enableUseClientShare() { useClientShare = true; }
    void setupShareParams(std::string text, std::vector<std::string> images, std::string url, std::string title,
                          ShareContentType type)
    {
        this->text = std::move(text);
        this->images = std::move(images);
        this->url = std::move(url);
        this->title = std::move(title);
        this->type = type;
    }
};
