// Picking a service's backend by name from its table, as SDL picks its drivers.
#pragma once
#include <cstddef>
#include <string_view>

namespace platform {

// The backend of that name in the table, or null when the table has none by that name.
template <typename Backend, std::size_t count>
const Backend* findBackend(const Backend* const (&table)[count], std::string_view name) {
    for (const Backend* backend : table) {
        if (name == backend->name) {
            return backend;
        }
    }
    return nullptr;
}

} // namespace platform
