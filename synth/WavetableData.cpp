/*
 * One shared, zero-filled bank stands in for oscillators without a bank.
 */
#include "synth/WavetableData.h"

const float* WavetableData::silentBank() noexcept
{
    static const Bank silence {};
    return silence.data()->data()->data();
}
