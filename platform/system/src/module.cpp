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
    auto it =
        std::ranges::lower_bound(module->strings, id, std::ranges::less{}, &res::StringEntry::id);
    if (it == module->strings.end() || it->id != id) return 0;
    const std::size_t n = std::min(it->text.size(), static_cast<std::size_t>(bufferMax - 1));
    std::memcpy(buffer, it->text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}
