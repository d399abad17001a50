#pragma once

#include "plugin/ParameterTable.h"

#include <array>

// The page's parameter objects: one relay per parameter, in the host's order, of the kind its row names.
struct RelayEntry
{
    const char* parameterID;
    RelayKind kind;
};

inline constexpr auto relayTable = []
{
    std::array<RelayEntry, parameterTable.size()> entries {};
    for (size_t i = 0; i < parameterTable.size(); ++i)
        entries[i] = { parameterTable[i].id, parameterTable[i].relay };
    return entries;
}();
