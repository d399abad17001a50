#pragma once

#include "presets/SavedState.h"

#include <juce_core/juce_core.h>

#include <memory>

// The codec of a host's state block: bytes read and checked into a plain value without any
// instrument, and the value written back as the bytes the instrument saves. A block is either
// refused whole, changing nothing, or read into this value; what setStateInformation applies and
// what getStateInformation writes are both exactly such a value.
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

    // The XML inside a block ("VC2!", the text's length, the text), checked before it is parsed, whatever
    // its root. Nothing, with `error` (when given) saying why, for anything that is not such a block.
    static std::unique_ptr<juce::XmlElement> readXml (const void* data, size_t sizeInBytes, juce::String* error = nullptr);

    // The instrument's parameters, built once from the layout the processor is made of.
    static const StateParameters& parameters();
};
