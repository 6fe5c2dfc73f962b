/*
 * Forwards one GET through the shared HTTP client and hands the caller the body, its JSON parse,
 * or the error; an empty callback drops the answer.
 */
#include "net/MyNetWorking.h"

#include <utility>

void MyNetWorking::download(const std::string& url, const HttpClient::Params& param, Finish finish)
{
    HttpClient::shared().get(url, param, timeout,
                             [finish = std::move(finish)](std::optional<std::string> body, std::optional<HttpError> error) {
                                 if (!finish)
                                     return;
                                 // A missing body with no error also ends here, so the callback
                                 // can get three empty values.
                                 if (error || !body) {
                                     finish(std::nullopt, std::nullopt, std::move(error));
                                     return;
                                 }
                                 std::optional<tk::Json> json = tk::parseJson(*body);
                                 finish(std::move(body), std::move(json), std::nullopt);
                             });
}
