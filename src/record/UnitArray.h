// The growable array of record lists and value lists. Element access through at()
// is bounds-checked (std::out_of_range); elements own their units, so copying an
// element copies every unit's bytes.
#pragma once

#include <vector>

namespace corvid {

template <class T> using CUnitArray = std::vector<T>;

} // namespace corvid
