#pragma once
// Small numeric helpers of the audio readers. Durations and rates are
// rounded with DivRoundHalfEven of HySysUtils on exact integer quotients, so
// that a half is never a binary fraction a hair above or below it.

#include <QtGlobal>

// A 64-bit value limited to the range of a 32-bit signed field.
constexpr int ClampToInt(qint64 value) {
    return value > 0x7FFFFFFF ? 0x7FFFFFFF : value < -0x7FFFFFFF - 1 ? -0x7FFFFFFF - 1 : int(value);
}
