#pragma once

#include "foundation/Json.h"
#include "site/Http.h"

#include <string>
#include <vector>

namespace site {

class Pictures;

// A comment as the stand-in for the comment service received it.
struct CommentRecord {
    std::string topicURL;
    std::string topicSourceId;
    std::string content;
    std::string nickname;
    std::string platform;

    tk::Json toJson() const;
};

// The stand-in behind the app's comment kit, on the content API server:
//   GET  /kit/comment/login?platform=2|3[&appid=...]
//        {"nickname", "img_url"}: a made-up account of that platform, its
//        avatar a picture this site serves; 400 for another platform.
//   POST /kit/comment/post  (form: topic_url, topic_source_id, content,
//        nickname, platform) records the comment; {"status": 0, "id": n};
//        400 without content, topic source id or nickname.
class CommentService {
public:
    static constexpr std::string_view prefix = "/kit/comment/";

    // The avatar picture of a platform's account ("/img/avatar/<code>.png").
    static std::string avatarPath(int platform);
    static std::string nickname(int platform);

    CommentService(const std::string& apiBase, std::vector<CommentRecord>& comments);
    Response handle(const Request& request);

private:
    Response login(const Request& request);
    Response post(const Request& request);

    const std::string& apiBase_;
    std::vector<CommentRecord>& comments_;
};

} // namespace site
