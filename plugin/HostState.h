#pragma once

#include "presets/SavedState.h"

#include <juce_core/juce_core.h>

// A host's state block, read and checked without any instrument: everything setStateInformation
// applies. A block is either refused whole, changing nothing, or read into this value.
struct HostState
{
    SavedState state;
    // The factory preset the project had as its program, -1 for none.
    int program = -1;

    bool operator== (const HostState& other) const { return state == other.state && program == other.program; }
    bool operator!= (const HostState& other) const { return ! (*this == other); }

    // The "VC2!" envelope around the state's XML, the text checked before it is parsed, and a
    // "Parameters" element; anything else is refused with the reason.
    static Decoded<HostState> decode (const void* data, size_t sizeInBytes);

    // The block as the instrument writes one, from this value alone.
    juce::MemoryBlock encode() const;

    // The instrument's parameters, built once from the layout the processor is made of.
    static const StateParameters& parameters();
};
