/*
 * Builds Settings from parsed JSON, writes them back to JSON, and loads the process-wide instance
 * from a file. One X-macro list of field names drives both fromJson and toJson, so a field added
 * to that list is read and written in both directions. load picks a path, reads the whole file,
 * and replaces shared() only when the text parses to a JSON object; otherwise the current values
 * stay.
 */
#include "foundation/Settings.h"

#include "foundation/Log.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tk {

namespace {

// A key is copied only when present and of the field's kind: strings into string fields, any JSON
// number into numeric ones. For example, "screenWidth": "400" leaves 375.
template<typename T>
void read(const Json& json, const char* key, T& field)
{
    auto it = json.find(key);
    if (it == json.end())
        return;
    if constexpr (std::is_same_v<T, std::string>) {
        if (it->is_string())
            field = it->template get<std::string>();
    } else {
        if (it->is_number())
            field = it->template get<T>();
    }
}

// The macro stringizes each name, so the JSON key always equals the member name.
#define NEWSREADER_SETTINGS_FIELDS(X)                                                   \
    X(apiBase) X(configBase) X(statsA) X(statsB) X(pushBase) X(pushSecret)             \
    X(reachabilityHost)                                                                  \
    X(shareAppKey) X(qqAppId) X(qqAppKey) X(wechatAppId) X(wechatAppSecret)             \
    X(weiboAppKey) X(weiboAppSecret) X(weiboRedirectURL) X(pushAppKey)                  \
    X(commentAppId) X(commentAppKey) X(statSalt) X(statTable) X(storeReviewURL)         \
    X(appStoreId) X(shortVersion) X(systemName) X(systemVersion) X(deviceName)          \
    X(screenWidth) X(screenHeight) X(backgroundTime) X(resourcesDir)

} // namespace

Settings Settings::fromJson(const Json& json)
{
    Settings s;
    if (!json.is_object())
        return s;
#define X(name) read(json, #name, s.name);
    NEWSREADER_SETTINGS_FIELDS(X)
#undef X
    s.raw = json;
    return s;
}

Json Settings::toJson() const
{
    // Starting from raw keeps keys that have no field; field values then overwrite their own keys.
    Json json = raw.is_object() ? raw : Json::object();
#define X(name) json[#name] = name;
    NEWSREADER_SETTINGS_FIELDS(X)
#undef X
    return json;
}

Settings& Settings::shared()
{
    static Settings settings;
    return settings;
}

std::string Settings::defaultPath()
{
    // An empty variable counts as unset.
    if (const char* env = std::getenv("NEWSREADER_SETTINGS"); env && *env)
        return env;
    return std::string(NEWSREADER_SOURCE_DIR) + "/config/settings.json";
}

bool Settings::load(const std::string& path)
{
    const std::string file = path.empty() ? defaultPath() : path;
    std::ifstream in(file);
    if (!in) {
        log("settings: cannot read " + file + "; using defaults");
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::optional<Json> json = parseJson(buffer.str());
    if (!json || !json->is_object()) {
        log("settings: " + file + " is not a JSON object; using defaults");
        return false;
    }
    // fromJson starts from a default Settings, so keys absent from this file return to defaults
    // rather than keeping earlier loaded values.
    shared() = fromJson(*json);
    return true;
}

} // namespace tk
