/*
 * Checks the embedded sampler type library against hand-written tables and the C++ declarations:
 * members and dispatch ids per interface, class and library identifiers, enumerations, record
 * layouts, which parameters are pointer-sized, and that the written library file loads back equal
 * to the embedded one. The member tables are plain arrays in virtual-table order. Contract()
 * gathers them into a list that is built once and looked up by name in the library, with the Tavor
 * interface derived from the high-level table by TavorRows(). VtableSlot turns a pointer to a
 * virtual member into a one-based place, so the same tables also pin the C++ virtual-table
 * layouts.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "ostrel64/typelib/NonOstrelSampler_TLB.h"
#include "ostrel64/typelib/TypeLibraryFile.h"
#include "platform/testing/temp_folder.h"

// The contract as the interface tables give it, written independently of the description the
// build generates from: every interface's identifier, and each member's place, name, kind,
// dispatch id and argument count, checked against the embedded type library and against the
// C++ virtual tables.
namespace ostrel64 {
namespace {

using platform::com::FuncDesc;
using platform::com::InterfaceDesc;
using platform::com::InvokeKind;

// Short aliases keep each table row on one line; they name the kind the library's FuncDesc reports
// for a member.
constexpr InvokeKind Method = InvokeKind::Method;
constexpr InvokeKind Get = InvokeKind::PropertyGet;
constexpr InvokeKind Put = InvokeKind::PropertyPut;

// Place of a virtual member in its class's table on this ABI: the pointer to member holds
// 1 + the byte offset of the entry. The three IUnknown and four IDispatch entries come first.
template <class F>
int VtableSlot(F f) {
  // Mirrors the two-word pointer-to-member form: ptr is the function address, or for a virtual
  // member 1 plus the table offset; adj is the this-adjustment, which is not read here.
  struct Rep {
    std::uintptr_t ptr;
    std::ptrdiff_t adj;
  };
  // Stops the build if the member pointer does not have the two-word shape that the memcpy below
  // assumes.
  static_assert(sizeof(F) == sizeof(Rep));
  Rep r;
  // Copies the bytes instead of casting, because a pointer to member cannot be converted to
  // integers directly.
  std::memcpy(&r, &f, sizeof r);
  // Worked example on 64-bit: the first member after IDispatch sits at table index 7, so ptr is 1
  // + 56 = 57; (57 − 1) / 8 = 7, and 7 − 7 + 1 = 1. The arithmetic only gives a meaningful place
  // for virtual members, whose ptr carries the +1 tag.
  return static_cast<int>((r.ptr - 1) / sizeof(void*)) - 7 + 1;
}

// One expected member. place is its one-based position in the library's funcs, args must equal
// FuncDesc::ArgCount(), and retval says whether Retval() finds a return parameter. A zero
// vtableSlot skips the C++ layout check for that row.
struct MemberRow {
  int place;
  const char* name;
  InvokeKind kind;
  int dispid;
  int args;
  bool retval;
  int vtableSlot;  // 0 for the event interface
};

// Rows follow the virtual-table order, and dispatch ids need not follow it: SamplerSendTrayHome is
// place 17 with id 18, and SamplerCreate is place 20 with id 17. Getters report a retval; putters
// count the new value as an argument and have none. The indexed rackType getter takes 1 argument
// and its putter takes 2.
const MemberRow kISampler[] = {
    {1, "SamplerStop", Method, 1, 0, true, VtableSlot(&ISampler::SamplerStop)},
    {2, "SamplerGotoTube", Method, 2, 3, true, VtableSlot(&ISampler::SamplerGotoTube)},
    {3, "SamplerProbeDown", Method, 3, 2, true, VtableSlot(&ISampler::SamplerProbeDown)},
    {4, "SamplerProbeUp", Method, 4, 1, true, VtableSlot(&ISampler::SamplerProbeUp)},
    {5, "SamplerGoToPark", Method, 5, 2, true, VtableSlot(&ISampler::SamplerGoToPark)},
    {6, "SamplerGoToRinse", Method, 6, 2, true, VtableSlot(&ISampler::SamplerGoToRinse)},
    {7, "SamplerDip", Method, 7, 2, true, VtableSlot(&ISampler::SamplerDip)},
    {8, "SamplerGoToAlign", Method, 8, 1, true, VtableSlot(&ISampler::SamplerGoToAlign)},
    {9, "SamplerStir", Method, 9, 2, true, VtableSlot(&ISampler::SamplerStir)},
    {10, "SamplerMix", Method, 10, 2, true, VtableSlot(&ISampler::SamplerMix)},
    {11, "SamplerGetStatus", Method, 11, 0, true, VtableSlot(&ISampler::SamplerGetStatus)},
    {12, "SamplerGoToXYPosition", Method, 12, 7, true, VtableSlot(&ISampler::SamplerGoToXYPosition)},
    {13, "SamplerABSGoToProbeHeight", Method, 13, 2, true, VtableSlot(&ISampler::SamplerABSGoToProbeHeight)},
    {14, "SamplerSetRackType", Method, 14, 2, true, VtableSlot(&ISampler::SamplerSetRackType)},
    {15, "SamplerDoCommandString", Method, 15, 1, true, VtableSlot(&ISampler::SamplerDoCommandString)},
    {16, "SamplerWaitForReadyState", Method, 16, 1, true, VtableSlot(&ISampler::SamplerWaitForReadyState)},
    {17, "SamplerSendTrayHome", Method, 18, 0, true, VtableSlot(&ISampler::SamplerSendTrayHome)},
    {18, "SamplerFeedTray", Method, 19, 0, true, VtableSlot(&ISampler::SamplerFeedTray)},
    {19, "SamplerID", Get, 22, 0, true, VtableSlot(&ISampler::get_SamplerID)},
    {20, "SamplerCreate", Method, 17, 2, true, VtableSlot(&ISampler::SamplerCreate)},
    {21, "SamplerDestroy", Method, 20, 0, true, VtableSlot(&ISampler::SamplerDestroy)},
    {22, "SamplerDoCommandString2", Method, 21, 1, true, VtableSlot(&ISampler::SamplerDoCommandString2)},
    {23, "RinseTime", Get, 23, 0, true, VtableSlot(&ISampler::get_RinseTime)},
    {24, "RinseTime", Put, 23, 1, false, VtableSlot(&ISampler::put_RinseTime)},
    {25, "OnLineOffLineChange", Put, 24, 1, false, VtableSlot(&ISampler::put_OnLineOffLineChange)},
    {26, "MoveComplete", Put, 25, 1, false, VtableSlot(&ISampler::put_MoveComplete)},
    {27, "ErrorDetected", Put, 26, 1, false, VtableSlot(&ISampler::put_ErrorDetected)},
    {28, "CommandComplete", Put, 27, 1, false, VtableSlot(&ISampler::put_CommandComplete)},
    {29, "TubeSetupEvent", Put, 28, 1, false, VtableSlot(&ISampler::put_TubeSetupEvent)},
    {30, "rackType", Get, 30, 1, true, VtableSlot(&ISampler::get_rackType)},
    {31, "rackType", Put, 30, 2, false, VtableSlot(&ISampler::put_rackType)},
    {32, "CalRackTypes", Get, 29, 0, true, VtableSlot(&ISampler::get_CalRackTypes)},
    {33, "RackDescription", Get, 31, 1, true, VtableSlot(&ISampler::get_RackDescription)},
    {34, "RackCapacity", Get, 32, 1, true, VtableSlot(&ISampler::get_RackCapacity)},
    {35, "AllRackTypes", Get, 33, 0, true, VtableSlot(&ISampler::get_AllRackTypes)},
    {36, "TubeVolume", Get, 34, 1, true, VtableSlot(&ISampler::get_TubeVolume)},
    {37, "DilutorEnabled", Get, 35, 0, true, VtableSlot(&ISampler::get_DilutorEnabled)},
    {38, "NumRackPositions", Get, 36, 0, true, VtableSlot(&ISampler::get_NumRackPositions)},
    {39, "FixedStandardRack", Get, 38, 0, true, VtableSlot(&ISampler::get_FixedStandardRack)},
    {40, "DefaultCalRackPos", Get, 39, 0, true, VtableSlot(&ISampler::get_DefaultCalRackPos)},
    {41, "DefaultCalRackType", Get, 37, 0, true, VtableSlot(&ISampler::get_DefaultCalRackType)},
    {42, "CanRecogniseRacks", Get, 40, 0, true, VtableSlot(&ISampler::get_CanRecogniseRacks)},
    {43, "DilutorOnline", Get, 41, 0, true, VtableSlot(&ISampler::get_DilutorOnline)},
    {44, "ErrorString", Get, 42, 1, true, VtableSlot(&ISampler::get_ErrorString)},
    {45, "SamplerStateRecord", Get, 43, 0, true, VtableSlot(&ISampler::get_SamplerStateRecord)},
    {46, "IsPositionPossible", Method, 44, 2, true, VtableSlot(&ISampler::IsPositionPossible)},
    {47, "ConvertErrorCodeToString", Method, 45, 1, true, VtableSlot(&ISampler::ConvertErrorCodeToString)},
    {48, "PlatenType", Get, 47, 0, true, VtableSlot(&ISampler::get_PlatenType)},
    {49, "PlatenType", Put, 47, 1, false, VtableSlot(&ISampler::put_PlatenType)},
    {50, "RackTypes", Get, 46, 0, true, VtableSlot(&ISampler::get_RackTypes)},
    {51, "RackDetails", Get, 48, 1, true, VtableSlot(&ISampler::get_RackDetails)},
    {52, "EndRinse", Method, 49, 0, true, VtableSlot(&ISampler::EndRinse)},
    {53, "AllPlatenTypes", Get, 50, 0, true, VtableSlot(&ISampler::get_AllPlatenTypes)},
    {54, "PlatenString", Get, 51, 1, true, VtableSlot(&ISampler::get_PlatenString)},
    {55, "NumberOfRacksOnPlaten", Get, 52, 1, true, VtableSlot(&ISampler::get_NumberOfRacksOnPlaten)},
    {56, "SimulateMode", Get, 53, 0, true, VtableSlot(&ISampler::get_SimulateMode)},
    {57, "SimulateMode", Put, 53, 1, false, VtableSlot(&ISampler::put_SimulateMode)},
    {58, "IsTravellingRinsePresent", Get, 54, 0, true, VtableSlot(&ISampler::get_IsTravellingRinsePresent)},
    {59, "ClientApp", Put, 56, 1, false, VtableSlot(&ISampler::put_ClientApp)},
    {60, "DebugOn", Get, 55, 0, true, VtableSlot(&ISampler::get_DebugOn)},
    {61, "DebugOn", Put, 55, 1, false, VtableSlot(&ISampler::put_DebugOn)},
    {62, "DefaultSampleRackType", Get, 57, 0, true, VtableSlot(&ISampler::get_DefaultSampleRackType)},
    {63, "AllRackTypesForCurrentPlaten", Get, 58, 0, true, VtableSlot(&ISampler::get_AllRackTypesForCurrentPlaten)},
    {64, "GetProbeHeightBounds", Method, 60, 2, false, VtableSlot(&ISampler::GetProbeHeightBounds)},
    {65, "SetTubeVolume", Method, 59, 2, false, VtableSlot(&ISampler::SetTubeVolume)},
    {66, "GetAutosamplerRackLabelFromPosition", Method, 61, 1, true, VtableSlot(&ISampler::GetAutosamplerRackLabelFromPosition)},
    {67, "ManualValveCommands", Put, 62, 1, false, VtableSlot(&ISampler::put_ManualValveCommands)},
    {68, "GetCurrentXYZcoords", Method, 63, 3, false, VtableSlot(&ISampler::GetCurrentXYZcoords)},
    {69, "SamplerDoCommandStringWithResponse", Method, 64, 2, true, VtableSlot(&ISampler::SamplerDoCommandStringWithResponse)},
    {70, "RinseStationAndRackPositionOverlapExists", Get, 65, 0, true, VtableSlot(&ISampler::get_RinseStationAndRackPositionOverlapExists)},
};

// Dispatch id 9 belongs to no member here, and the identifiers test expects a lookup of it to
// fail. The Tavor variant gives id 9 to ShowManualControl. Ids are out of place order too, for
// example ClearNames at place 17 with id 13.
const MemberRow kIHighLevelV1[] = {
    {1, "Reset", Method, 1, 0, true, VtableSlot(&IHighLevelV1::Reset)},
    {2, "Park", Method, 2, 0, true, VtableSlot(&IHighLevelV1::Park)},
    {3, "Rinse", Method, 3, 0, true, VtableSlot(&IHighLevelV1::Rinse)},
    {4, "MoveTo", Method, 4, 3, true, VtableSlot(&IHighLevelV1::MoveTo)},
    {5, "FindFirst", Method, 5, 1, true, VtableSlot(&IHighLevelV1::FindFirst)},
    {6, "FindNext", Method, 6, 1, true, VtableSlot(&IHighLevelV1::FindNext)},
    {7, "SampleComplete", Method, 7, 0, true, VtableSlot(&IHighLevelV1::SampleComplete)},
    {8, "ShowLoadingGuide", Method, 8, 1, true, VtableSlot(&IHighLevelV1::ShowLoadingGuide)},
    {9, "DefineType", Method, 10, 3, true, VtableSlot(&IHighLevelV1::DefineType)},
    {10, "ShowType", Method, 11, 2, true, VtableSlot(&IHighLevelV1::ShowType)},
    {11, "Configure", Method, 12, 1, true, VtableSlot(&IHighLevelV1::Configure)},
    {12, "online", Get, 14, 0, true, VtableSlot(&IHighLevelV1::get_online)},
    {13, "Status", Get, 15, 0, true, VtableSlot(&IHighLevelV1::get_Status)},
    {14, "GetConfiguration", Get, 16, 0, true, VtableSlot(&IHighLevelV1::get_GetConfiguration)},
    {15, "SetConfiguration", Method, 18, 1, true, VtableSlot(&IHighLevelV1::SetConfiguration)},
    {16, "SamplerEvent", Put, 19, 1, false, VtableSlot(&IHighLevelV1::put_SamplerEvent)},
    {17, "ClearNames", Method, 13, 1, true, VtableSlot(&IHighLevelV1::ClearNames)},
    {18, "SetName", Method, 17, 4, true, VtableSlot(&IHighLevelV1::SetName)},
    {19, "GetNameExtention", Method, 20, 3, true, VtableSlot(&IHighLevelV1::GetNameExtention)},
    {20, "CFRMode", Method, 21, 2, true, VtableSlot(&IHighLevelV1::CFRMode)},
    {21, "AuditLog", Method, 22, 0, true, VtableSlot(&IHighLevelV1::AuditLog)},
    {22, "ClearAuditLog", Method, 23, 0, true, VtableSlot(&IHighLevelV1::ClearAuditLog)},
    {23, "Stop", Method, 24, 0, true, VtableSlot(&IHighLevelV1::Stop)},
    {24, "DismissSamplerForm", Method, 25, 0, false, VtableSlot(&IHighLevelV1::DismissSamplerForm)},
    {25, "EnableDisableSamplerForm", Method, 26, 1, false, VtableSlot(&IHighLevelV1::EnableDisableSamplerForm)},
    {26, "ConfigurationFromRecord", Put, 27, 1, false, VtableSlot(&IHighLevelV1::put_ConfigurationFromRecord)},
    {27, "GetRackTubeConfiguration", Method, 28, 1, false, VtableSlot(&IHighLevelV1::GetRackTubeConfiguration)},
};

// ShowCOMMSSetupForm is place 9 but dispatch id 5. Only some Show members have a retval: the
// COMMS, speed-settings and dilutor-mix forms report none.
const MemberRow kIForms[] = {
    {1, "ShowLoadingGuideForm", Method, 1, 3, true, VtableSlot(&IForms::ShowLoadingGuideForm)},
    {2, "CloseLoadingGuideForm", Method, 2, 0, false, VtableSlot(&IForms::CloseLoadingGuideForm)},
    {3, "ShowManualControlForm", Method, 3, 3, true, VtableSlot(&IForms::ShowManualControlForm)},
    {4, "CloseManualControlForm", Method, 4, 0, false, VtableSlot(&IForms::CloseManualControlForm)},
    {5, "ShowSamplerConfigureForm", Method, 6, 3, true, VtableSlot(&IForms::ShowSamplerConfigureForm)},
    {6, "CloseSamplerConfigureForm", Method, 7, 0, false, VtableSlot(&IForms::CloseSamplerConfigureForm)},
    {7, "ShowCustomPRWizardForm", Method, 8, 3, true, VtableSlot(&IForms::ShowCustomPRWizardForm)},
    {8, "CloseCustomPRWizardForm", Method, 9, 0, false, VtableSlot(&IForms::CloseCustomPRWizardForm)},
    {9, "ShowCOMMSSetupForm", Method, 5, 3, false, VtableSlot(&IForms::ShowCOMMSSetupForm)},
    {10, "CloseCOMMS", Method, 10, 0, false, VtableSlot(&IForms::CloseCOMMS)},
    {11, "ShowSamplerSpeedSettingsForm", Method, 11, 3, false, VtableSlot(&IForms::ShowSamplerSpeedSettingsForm)},
    {12, "CloseSamplerSpeedSettingForm", Method, 12, 0, false, VtableSlot(&IForms::CloseSamplerSpeedSettingForm)},
    {13, "ShowDilutorMixParametersForm", Method, 13, 3, false, VtableSlot(&IForms::ShowDilutorMixParametersForm)},
    {14, "CloseDilutorMixParametersForm", Method, 14, 0, false, VtableSlot(&IForms::CloseDilutorMixParametersForm)},
    {15, "RackTubeSetupLocked", Get, 15, 0, true, VtableSlot(&IForms::get_RackTubeSetupLocked)},
    {16, "RackTubeSetupLocked", Put, 15, 1, false, VtableSlot(&IForms::put_RackTubeSetupLocked)},
    {17, "IsOKToCloseGoToForm", Get, 16, 0, true, VtableSlot(&IForms::get_IsOKToCloseGoToForm)},
    {18, "AddRackUse", Method, 17, 2, false, VtableSlot(&IForms::AddRackUse)},
    {19, "AddSolutionType", Method, 18, 4, false, VtableSlot(&IForms::AddSolutionType)},
    {20, "EnableOptionsButton", Method, 20, 1, false, VtableSlot(&IForms::EnableOptionsButton)},
    {21, "EnableDilutions", Method, 19, 1, false, VtableSlot(&IForms::EnableDilutions)},
    {22, "SelectRackTube", Method, 21, 2, false, VtableSlot(&IForms::SelectRackTube)},
    {23, "ShowSamplerConfigureFormNoIni", Method, 22, 4, true, VtableSlot(&IForms::ShowSamplerConfigureFormNoIni)},
    {24, "displayedProbeHeight", Get, 23, 0, true, VtableSlot(&IForms::get_displayedProbeHeight)},
    {25, "displayedProbeHeight", Put, 23, 1, false, VtableSlot(&IForms::put_displayedProbeHeight)},
    {26, "ShowRinseStationsForm", Method, 24, 0, false, VtableSlot(&IForms::ShowRinseStationsForm)},
};

// Each pair is an indexed property. The getter takes the index and returns the value; the putter
// takes the index and the value, hence 1 and 2 arguments. noOfRacks is the one property without an
// index.
const MemberRow kIRacksInformation[] = {
    {1, "aRackType", Get, 1, 1, true, VtableSlot(&IRacksInformation::get_aRackType)},
    {2, "aRackType", Put, 1, 2, false, VtableSlot(&IRacksInformation::put_aRackType)},
    {3, "aRackUse", Get, 2, 1, true, VtableSlot(&IRacksInformation::get_aRackUse)},
    {4, "aRackUse", Put, 2, 2, false, VtableSlot(&IRacksInformation::put_aRackUse)},
    {5, "aRackPosition", Get, 3, 1, true, VtableSlot(&IRacksInformation::get_aRackPosition)},
    {6, "aRackPosition", Put, 3, 2, false, VtableSlot(&IRacksInformation::put_aRackPosition)},
    {7, "FirstSamplePosition", Get, 4, 1, true, VtableSlot(&IRacksInformation::get_FirstSamplePosition)},
    {8, "FirstSamplePosition", Put, 4, 2, false, VtableSlot(&IRacksInformation::put_FirstSamplePosition)},
    {9, "FirstDilutionPosition", Get, 5, 1, true, VtableSlot(&IRacksInformation::get_FirstDilutionPosition)},
    {10, "FirstDilutionPosition", Put, 5, 2, false, VtableSlot(&IRacksInformation::put_FirstDilutionPosition)},
    {11, "LastDilutionPosition", Get, 6, 1, true, VtableSlot(&IRacksInformation::get_LastDilutionPosition)},
    {12, "LastDilutionPosition", Put, 6, 2, false, VtableSlot(&IRacksInformation::put_LastDilutionPosition)},
    {13, "numTubes", Get, 7, 1, true, VtableSlot(&IRacksInformation::get_numTubes)},
    {14, "numTubes", Put, 7, 2, false, VtableSlot(&IRacksInformation::put_numTubes)},
    {15, "maxTubes", Get, 8, 1, true, VtableSlot(&IRacksInformation::get_maxTubes)},
    {16, "maxTubes", Put, 8, 2, false, VtableSlot(&IRacksInformation::put_maxTubes)},
    {17, "lastSample", Get, 9, 1, true, VtableSlot(&IRacksInformation::get_lastSample)},
    {18, "lastSample", Put, 9, 2, false, VtableSlot(&IRacksInformation::put_lastSample)},
    {19, "noOfRacks", Get, 10, 0, true, VtableSlot(&IRacksInformation::get_noOfRacks)},
    {20, "noOfRacks", Put, 10, 1, false, VtableSlot(&IRacksInformation::put_noOfRacks)},
};

// Getter and putter of a property share one dispatch id and sit next to each other, getter first.
// The valve and switch methods take no arguments and have no retval.
const MemberRow kIDilutor[] = {
    {1, "Dilutor_Initialise", Method, 1, 0, true, VtableSlot(&IDilutor::Dilutor_Initialise)},
    {2, "Dilutor_Prime", Method, 2, 1, true, VtableSlot(&IDilutor::Dilutor_Prime)},
    {3, "Dilutor_Rinse", Method, 3, 1, true, VtableSlot(&IDilutor::Dilutor_Rinse)},
    {4, "Dilutor_DrawSample", Method, 4, 4, true, VtableSlot(&IDilutor::Dilutor_DrawSample)},
    {5, "Dilutor_DrawDiluent", Method, 5, 1, true, VtableSlot(&IDilutor::Dilutor_DrawDiluent)},
    {6, "Dilutor_ReleaseAll", Method, 6, 1, true, VtableSlot(&IDilutor::Dilutor_ReleaseAll)},
    {7, "Dilutor_Release", Method, 7, 2, true, VtableSlot(&IDilutor::Dilutor_Release)},
    {8, "Dilutor_DoCommand", Method, 8, 1, false, VtableSlot(&IDilutor::Dilutor_DoCommand)},
    {9, "Dilutor_GetResponse", Method, 9, 0, true, VtableSlot(&IDilutor::Dilutor_GetResponse)},
    {10, "Dilutor_IsConnected", Method, 10, 0, true, VtableSlot(&IDilutor::Dilutor_IsConnected)},
    {11, "TotalDilutionVolume", Get, 11, 0, true, VtableSlot(&IDilutor::get_TotalDilutionVolume)},
    {12, "TotalDilutionVolume", Put, 11, 1, false, VtableSlot(&IDilutor::put_TotalDilutionVolume)},
    {13, "MaximumDilution", Get, 12, 0, true, VtableSlot(&IDilutor::get_MaximumDilution)},
    {14, "MaximumDilution", Put, 12, 1, false, VtableSlot(&IDilutor::put_MaximumDilution)},
    {15, "PreMixMode", Get, 13, 0, true, VtableSlot(&IDilutor::get_PreMixMode)},
    {16, "PreMixMode", Put, 13, 1, false, VtableSlot(&IDilutor::put_PreMixMode)},
    {17, "Dilutor_SwitchToInput", Method, 14, 0, false, VtableSlot(&IDilutor::Dilutor_SwitchToInput)},
    {18, "Dilutor_SwitchToOutput", Method, 15, 0, false, VtableSlot(&IDilutor::Dilutor_SwitchToOutput)},
    {19, "Dilutor_SetValvesSyringeProbe", Method, 16, 0, false, VtableSlot(&IDilutor::Dilutor_SetValvesSyringeProbe)},
    {20, "Dilutor_SetValvesSyringeDiluent", Method, 17, 0, false, VtableSlot(&IDilutor::Dilutor_SetValvesSyringeDiluent)},
    {21, "Dilutor_SetValvesInstProbe", Method, 18, 0, false, VtableSlot(&IDilutor::Dilutor_SetValvesInstProbe)},
    {22, "Dilutor_SetValvesInstRinse", Method, 19, 0, false, VtableSlot(&IDilutor::Dilutor_SetValvesInstRinse)},
    {23, "SampleDrawSpeed", Get, 20, 0, true, VtableSlot(&IDilutor::get_SampleDrawSpeed)},
    {24, "SampleDrawSpeed", Put, 20, 1, false, VtableSlot(&IDilutor::put_SampleDrawSpeed)},
    {25, "SampleDispenseSpeed", Get, 21, 0, true, VtableSlot(&IDilutor::get_SampleDispenseSpeed)},
    {26, "SampleDispenseSpeed", Put, 21, 1, false, VtableSlot(&IDilutor::put_SampleDispenseSpeed)},
    {27, "DiluentDrawSpeed", Get, 22, 0, true, VtableSlot(&IDilutor::get_DiluentDrawSpeed)},
    {28, "DiluentDrawSpeed", Put, 22, 1, false, VtableSlot(&IDilutor::put_DiluentDrawSpeed)},
    {29, "DiluentDispenceSpeed", Get, 23, 0, true, VtableSlot(&IDilutor::get_DiluentDispenceSpeed)},
    {30, "DiluentDispenceSpeed", Put, 23, 1, false, VtableSlot(&IDilutor::put_DiluentDispenceSpeed)},
};

// Relay_IsOpen counts two arguments and also reports a retval, unlike Relay_Open and Relay_Close,
// which take one.
const MemberRow kIRelays[] = {
    {1, "Relay_Count", Get, 1, 0, true, VtableSlot(&IRelays::get_Relay_Count)},
    {2, "Relay_Open", Method, 2, 1, true, VtableSlot(&IRelays::Relay_Open)},
    {3, "Relay_Close", Method, 3, 1, true, VtableSlot(&IRelays::Relay_Close)},
    {4, "Relay_IsOpen", Method, 4, 2, true, VtableSlot(&IRelays::Relay_IsOpen)},
};

// DefaultDilutorParameters has only a getter, so the table ends on an odd row.
const MemberRow kIDilutorParameters[] = {
    {1, "DilutorParameters", Get, 1, 0, true, VtableSlot(&IDilutorParameters::get_DilutorParameters)},
    {2, "DilutorParameters", Put, 1, 1, false, VtableSlot(&IDilutorParameters::put_DilutorParameters)},
    {3, "DefaultDilutorParameters", Get, 2, 0, true, VtableSlot(&IDilutorParameters::get_DefaultDilutorParameters)},
};

// The event interface is checked against the library only; every vtableSlot is 0, so no C++ table
// order is tested. The identifiers test separately checks that ISamplerEvents::HelpButonClick and
// ISamplerEvents::OnMoveInitiated equal ids 7 and 10.
const MemberRow kISamplerEvents[] = {
    {1, "OnLineOffLineChange", Method, 1, 4, false, 0},
    {2, "MoveComplete", Method, 2, 1, false, 0},
    {3, "ErrorDetected", Method, 3, 1, false, 0},
    {4, "CommandComplete", Method, 4, 0, false, 0},
    {5, "TubeSetupEvent", Method, 5, 0, false, 0},
    {6, "OptionsClick", Method, 6, 0, false, 0},
    {7, "HelpButonClick", Method, 7, 1, false, 0},
    {8, "RackTubeClick", Method, 8, 2, false, 0},
    {9, "JustBecomeOnlineButStillBusy", Method, 9, 0, false, 0},
    {10, "OnMoveInitiated", Method, 10, 1, false, 0},
};
// name is used for FindInterface, and iid is compared as text against GuidToString of the
// library's identifier. members must list every function in library order, since the test compares
// them by index.
struct InterfaceRow {
  const char* name;
  const char* iid;
  std::vector<MemberRow> members;
};

std::vector<MemberRow> TavorRows() {
  // The high-level members with ShowManualControl as member 9 and AppID leading the two
  // record members.
  std::vector<MemberRow> rows(std::begin(kIHighLevelV1), std::end(kIHighLevelV1));
  // Places from 9 upward move one step down before the insertion, so the numbering stays gapless:
  // DefineType goes from 9 to 10, and GetRackTubeConfiguration goes from 27 to 28.
  for (auto& r : rows)
    if (r.place >= 9) ++r.place;
  // Index 8 is the ninth position. The row's vtableSlot of 0 is overwritten with the real slot
  // below, like every other row.
  rows.insert(rows.begin() + 8, MemberRow{9, "ShowManualControl", Method, 9, 1, true, 0});
  for (auto& r : rows) {
    // These two members take one more argument on the Tavor interface than on IHighLevelV1. Their
    // dispatch ids and kinds are kept.
    if (std::string(r.name) == "ConfigurationFromRecord" || std::string(r.name) == "GetRackTubeConfiguration") ++r.args;
  }
  // Must list the Tavor members in exactly the row order produced above, 28 entries for 27 copied
  // rows plus the inserted one. A member out of order shows up as a slot mismatch in the first
  // test.
  const int slots[] = {
      VtableSlot(&ITavorHighLevelV1::Reset), VtableSlot(&ITavorHighLevelV1::Park), VtableSlot(&ITavorHighLevelV1::Rinse),
      VtableSlot(&ITavorHighLevelV1::MoveTo), VtableSlot(&ITavorHighLevelV1::FindFirst),
      VtableSlot(&ITavorHighLevelV1::FindNext), VtableSlot(&ITavorHighLevelV1::SampleComplete),
      VtableSlot(&ITavorHighLevelV1::ShowLoadingGuide), VtableSlot(&ITavorHighLevelV1::ShowManualControl),
      VtableSlot(&ITavorHighLevelV1::DefineType), VtableSlot(&ITavorHighLevelV1::ShowType),
      VtableSlot(&ITavorHighLevelV1::Configure), VtableSlot(&ITavorHighLevelV1::get_online),
      VtableSlot(&ITavorHighLevelV1::get_Status), VtableSlot(&ITavorHighLevelV1::get_GetConfiguration),
      VtableSlot(&ITavorHighLevelV1::SetConfiguration), VtableSlot(&ITavorHighLevelV1::put_SamplerEvent),
      VtableSlot(&ITavorHighLevelV1::ClearNames), VtableSlot(&ITavorHighLevelV1::SetName),
      VtableSlot(&ITavorHighLevelV1::GetNameExtention), VtableSlot(&ITavorHighLevelV1::CFRMode),
      VtableSlot(&ITavorHighLevelV1::AuditLog), VtableSlot(&ITavorHighLevelV1::ClearAuditLog),
      VtableSlot(&ITavorHighLevelV1::Stop), VtableSlot(&ITavorHighLevelV1::DismissSamplerForm),
      VtableSlot(&ITavorHighLevelV1::EnableDisableSamplerForm),
      VtableSlot(&ITavorHighLevelV1::put_ConfigurationFromRecord),
      VtableSlot(&ITavorHighLevelV1::GetRackTubeConfiguration)};
  // Indexes slots by row, so the array and rows must have the same length.
  for (size_t i = 0; i < rows.size(); ++i) rows[i].vtableSlot = slots[i];
  return rows;
}

// A function-local static built on the first call. Its interface order need not match the
// library's, because the test finds each entry by name.
const std::vector<InterfaceRow>& Contract() {
  static const std::vector<InterfaceRow> rows = {
      {"ISampler", "{F0C5B690-7EA2-4A8E-A249-DBA7441D0A33}", {std::begin(kISampler), std::end(kISampler)}},
      {"IHighLevelV1", "{4FFD6E43-65C4-49F4-86A1-8CB28507C2D6}", {std::begin(kIHighLevelV1), std::end(kIHighLevelV1)}},
      {"ITavorHighLevelV1", "{BA176B82-F1B2-49E9-824B-93E69C802010}", TavorRows()},
      {"IForms", "{B02FBA87-B4E3-4102-BFA8-FBDC5E62105E}", {std::begin(kIForms), std::end(kIForms)}},
      {"IRacksInformation", "{34EAA567-71E1-4F58-952E-14932BB88D56}", {std::begin(kIRacksInformation), std::end(kIRacksInformation)}},
      {"IDilutor", "{97991624-6E09-4672-B86D-DE84E1ED0EDA}", {std::begin(kIDilutor), std::end(kIDilutor)}},
      {"IDilutorParameters", "{2B8C351B-8323-47A3-B061-FB42C24D558C}", {std::begin(kIDilutorParameters), std::end(kIDilutorParameters)}},
      {"IRelays", "{25741E28-5F04-11D7-92B8-00B0D07BA5FA}", {std::begin(kIRelays), std::end(kIRelays)}},
      {"ISamplerEvents", "{8D6292EF-153E-4FD8-B1B2-8D9BBFDED918}", {std::begin(kISamplerEvents), std::end(kISamplerEvents)}},
  };
  return rows;
}

TEST(SamplerContract, InterfacesMembersSlotsAndDispatchIdsAreAsTabled) {
  const auto& lib = NonOstrelSampler_TypeLib();
  // Equal counts, together with the by-name lookups below, catch an interface in the library that
  // the tables lack, provided names are unique.
  EXPECT_EQ(lib.interfaces.size(), Contract().size());
  for (const auto& itf : Contract()) {
    SCOPED_TRACE(itf.name);
    // ASSERT returns from the test on a missing interface, so desc is never dereferenced as null.
    const InterfaceDesc* desc = lib.FindInterface(itf.name);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->name, itf.name);
    EXPECT_EQ(platform::com::GuidToString(desc->iid), itf.iid);
    // A count mismatch ends the test here, which keeps the indexed access to desc->funcs below in
    // range.
    ASSERT_EQ(desc->funcs.size(), itf.members.size());
    for (size_t i = 0; i < itf.members.size(); ++i) {
      const MemberRow& row = itf.members[i];
      const FuncDesc& f = desc->funcs[i];
      SCOPED_TRACE(row.name);
      // Forces each table to be gapless and ordered from 1. A row left out or swapped fails here
      // even before the library is consulted.
      EXPECT_EQ(row.place, static_cast<int>(i) + 1);
      // The library's own slot number must agree with the table's place.
      EXPECT_EQ(f.slot, row.place);
      EXPECT_EQ(f.name, row.name);
      EXPECT_EQ(f.kind, row.kind);
      EXPECT_EQ(f.dispid, row.dispid);
      // ArgCount counts the parameters the library declares as arguments; with the next check, a
      // property putter's value counts as an argument and a getter's result does not.
      EXPECT_EQ(f.ArgCount(), static_cast<size_t>(row.args));
      EXPECT_EQ(f.Retval() != nullptr, row.retval);
      // Rows with a zero slot are the event interface's; for all others the C++ virtual-table
      // position must equal the library position.
      if (row.vtableSlot) {
        EXPECT_EQ(row.vtableSlot, row.place);
      }
    }
  }
}

// Pins the library, class and interface identifiers to fixed text and checks that the C++
// constants agree with what the embedded library holds.
TEST(SamplerContract, IdentifiersOfClassLibraryAndInterfaceConstants) {
  using platform::com::GuidToString;
  const auto& lib = NonOstrelSampler_TypeLib();
  EXPECT_EQ(lib.name, "NonOstrelSampler");
  EXPECT_EQ(GuidToString(lib.libid), "{93F99639-4FB9-4024-8F75-127B8624ABE4}");
  EXPECT_EQ(lib.major, 1);
  EXPECT_EQ(lib.minor, 0);
  EXPECT_EQ(lib.lcid, 0x409u);
  EXPECT_EQ(lib.help, "Lumetra NonOstrel Sampler Library");
  EXPECT_EQ(GuidToString(CLSID_Ostrel64), "{8060E068-5093-465E-8A38-920B7F39349D}");
  EXPECT_EQ(GuidToString(ISampler::iid), "{F0C5B690-7EA2-4A8E-A249-DBA7441D0A33}");
  EXPECT_EQ(GuidToString(ISamplerEvents::iid), "{8D6292EF-153E-4FD8-B1B2-8D9BBFDED918}");
  EXPECT_EQ(GuidToString(IRelays::iid), "{25741E28-5F04-11D7-92B8-00B0D07BA5FA}");
  // Looks up the class by the C++ constant, so this also checks that CLSID_Ostrel64 matches the
  // library's class identifier.
  const auto* cls = lib.FindCoClass(CLSID_Ostrel64);
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->name, "Ostrel64");
  EXPECT_EQ(cls->help, "Ostrel 64 autosampler - Ostrel application support DLL");
  std::vector<std::string> listed;
  // The class lists seven interfaces, in this order. IRelays and IDilutorParameters are described
  // in the library but are not among them.
  for (const auto& i : cls->interfaces) listed.push_back(i.name);
  EXPECT_EQ(listed, (std::vector<std::string>{"ISampler", "IHighLevelV1", "IForms", "IDilutor", "ISamplerEvents",
                                               "IRacksInformation", "ITavorHighLevelV1"}));
  // Index 0, ISampler, is the default incoming interface. Index 4, ISamplerEvents, is marked both
  // default and source, making it the default event interface.
  EXPECT_EQ(cls->interfaces[0].flags, platform::com::IMPLTYPE_DEFAULT);
  EXPECT_EQ(cls->interfaces[4].flags, platform::com::IMPLTYPE_DEFAULT | platform::com::IMPLTYPE_SOURCE);
  // Late binding by DISPID 18 reaches member 17, SamplerSendTrayHome; 17 reaches SamplerCreate.
  const auto& sampler = platform::com::DispatchTraits<ISampler>::Desc();
  EXPECT_EQ(sampler.FindByDispid(18, Method)->name, "SamplerSendTrayHome");
  // The slot confirms that the id-18 lookup lands on place 17 in the library, not on place 18.
  EXPECT_EQ(sampler.FindByDispid(18, Method)->slot, 17);
  EXPECT_EQ(sampler.FindByDispid(17, Method)->name, "SamplerCreate");
  // Dispatch id 9 is unused on the plain high-level interface, so the lookup returns null rather
  // than a neighbouring member.
  EXPECT_EQ(platform::com::DispatchTraits<IHighLevelV1>::Desc().FindByDispid(9, Method), nullptr);
  // The C++ event constants equal the dispatch ids listed for the event interface.
  EXPECT_EQ(ISamplerEvents::HelpButonClick, 7);
  EXPECT_EQ(ISamplerEvents::OnMoveInitiated, 10);
}

// Each enumeration's identifier, member names and values must match in order; the count check
// ensures the library has no enumeration beyond these six.
TEST(SamplerContract, EnumerationsAreAsTabled) {
  struct Row {
    const char* name;
    const char* guid;
    std::vector<std::pair<const char*, int>> members;
  };
  const Row rows[] = {
      {"TClientApplication", "{25741E17-5F04-11D7-92B8-00B0D07BA5FA}", {{"caTavor", 0}, {"caLumetra", 1}, {"caICP", 2}, {"caICPMS", 3}}},
      {"TSolutionType", "{6E73CC46-6DC3-4165-8AAD-AABE7884C921}",
       {{"stNotUsed", 0}, {"stSample", 1}, {"stCalibration", 2}, {"stDilution", 3}, {"stDontCare", 4}}},
      {"TErrorSeverity", "{86D24C37-5154-45D5-B9EE-87AA31246023}", {{"esNone", 0}, {"esWarning", 1}, {"esFatal", 2}}},
      {"TPreMixMode", "{5B8DB0E6-7C3E-4B13-A2D7-49175C14FB99}", {{"pmNone", 0}, {"pmDefault", 1}, {"pmCustom", 2}}},
      {"TMoveID", "{04475927-0BF5-4413-A9DE-3FFDB468C646}",
       {{"midGoToTube", 0}, {"midDown", 1}, {"midUp", 2}, {"midPark", 3}, {"midRinse", 4}, {"midDip", 5}, {"midAlign", 6},
        {"midStir", 7}, {"midMix", 8}, {"midGoToXY", 9}, {"midGoToABSZ", 10}, {"midCmdString", 11}}},
      {"TSamplerHelpContext", "{C6544C2F-E58E-433D-9829-FECA74520FC4}",
       {{"shcAutosamplerSetup", 0}, {"shcPelkSpeedSettings", 1}, {"shcManualControl", 2}, {"shcDiluterMixParams", 3},
        {"shcDiluterSetup", 4}, {"shcRackSetup", 5}, {"shcPlatenRackName", 6}, {"shcCustomPlatenRackWizard", 7}}},
  };
  const auto& lib = NonOstrelSampler_TypeLib();
  EXPECT_EQ(lib.enums.size(), std::size(rows));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto* e = lib.FindEnum(r.name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(platform::com::GuidToString(e->guid), r.guid);
    ASSERT_EQ(e->members.size(), r.members.size());
    for (size_t i = 0; i < r.members.size(); ++i) {
      EXPECT_EQ(e->members[i].name, r.members[i].first);
      EXPECT_EQ(e->members[i].value, r.members[i].second);
    }
  }
  // The C++ enumerations must be 4 bytes, the size of a 32-bit integer, so they pass through the
  // interfaces like the library's enumeration values.
  static_assert(sizeof(TMoveID) == 4 && sizeof(TClientApplication) == 4 && sizeof(TSamplerHelpContext) == 4);
  // Spot-checks the last value of four enumerations at compile time, so a renumbering breaks the
  // build rather than only this test.
  static_assert(midCmdString == 11 && shcCustomPlatenRackWizard == 7 && caLumetra == 1 && stDontCare == 4);
}

// Record layouts: the C++ types and the library's descriptions both match the tables.
TEST(SamplerContract, RecordsHaveTheirExactSizesAndOffsets) {
  // The recipe record is 56 bytes while its last field ends at 54. The two bytes past that field
  // count toward the size.
  static_assert(sizeof(TSamplerRecipeRec) == 56);
  static_assert(offsetof(TSamplerRecipeRec, destHeight) == 2 && offsetof(TSamplerRecipeRec, speed) == 4);
  static_assert(offsetof(TSamplerRecipeRec, numSamples) == 5);
  // The six sample groups repeat every 8 bytes, starting at offset 6: sample1_rack at 6,
  // sample2_rack at 14, and sample6_rack at 6 + 8 × 5 = 46.
  static_assert(offsetof(TSamplerRecipeRec, sample1_rack) == 6 && offsetof(TSamplerRecipeRec, sample1_vol) == 10);
  static_assert(offsetof(TSamplerRecipeRec, sample2_rack) == 14 && offsetof(TSamplerRecipeRec, sample3_height) == 24);
  static_assert(offsetof(TSamplerRecipeRec, sample6_rack) == 46 && offsetof(TSamplerRecipeRec, sample6_vol) == 50);
  static_assert(offsetof(TSamplerRecipeRec, sample6_vol) + sizeof(float) == 54);
  // The state record is 2-aligned yet has fields at odd offsets such as rack at 11 and height at
  // 13.
  static_assert(sizeof(TSamplerStateRec) == 16 && alignof(TSamplerStateRec) == 2);
  static_assert(offsetof(TSamplerStateRec, diluterReady) == 2 && offsetof(TSamplerStateRec, error) == 4);
  static_assert(offsetof(TSamplerStateRec, rackType1) == 6 && offsetof(TSamplerStateRec, rackType5) == 10);
  static_assert(offsetof(TSamplerStateRec, rack) == 11 && offsetof(TSamplerStateRec, height) == 13);
  static_assert(offsetof(TSamplerStateRec, rinsePumpReady) == 14);
  static_assert(sizeof(TDilutorParameters) == 20 && alignof(TDilutorParameters) == 1);
  static_assert(offsetof(TDilutorParameters, DilutionSamplingHeight) == 6 && offsetof(TDilutorParameters, MixCycles) == 12);
  static_assert(offsetof(TDilutorParameters, PreMixMode) == 18 && offsetof(TDilutorParameters, MixMode) == 19);

  // fields is the expected field count and lastOffset the offset of the final field; only those
  // two facts are checked on the library side per record, while the offsets above pin the C++
  // side.
  struct Row {
    const char* name;
    const char* guid;
    unsigned size;
    unsigned align;
    size_t fields;
    unsigned lastOffset;
  };
  const Row rows[] = {
      {"TSamplerRecipeRec", "{436FF46C-F3CD-4CF9-92D0-D6BFB4DE4D65}", 56, 1, 5 + 4 * 6, 50},
      {"TSamplerStateRec", "{B9876B7E-92AE-419A-9139-53583E8652E2}", 16, 2, 12, 14},
      {"TDilutorParameters", "{8B7394E9-920B-4113-BD7C-D7548097D4D5}", 20, 1, 20, 19},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto* rec = NonOstrelSampler_TypeLib().FindRecord(r.name);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(platform::com::GuidToString(rec->guid), r.guid);
    EXPECT_EQ(rec->size, r.size);
    EXPECT_EQ(rec->alignment, r.align);
    ASSERT_EQ(rec->fields.size(), r.fields);
    EXPECT_EQ(rec->fields.back().offset, r.lastOffset);
  }
  // Reaching here means the ASSERT in the loop above found this record, so recipe is not null.
  const auto* recipe = NonOstrelSampler_TypeLib().FindRecord("TSamplerRecipeRec");
  for (const auto& f : recipe->fields)
    if (f.name.rfind("sample", 0) == 0 && f.name.find("_vol") != std::string::npos) {
      // Reads the single digit after "sample", which covers sample1 to sample6. For example,
      // sample3_vol gives n = 3 and an expected offset of 10 + 8 × 2 = 26.
      const int n = f.name[6] - '0';
      EXPECT_EQ(f.offset, 10u + 8u * static_cast<unsigned>(n - 1)) << f.name;
    }
}

// Exactly the members that carry an address or a window handle are pointer-sized.
TEST(SamplerContract, AddressesAndWindowHandlesArePointerSized) {
  const std::set<std::string> widened = {
      "ISampler.OnLineOffLineChange", "ISampler.MoveComplete", "ISampler.ErrorDetected", "ISampler.CommandComplete",
      "ISampler.TubeSetupEvent", "ISampler.RackDetails", "IHighLevelV1.SamplerEvent",
      "IHighLevelV1.ConfigurationFromRecord", "IHighLevelV1.GetRackTubeConfiguration", "IHighLevelV1.ShowLoadingGuide",
      "IHighLevelV1.Configure", "ITavorHighLevelV1.SamplerEvent", "ITavorHighLevelV1.ConfigurationFromRecord",
      "ITavorHighLevelV1.GetRackTubeConfiguration", "ITavorHighLevelV1.ShowLoadingGuide",
      "ITavorHighLevelV1.ShowManualControl", "ITavorHighLevelV1.Configure", "IForms.ShowLoadingGuideForm",
      "IForms.ShowManualControlForm", "IForms.ShowSamplerConfigureForm", "IForms.ShowCustomPRWizardForm",
      "IForms.ShowCOMMSSetupForm", "IForms.ShowSamplerSpeedSettingsForm", "IForms.ShowDilutorMixParametersForm",
      "IForms.ShowSamplerConfigureFormNoIni"};
  // Scans every parameter of every function and marks a member once any of its parameters is a
  // 64-bit integer. Set equality then catches both a widened member missing from the list and an
  // unexpected one.
  std::set<std::string> found;
  for (const auto& itf : NonOstrelSampler_TypeLib().interfaces)
    for (const auto& f : itf.funcs)
      for (const auto& p : f.params)
        if (p.type.vt == platform::com::VT_I8 || p.type.vt == platform::com::VT_UI8) found.insert(itf.name + "." + f.name);
  EXPECT_EQ(found, widened);
  // The C++ side agrees: LONG_PTR and OLE_HANDLE follow the pointer size, while LONG stays 4
  // bytes, so ordinary integer parameters are not widened.
  static_assert(sizeof(LONG_PTR) == sizeof(void*) && sizeof(OLE_HANDLE) == sizeof(void*));
  static_assert(sizeof(LONG) == 4);
}

TEST(SamplerContract, TheLibraryFileIsTheEmbeddedOne) {
  const platform::testing::TempFolder folder;
  const std::filesystem::path dir = folder.path();
  std::string error;
  // The nested "windows" folder does not exist yet, so this also checks that writing creates it.
  ASSERT_EQ(WriteTypeLibraryFile(dir / "windows", &error), platform::com::S_OK) << error;
  platform::com::TypeLibrary lib;
  // Loads the written file back through the platform loader and compares the whole description
  // with the embedded one.
  ASSERT_EQ(platform::com::LoadTypeLib((dir / "windows" / "NonOstrelSampler.tlb").string(), lib, &error), platform::com::S_OK)
      << error;
  EXPECT_EQ(lib, NonOstrelSampler_TypeLib());
  ::setenv("OSTREL_WINDOWS_DIR", (dir / "windows").c_str(), 1);
  EXPECT_EQ(TypeLibraryFilePath(), dir / "windows" / "NonOstrelSampler.tlb");
  ::unsetenv("OSTREL_WINDOWS_DIR");
  // A folder that cannot be made is reported, not half-written.
  std::ofstream(dir / "file") << "x";
  EXPECT_EQ(WriteTypeLibraryFile(dir / "file" / "sub", &error), platform::com::E_FAIL);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace ostrel64
