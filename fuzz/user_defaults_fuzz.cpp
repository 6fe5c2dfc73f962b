// A stored user-defaults value: the input is the value column of one row of
// the store's SQLite file, read back through every getter of the store.

#include "FuzzSupport.h"

#include "foundation/UserDefaults.h"

#include <sqlite3.h>

using tk::Json;

namespace {

struct Store {
    std::string path = fuzz::scratch() + "/defaults.sqlite";
    tk::UserDefaults defaults{path};
    sqlite3* raw = nullptr;
    sqlite3_stmt* put = nullptr;

    Store()
    {
        // The store made its table; a second connection plays the damaged row.
        defaults.setObject("seed", "seed");
        fuzz::check(sqlite3_open(path.c_str(), &raw) == SQLITE_OK, "the scratch store opens");
        // The store's checkpointer takes the write lock for a moment now and
        // then; this connection waits for it, as the store's own does.
        sqlite3_busy_timeout(raw, 2000);
        sqlite3_exec(raw, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        fuzz::check(sqlite3_prepare_v2(raw, "INSERT OR REPLACE INTO defaults(key, value) VALUES('list_hot', ?1)", -1,
                                       &put, nullptr)
                        == SQLITE_OK,
                    "the row statement prepares");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Store store;
    sqlite3_reset(store.put);
    sqlite3_bind_blob(store.put, 1, data, static_cast<int>(size), SQLITE_TRANSIENT);
    fuzz::check(sqlite3_step(store.put) == SQLITE_DONE, "the row is written");

    tk::UserDefaults& defaults = store.defaults;
    const std::optional<Json> value = defaults.objectForKey("list_hot");
    (void)defaults.stringForKey("list_hot");
    (void)defaults.boolForKey("list_hot");
    (void)defaults.integerForKey("list_hot");
    (void)defaults.doubleForKey("list_hot");
    const Json all = defaults.dictionaryRepresentation();
    fuzz::check(all.is_object(), "the snapshot is a dictionary");
    fuzz::check(tk::member(all, "seed") && *tk::member(all, "seed") == "seed", "other keys are untouched", &all);
    if (!value)
        return 0;
    const Json* listed = tk::member(all, "list_hot");
    fuzz::check(listed && tk::identical(*listed, *value), "the snapshot holds what the key reads", &*value);
    // A value that reads can be stored again and reads back the same.
    if (defaults.setObject(*value, "copy")) {
        const std::optional<Json> copy = defaults.objectForKey("copy");
        fuzz::check(copy && tk::identical(*copy, *value), "a value stored again reads back the same", &*value);
    }
    return 0;
}
