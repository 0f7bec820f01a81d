// The sampler object, coclass Ostrel64: the one COM object of the server library. Creating
// it builds the instrument stack (geometry model, driver with its serial link, action thread);
// its interfaces serve the instrument, the diluter, the relays, the racks, the forms and the
// high-level sequencer; the driver's notices reach client procedures and every connected
// ISamplerEvents sink. The last Release tears the stack down.
//
//   ComPtr<ISampler> s;  CoCreateInstance(CLSID_Ostrel64, nullptr, CLSCTX_INPROC_SERVER, ISampler::iid, s.put_void());
//   LONG r;  s->SamplerGotoTube(2, 5, VARIANT_TRUE, &r);
//
// Members report success to COM and return the instrument's outcome as their result; a bad
// argument, a member called after SamplerDestroy or a form that is not there fails with an
// HRESULT and a text in the thread's error information. Nothing that fails a check reaches
// the instrument.
#pragma once

#include <memory>
#include <mutex>

#include "ostrel64/typelib/NonOstrelSampler_TLB.h"
#include "platform/com/connection.h"

namespace ostrel64 {

// The environment variable that scales the driver's simulated-command pause and fixed waits
// (a float, 1 by default; 0 leaves them out), read when the object is created.
inline constexpr const char* kTimeScaleVariable = "OSTREL64_TIME_SCALE";

// The module counter of the library (DllCanUnloadNow).
platform::com::ModuleCounter& ServerModule();

// Creates a sampler object for the class factory.
platform::com::HRESULT CreateSamplerObject(const platform::com::IID& iid, void** object);

}  // namespace ostrel64
