// Module instances and the string table loaded through them.
#pragma once

#include <span>

#include "platform/host_window.h"
#include "res/string_table.h"

// A module's resources. The program's own (AppModuleInstance()) carries res::StringTable();
// tests may make modules with other tables.
struct ModuleInstance {
    std::span<const res::StringEntry> strings;
};

// Copies string id of the module, in the user's language (res::Translate), into buffer, cut to bufferMax - 1 characters and terminated.
// Returns the number of characters copied; 0, with an empty buffer, when the module has no such
// string. A null instance means the program's own module.
int LoadStringA(HINSTANCE instance, unsigned id, char* buffer, int bufferMax);
