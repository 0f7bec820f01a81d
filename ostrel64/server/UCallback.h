// Client procedures: addresses a client hands the sampler object as integers (ISampler's
// callback properties), called with one integer argument on the thread that raised the
// notice. 0 means none.
//
//   sampler->put_MoveComplete(reinterpret_cast<LONG_PTR>(&OnMoveComplete));
//   extern "C" void OnMoveComplete(std::intptr_t done) { ... }   // done is -1 (true)
#pragma once

#include <cstdint>

namespace ostrel64 {

// Online change: the address of a copy of the driver's state record (TSamplerState), valid
// during the call. Move complete: -1. Error: the error code. Command complete: the driver's
// value.
using TClientProcedure = void (*)(std::intptr_t value);

inline TClientProcedure IntToFunction(std::intptr_t address) { return reinterpret_cast<TClientProcedure>(address); }
inline std::intptr_t FunctionToInt(TClientProcedure procedure) { return reinterpret_cast<std::intptr_t>(procedure); }

}  // namespace ostrel64
