#pragma once

#include <string>

namespace tk {

// The web engine as a module opened when the first web view needs it (see
// WebEngine::setLoader): a program that links no web engine starts without
// loading or relocating one. The module resolves the toolkit's functions
// from the program that opens it, so it shares the program's toolkit state.
namespace WebEngineModule {

// The module's file, looked for beside the running program.
inline constexpr const char* fileName = "libnewsreader_web.so";
// The module's entry: extern "C" bool tk_web_module_install(const void* argument, std::string* error).
inline constexpr const char* entryName = "tk_web_module_install";
using Entry = bool (*)(const void* argument, std::string* error);

// The folder of the running program (from /proc/self/exe), with `file` in it.
std::string besideProgram(const std::string& file);

// Opens the module at `path` and runs its entry with `argument`. False, with
// the reason in `error`, when the file cannot be opened (a missing library,
// an unresolved symbol), has no entry, or the entry fails. A module opened
// once stays open for the life of the process.
bool load(const std::string& path, const void* argument, std::string& error);

} // namespace WebEngineModule

} // namespace tk
