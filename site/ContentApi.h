#pragma once

#include "site/Catalog.h"
#include "site/Http.h"
#include "site/Pictures.h"
#include "site/Records.h"

#include <string>
#include <vector>

namespace site {

// The content API server's answers (lists, records, pages, pictures and the
// feedback form) and the remote-configuration file. Bad input gets a 4xx
// answer that says what is wrong; nothing here fails the server.
class ContentApi {
public:
    // `apiBase` is the address the app uses for the content API; absolute
    // picture URLs and redirects start with it. It is read at each request.
    ContentApi(const Catalog& catalog, Pictures& pictures, const std::string& apiBase,
        std::vector<FeedbackRecord>& feedback);

    Response handle(const Request& request);
    Response handleConfig(const Request& request);

private:
    Response articleList(const Request& request);
    Response tagList(const Request& request);
    Response details(std::string_view idText);
    Response articlePage(const Request& request);
    Response commentsPage(const Request& request);
    Response shareLink(const Request& request);
    Response feedback(const Request& request);
    Response home();
    tk::Json records(const std::vector<const Article*>& articles) const;

    const Catalog& catalog_;
    Pictures& pictures_;
    const std::string& apiBase_;
    std::vector<FeedbackRecord>& feedback_;
};

} // namespace site
