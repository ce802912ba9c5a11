/*
 * Gives the program one shared module record and copies numbered strings from a module's table
 * into the caller's buffer, shortened to fit.
 */
#include "platform/module.h"

#include <algorithm>
#include <cstring>

HINSTANCE AppModuleInstance() {
    static const ModuleInstance program{res::StringTable()};
    return &program;
}

int LoadStringA(HINSTANCE instance, unsigned id, char* buffer, int bufferMax) {
    if (buffer == nullptr || bufferMax <= 0) return 0;
    buffer[0] = '\0';
    const ModuleInstance* module = instance ? instance : AppModuleInstance();
    const std::string_view text = res::FindString(module->strings, id);
    // One place is kept for the terminator, so a bufferMax of 10 takes 9 characters.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(bufferMax - 1));
    if (n > 0) std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}
