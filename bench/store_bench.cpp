// Why the user-defaults store is SQLite with one row per key: the app keeps a
// growing set of stored pages ("web_<id>"), and a whole-file property-list
// rewrite per change costs O(store) while a row write costs O(value).
// Compare one small write into a store already holding N pages.
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string scratchFolder()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "newsreader-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        std::abort();
    return tmpl;
}

const std::string kPage(8 * 1024, 'x'); // a stored article page of ~8 KB

void BM_UserDefaultsWriteOneKey(benchmark::State& state)
{
    const auto folder = scratchFolder();
    {
        tk::UserDefaults store(folder + "/defaults.sqlite");
        for (int i = 0; i < state.range(0); ++i)
            store.setObject(kPage, "web_" + std::to_string(i));
        int n = 0;
        for (auto _ : state)
            store.setInteger(++n, "hot_gg_visit_count");
    }
    std::filesystem::remove_all(folder);
}

void BM_PropertyListRewriteWholeStore(benchmark::State& state)
{
    const auto folder = scratchFolder();
    tk::Json all = tk::Json::object();
    for (int i = 0; i < state.range(0); ++i)
        all["web_" + std::to_string(i)] = kPage;
    int n = 0;
    for (auto _ : state) {
        all["hot_gg_visit_count"] = ++n;
        tk::PropertyList::writeDictionary(folder + "/defaults.plist", all);
    }
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(BM_UserDefaultsWriteOneKey)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PropertyListRewriteWholeStore)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
