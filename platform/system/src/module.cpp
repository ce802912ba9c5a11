/*
 * Looks up strings in a module's table, translates them and copies them into the caller's buffer.
 * The program's own module is built on first use and takes the place of a null instance.
 */
#include "platform/module.h"

#include <algorithm>
#include <cstring>

#include "res/translation.h"

HINSTANCE AppModuleInstance() {
    static const ModuleInstance program{res::StringTable()};
    return &program;
}

int LoadStringA(HINSTANCE instance, unsigned id, char* buffer, int bufferMax) {
    if (buffer == nullptr || bufferMax <= 0) return 0;
    buffer[0] = '\0';
    const ModuleInstance* module = instance ? instance : AppModuleInstance();
    // The platform's loader gives the user's language, as a translated module would.
    const std::string_view found = res::FindString(module->strings, id);
    // A string that was not found skips translation and stays empty, so the copy below leaves an
    // empty buffer and returns 0.
    const std::string_view text = found.empty() ? found : res::Translate(found.data());
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(bufferMax - 1));
    if (n > 0) std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}
