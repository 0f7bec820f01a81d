// Plugs the settings dialogs (serial port, probe speeds, diluter setup) into the route of the
// sampler object's form members (IForms.ShowCOMMSSetupForm, CloseCOMMS,
// ShowSamplerSpeedSettingsForm, CloseSamplerSpeedSettingForm, ShowDilutorMixParametersForm,
// CloseDilutorMixParametersForm).
//
//   PlugSettingsDialogs(FormRoute());   // the server library does this when it is loaded
#pragma once

#include "ostrel64/forms/widgets/UFormRoute.h"

namespace ostrel64 {

void PlugSettingsDialogs(TFormRoute& route);

}  // namespace ostrel64
