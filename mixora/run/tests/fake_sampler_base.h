// Every member of the sampler server's four client interfaces, answering S_OK and doing
// nothing but noting its name: the base of the test's fake server, which overrides what the
// link relies on. Written from the contract's generated header.
#pragma once

#include "ostrel64/typelib/NonOstrelSampler_TLB.h"
#include "platform/com/connection.h"
#include "platform/com/unknown.h"

namespace mixora::test {

using namespace platform::com;
using namespace ostrel64;

// Gives every member of the four sampler interfaces a body, so a derived fake overrides only what
// it needs. The derived class must still supply Stub and both IConnectionPointContainer members,
// which are left undefined here. Each body discards its arguments, writes no out parameter and
// returns whatever Stub returns for its name. A caller reading an out value after success sees
// only what it put there itself.
class TFakeSamplerBase : public Implements<ISampler, IHighLevelV1, IForms, IDilutor, IConnectionPointContainer> {
 public:
  // Reports zero type-info objects and tolerates a null count, so a client finds no type
  // information to load.
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  // All three IDispatch entry points give E_NOTIMPL. Name lookups and late-bound calls therefore
  // fail, and only direct vtable calls reach the members below.
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  HRESULT SamplerStop(LONG* result) override {
    (void)result; return Stub("SamplerStop");
  }
  // The void casts only silence unused-parameter warnings. Each name passed to Stub matches its
  // member, including the get_ and put_ prefixes. TFakeSampler overrides this and several nearby
  // movement members, so there these bodies run only for members it leaves alone.
  HRESULT SamplerGotoTube(UINT rackNo, UINT tubeNo, VARIANT_BOOL wait, LONG* result) override {
    (void)rackNo; (void)tubeNo; (void)wait; (void)result; return Stub("SamplerGotoTube");
  }
  HRESULT SamplerProbeDown(LONG height, VARIANT_BOOL wait, LONG* result) override {
    (void)height; (void)wait; (void)result; return Stub("SamplerProbeDown");
  }
  HRESULT SamplerProbeUp(VARIANT_BOOL wait, LONG* result) override {
    (void)wait; (void)result; return Stub("SamplerProbeUp");
  }
  HRESULT SamplerGoToPark(VARIANT_BOOL parkLeft, VARIANT_BOOL wait, LONG* result) override {
    (void)parkLeft; (void)wait; (void)result; return Stub("SamplerGoToPark");
  }
  HRESULT SamplerGoToRinse(LONG volume, VARIANT_BOOL wait, LONG* result) override {
    (void)volume; (void)wait; (void)result; return Stub("SamplerGoToRinse");
  }
  // Not overridden by TFakeSampler. The call is logged as bare "SamplerDip", without dip time or
  // height, and *result is untouched.
  HRESULT SamplerDip(FLOAT dipTime, LONG height, LONG* result) override {
    (void)dipTime; (void)height; (void)result; return Stub("SamplerDip");
  }
  HRESULT SamplerGoToAlign(VARIANT_BOOL wait, LONG* result) override {
    (void)wait; (void)result; return Stub("SamplerGoToAlign");
  }
  HRESULT SamplerStir(FLOAT stirTime, VARIANT_BOOL wait, LONG* result) override {
    (void)stirTime; (void)wait; (void)result; return Stub("SamplerStir");
  }
  // The recipe arrives by value and is never read.
  HRESULT SamplerMix(TSamplerRecipeRec recipe, VARIANT_BOOL wait, LONG* result) override {
    (void)recipe; (void)wait; (void)result; return Stub("SamplerMix");
  }
  HRESULT SamplerGetStatus(LONG* result) override {
    (void)result; return Stub("SamplerGetStatus");
  }
  // All seven inputs are ignored, so a test that needs to see the coordinates must override this
  // member.
  HRESULT SamplerGoToXYPosition(UINT rack, UINT tube, LONG xPos, LONG yPos, LONG height, LONG statusNum, VARIANT_BOOL wait, LONG* result) override {
    (void)rack; (void)tube; (void)xPos; (void)yPos; (void)height; (void)statusNum; (void)wait; (void)result; return Stub("SamplerGoToXYPosition");
  }
  HRESULT SamplerABSGoToProbeHeight(LONG probeHeight, LONG statusNum, LONG* result) override {
    (void)probeHeight; (void)statusNum; (void)result; return Stub("SamplerABSGoToProbeHeight");
  }
  // Logged as "SamplerSetRackType". It is not recorded in TFakeSampler's RackTypesSet, which only
  // put_rackType fills.
  HRESULT SamplerSetRackType(UINT rackPos, UINT rackType, LONG* result) override {
    (void)rackPos; (void)rackType; (void)result; return Stub("SamplerSetRackType");
  }
  HRESULT SamplerDoCommandString(LPSTR commandString, LONG* result) override {
    (void)commandString; (void)result; return Stub("SamplerDoCommandString");
  }
  // The state record is taken by value and never compared with anything.
  HRESULT SamplerWaitForReadyState(TSamplerStateRec state, LONG* result) override {
    (void)state; (void)result; return Stub("SamplerWaitForReadyState");
  }
  // The VARIANT_BOOL out parameter is not set here, nor in the tray member after it.
  HRESULT SamplerSendTrayHome(VARIANT_BOOL* result) override {
    (void)result; return Stub("SamplerSendTrayHome");
  }
  HRESULT SamplerFeedTray(VARIANT_BOOL* result) override {
    (void)result; return Stub("SamplerFeedTray");
  }
  // Logged with its get_ prefix, whereas TFakeSampler's own getters log bare names such as
  // "online". Count needs the spelling that matches.
  HRESULT get_SamplerID(CHAR* result) override {
    (void)result; return Stub("get_SamplerID");
  }
  // No port is opened; Port and Baud are dropped.
  HRESULT SamplerCreate(LONG Port, LONG Baud, LONG* result) override {
    (void)Port; (void)Baud; (void)result; return Stub("SamplerCreate");
  }
  HRESULT SamplerDestroy(LONG* result) override {
    (void)result; return Stub("SamplerDestroy");
  }
  HRESULT SamplerDoCommandString2(LPSTR commandString, LONG* result) override {
    (void)commandString; (void)result; return Stub("SamplerDoCommandString2");
  }
  HRESULT get_RinseTime(LONG* result) override {
    (void)result; return Stub("get_RinseTime");
  }
  HRESULT put_RinseTime(LONG value) override {
    (void)value; return Stub("put_RinseTime");
  }
  // This and the four callback-pointer setters after it store nothing, so no callback passed to
  // them is ever invoked. TFakeSampler sends events only through its connection point.
  HRESULT put_OnLineOffLineChange(LONG_PTR value) override {
    (void)value; return Stub("put_OnLineOffLineChange");
  }
  HRESULT put_MoveComplete(LONG_PTR value) override {
    (void)value; return Stub("put_MoveComplete");
  }
  HRESULT put_ErrorDetected(LONG_PTR value) override {
    (void)value; return Stub("put_ErrorDetected");
  }
  HRESULT put_CommandComplete(LONG_PTR value) override {
    (void)value; return Stub("put_CommandComplete");
  }
  HRESULT put_TubeSetupEvent(LONG_PTR value) override {
    (void)value; return Stub("put_TubeSetupEvent");
  }
  // Writes no rack type, even after put_rackType has set one on TFakeSampler.
  HRESULT get_rackType(LONG RackPosition, LONG* result) override {
    (void)RackPosition; (void)result; return Stub("get_rackType");
  }
  // Overridden by TFakeSampler, which logs "rackType(position,value)" and records the value.
  HRESULT put_rackType(LONG RackPosition, LONG value) override {
    (void)RackPosition; (void)value; return Stub("put_rackType");
  }
  // This VARIANT, like the others returned by the stubs below, is left exactly as the caller
  // passed it.
  HRESULT get_CalRackTypes(VARIANT* result) override {
    (void)result; return Stub("get_CalRackTypes");
  }
  HRESULT get_RackDescription(LONG rackType, BSTR* result) override {
    (void)rackType; (void)result; return Stub("get_RackDescription");
  }
  HRESULT get_RackCapacity(LONG rackType, LONG* result) override {
    (void)rackType; (void)result; return Stub("get_RackCapacity");
  }
  HRESULT get_AllRackTypes(VARIANT* result) override {
    (void)result; return Stub("get_AllRackTypes");
  }
  HRESULT get_TubeVolume(LONG rackType, LONG* result) override {
    (void)rackType; (void)result; return Stub("get_TubeVolume");
  }
  // Overridden by TFakeSampler, which logs "DilutorEnabled" and answers from its Dilutor flag.
  HRESULT get_DilutorEnabled(VARIANT_BOOL* result) override {
    (void)result; return Stub("get_DilutorEnabled");
  }
  HRESULT get_NumRackPositions(LONG* result) override {
    (void)result; return Stub("get_NumRackPositions");
  }
  HRESULT get_FixedStandardRack(VARIANT_BOOL* result) override {
    (void)result; return Stub("get_FixedStandardRack");
  }
  HRESULT get_DefaultCalRackPos(LONG* result) override {
    (void)result; return Stub("get_DefaultCalRackPos");
  }
  HRESULT get_DefaultCalRackType(LONG* result) override {
    (void)result; return Stub("get_DefaultCalRackType");
  }
  HRESULT get_CanRecogniseRacks(VARIANT_BOOL* result) override {
    (void)result; return Stub("get_CanRecogniseRacks");
  }
  // Not overridden, so unlike get_DilutorEnabled this answer is never written.
  HRESULT get_DilutorOnline(VARIANT_BOOL* result) override {
    (void)result; return Stub("get_DilutorOnline");
  }
  // Stays a stub and writes no BSTR. ConvertErrorCodeToString, by contrast, is overridden by
  // TFakeSampler to build "Instrument error <code>".
  HRESULT get_ErrorString(LONG ErrorCode, BSTR* result) override {
    (void)ErrorCode; (void)result; return Stub("get_ErrorString");
  }
  // TFakeSampler's override fills the record without logging, so this name never reaches that
  // fake's call log.
  HRESULT get_SamplerStateRecord(TSamplerStateRec* result) override {
    (void)result; return Stub("get_SamplerStateRecord");
  }
  HRESULT IsPositionPossible(FLOAT xPos, FLOAT yPos, VARIANT_BOOL* result) override {
    (void)xPos; (void)yPos; (void)result; return Stub("IsPositionPossible");
  }
  HRESULT ConvertErrorCodeToString(LONG ErrorCode, BSTR* result) override {
    (void)ErrorCode; (void)result; return Stub("ConvertErrorCodeToString");
  }
  // Reading the type back gives nothing. TFakeSampler overrides only the setter, which it logs as
  // "PlatenType(value)" and does not store.
  HRESULT get_PlatenType(LONG* result) override {
    (void)result; return Stub("get_PlatenType");
  }
  HRESULT put_PlatenType(LONG value) override {
    (void)value; return Stub("put_PlatenType");
  }
  HRESULT get_RackTypes(LONG* result) override {
    (void)result; return Stub("get_RackTypes");
  }
  // TFakeSampler's override returns a record address from Racks, or 0 when the index falls outside
  // them.
  HRESULT get_RackDetails(LONG listIndex, LONG_PTR* result) override {
    (void)listIndex; (void)result; return Stub("get_RackDetails");
  }
  HRESULT EndRinse(LONG* result) override {
    (void)result; return Stub("EndRinse");
  }
  // In TFakeSampler, this and the two platen members after it answer from PlatenId and
  // PlatenPositions without logging.
  HRESULT get_AllPlatenTypes(VARIANT* result) override {
    (void)result; return Stub("get_AllPlatenTypes");
  }
  HRESULT get_PlatenString(LONG PlatenType, BSTR* result) override {
    (void)PlatenType; (void)result; return Stub("get_PlatenString");
  }
  HRESULT get_NumberOfRacksOnPlaten(LONG PlatenType, LONG* result) override {
    (void)PlatenType; (void)result; return Stub("get_NumberOfRacksOnPlaten");
  }
  // The getter stays a stub. The setter is overridden to log "SimulateMode(true)" or
  // "SimulateMode(false)", and nothing keeps the value.
  HRESULT get_SimulateMode(VARIANT_BOOL* result) override {
    (void)result; return Stub("get_SimulateMode");
  }
  HRESULT put_SimulateMode(VARIANT_BOOL value) override {
    (void)value; return Stub("put_SimulateMode");
  }
  HRESULT get_IsTravellingRinsePresent(VARIANT_BOOL* result) override {
    (void)result; return Stub("get_IsTravellingRinsePresent");
  }
  // The client-application value is dropped.
  HRESULT put_ClientApp(TClientApplication value) override {
    (void)value; return Stub("put_ClientApp");
  }
  HRESULT get_DebugOn(VARIANT_BOOL* result) override {
    (void)result; return Stub("get_DebugOn");
  }
  HRESULT put_DebugOn(VARIANT_BOOL value) override {
    (void)value; return Stub("put_DebugOn");
  }
  HRESULT get_DefaultSampleRackType(LONG* result) override {
    (void)result; return Stub("get_DefaultSampleRackType");
  }
  HRESULT get_AllRackTypesForCurrentPlaten(VARIANT* result) override {
    (void)result; return Stub("get_AllRackTypesForCurrentPlaten");
  }
  // Neither bound is written.
  HRESULT GetProbeHeightBounds(LONG* MinHeight, LONG* MaxHeight) override {
    (void)MinHeight; (void)MaxHeight; return Stub("GetProbeHeightBounds");
  }
  HRESULT SetTubeVolume(LONG rackType, LONG volume) override {
    (void)rackType; (void)volume; return Stub("SetTubeVolume");
  }
  HRESULT GetAutosamplerRackLabelFromPosition(LONG aiRackPosition, BSTR* result) override {
    (void)aiRackPosition; (void)result; return Stub("GetAutosamplerRackLabelFromPosition");
  }
  HRESULT put_ManualValveCommands(VARIANT_BOOL value) override {
    (void)value; return Stub("put_ManualValveCommands");
  }
  // None of the three coordinates is written.
  HRESULT GetCurrentXYZcoords(FLOAT* x, FLOAT* y, FLOAT* z) override {
    (void)x; (void)y; (void)z; return Stub("GetCurrentXYZcoords");
  }
  // TFakeSampler's override writes a fixed response; this body leaves Response unset.
  HRESULT SamplerDoCommandStringWithResponse(LPSTR commandString, BSTR* Response, LONG* result) override {
    (void)commandString; (void)Response; (void)result; return Stub("SamplerDoCommandStringWithResponse");
  }
  HRESULT get_RinseStationAndRackPositionOverlapExists(VARIANT_BOOL* result) override {
    (void)result; return Stub("get_RinseStationAndRackPositionOverlapExists");
  }
  // Reset and every member from here through Configure answer through a VARIANT_BOOL that these
  // bodies never write.
  HRESULT Reset(VARIANT_BOOL* result) override {
    (void)result; return Stub("Reset");
  }
  HRESULT Park(VARIANT_BOOL* result) override {
    (void)result; return Stub("Park");
  }
  HRESULT Rinse(VARIANT_BOOL* result) override {
    (void)result; return Stub("Rinse");
  }
  HRESULT MoveTo(LONG sampleType, LONG number, BSTR name, VARIANT_BOOL* result) override {
    (void)sampleType; (void)number; (void)name; (void)result; return Stub("MoveTo");
  }
  HRESULT FindFirst(LONG sampleType, VARIANT_BOOL* result) override {
    (void)sampleType; (void)result; return Stub("FindFirst");
  }
  HRESULT FindNext(LONG sampleType, VARIANT_BOOL* result) override {
    (void)sampleType; (void)result; return Stub("FindNext");
  }
  HRESULT SampleComplete(VARIANT_BOOL* result) override {
    (void)result; return Stub("SampleComplete");
  }
  // The parent handle is ignored, and no window is created.
  HRESULT ShowLoadingGuide(OLE_HANDLE ParentHandle, VARIANT_BOOL* result) override {
    (void)ParentHandle; (void)result; return Stub("ShowLoadingGuide");
  }
  HRESULT DefineType(LONG sampleType, LONG size, BSTR caption, VARIANT_BOOL* result) override {
    (void)sampleType; (void)size; (void)caption; (void)result; return Stub("DefineType");
  }
  HRESULT ShowType(LONG sampleType, VARIANT_BOOL show, VARIANT_BOOL* result) override {
    (void)sampleType; (void)show; (void)result; return Stub("ShowType");
  }
  HRESULT Configure(OLE_HANDLE ParentHandle, VARIANT_BOOL* result) override {
    (void)ParentHandle; (void)result; return Stub("Configure");
  }
  // Overridden by TFakeSampler, which logs "online" and answers from Online.
  HRESULT get_online(VARIANT_BOOL* result) override {
    (void)result; return Stub("get_online");
  }
  HRESULT get_Status(BSTR* result) override {
    (void)result; return Stub("get_Status");
  }
  HRESULT get_GetConfiguration(BSTR* result) override {
    (void)result; return Stub("get_GetConfiguration");
  }
  HRESULT SetConfiguration(BSTR Configuration, VARIANT_BOOL* result) override {
    (void)Configuration; (void)result; return Stub("SetConfiguration");
  }
  // Like the other LONG_PTR setters, the pointer is dropped unused.
  HRESULT put_SamplerEvent(LONG_PTR value) override {
    (void)value; return Stub("put_SamplerEvent");
  }
  HRESULT ClearNames(LONG sampleType, VARIANT_BOOL* result) override {
    (void)sampleType; (void)result; return Stub("ClearNames");
  }
  HRESULT SetName(LONG sampleType, LONG number, BSTR name, VARIANT_BOOL used, VARIANT_BOOL* result) override {
    (void)sampleType; (void)number; (void)name; (void)used; (void)result; return Stub("SetName");
  }
  HRESULT GetNameExtention(LONG sampleType, LONG number, BSTR name, BSTR* result) override {
    (void)sampleType; (void)number; (void)name; (void)result; return Stub("GetNameExtention");
  }
  HRESULT CFRMode(VARIANT_BOOL CFROn, VARIANT_BOOL ReadOnly, VARIANT_BOOL* result) override {
    (void)CFROn; (void)ReadOnly; (void)result; return Stub("CFRMode");
  }
  HRESULT AuditLog(BSTR* result) override {
    (void)result; return Stub("AuditLog");
  }
  HRESULT ClearAuditLog(VARIANT_BOOL* result) override {
    (void)result; return Stub("ClearAuditLog");
  }
  HRESULT Stop(VARIANT_BOOL* result) override {
    (void)result; return Stub("Stop");
  }
  // Members without parameters need no casts and still go through Stub.
  HRESULT DismissSamplerForm() override {
    return Stub("DismissSamplerForm");
  }
  HRESULT EnableDisableSamplerForm(VARIANT_BOOL Enable) override {
    (void)Enable; return Stub("EnableDisableSamplerForm");
  }
  HRESULT put_ConfigurationFromRecord(LONG_PTR value) override {
    (void)value; return Stub("put_ConfigurationFromRecord");
  }
  HRESULT GetRackTubeConfiguration(LONG_PTR configPtr) override {
    (void)configPtr; return Stub("GetRackTubeConfiguration");
  }
  // theForm is not written, so no form pointer comes back. The other Show...Form members behave
  // the same way.
  HRESULT ShowLoadingGuideForm(OLE_HANDLE ParentHandle, VARIANT_BOOL ShowParented, LONG_PTR* theForm, VARIANT_BOOL* result) override {
    (void)ParentHandle; (void)ShowParented; (void)theForm; (void)result; return Stub("ShowLoadingGuideForm");
  }
  HRESULT CloseLoadingGuideForm() override {
    return Stub("CloseLoadingGuideForm");
  }
  HRESULT ShowManualControlForm(OLE_HANDLE ParentHandle, VARIANT_BOOL ShowParented, LONG_PTR* theForm, VARIANT_BOOL* result) override {
    (void)ParentHandle; (void)ShowParented; (void)theForm; (void)result; return Stub("ShowManualControlForm");
  }
  HRESULT CloseManualControlForm() override {
    return Stub("CloseManualControlForm");
  }
  HRESULT ShowSamplerConfigureForm(OLE_HANDLE ParentHandle, VARIANT_BOOL ShowParented, LONG_PTR* theForm, VARIANT_BOOL* result) override {
    (void)ParentHandle; (void)ShowParented; (void)theForm; (void)result; return Stub("ShowSamplerConfigureForm");
  }
  HRESULT CloseSamplerConfigureForm() override {
    return Stub("CloseSamplerConfigureForm");
  }
  HRESULT ShowCustomPRWizardForm(OLE_HANDLE ParentHandle, VARIANT_BOOL ShowParented, LONG_PTR* theForm, VARIANT_BOOL* result) override {
    (void)ParentHandle; (void)ShowParented; (void)theForm; (void)result; return Stub("ShowCustomPRWizardForm");
  }
  HRESULT CloseCustomPRWizardForm() override {
    return Stub("CloseCustomPRWizardForm");
  }
  // This member, ShowSamplerSpeedSettingsForm and ShowDilutorMixParametersForm have no result
  // flag, so the HRESULT from Stub is their only answer.
  HRESULT ShowCOMMSSetupForm(OLE_HANDLE ParentHandle, VARIANT_BOOL ShowParented, LONG_PTR* theForm) override {
    (void)ParentHandle; (void)ShowParented; (void)theForm; return Stub("ShowCOMMSSetupForm");
  }
  HRESULT CloseCOMMS() override {
    return Stub("CloseCOMMS");
  }
  HRESULT ShowSamplerSpeedSettingsForm(OLE_HANDLE ParantHandle, VARIANT_BOOL ShowParented, LONG_PTR* theForm) override {
    (void)ParantHandle; (void)ShowParented; (void)theForm; return Stub("ShowSamplerSpeedSettingsForm");
  }
  HRESULT CloseSamplerSpeedSettingForm() override {
    return Stub("CloseSamplerSpeedSettingForm");
  }
  HRESULT ShowDilutorMixParametersForm(OLE_HANDLE ParentHandle, VARIANT_BOOL ShowParented, LONG_PTR* theForm) override {
    (void)ParentHandle; (void)ShowParented; (void)theForm; return Stub("ShowDilutorMixParametersForm");
  }
  HRESULT CloseDilutorMixParametersForm() override {
    return Stub("CloseDilutorMixParametersForm");
  }
  HRESULT get_RackTubeSetupLocked(VARIANT_BOOL* result) override {
    (void)result; return Stub("get_RackTubeSetupLocked");
  }
  HRESULT put_RackTubeSetupLocked(VARIANT_BOOL value) override {
    (void)value; return Stub("put_RackTubeSetupLocked");
  }
  HRESULT get_IsOKToCloseGoToForm(VARIANT_BOOL* result) override {
    (void)result; return Stub("get_IsOKToCloseGoToForm");
  }
  // TFakeSampler overrides this member and AddSolutionType to log their arguments; these bodies
  // would log the names only.
  HRESULT AddRackUse(BSTR name, LONG Id) override {
    (void)name; (void)Id; return Stub("AddRackUse");
  }
  HRESULT AddSolutionType(BSTR name, LONG Id, LONG Colour, TSolutionType SolutionType) override {
    (void)name; (void)Id; (void)Colour; (void)SolutionType; return Stub("AddSolutionType");
  }
  HRESULT EnableOptionsButton(VARIANT_BOOL Enabled) override {
    (void)Enabled; return Stub("EnableOptionsButton");
  }
  HRESULT EnableDilutions(VARIANT_BOOL Enable) override {
    (void)Enable; return Stub("EnableDilutions");
  }
  HRESULT SelectRackTube(LONG rack, LONG tube) override {
    (void)rack; (void)tube; return Stub("SelectRackTube");
  }
  // The dilution-parameters pointer is neither read nor written.
  HRESULT ShowSamplerConfigureFormNoIni(OLE_HANDLE ParentHandle, VARIANT_BOOL ShowParented, LONG_PTR* theForm, TDilutorParameters* dilnParams, VARIANT_BOOL* result) override {
    (void)ParentHandle; (void)ShowParented; (void)theForm; (void)dilnParams; (void)result; return Stub("ShowSamplerConfigureFormNoIni");
  }
  HRESULT get_displayedProbeHeight(LONG* result) override {
    (void)result; return Stub("get_displayedProbeHeight");
  }
  HRESULT put_displayedProbeHeight(LONG value) override {
    (void)value; return Stub("put_displayedProbeHeight");
  }
  HRESULT ShowRinseStationsForm() override {
    return Stub("ShowRinseStationsForm");
  }
  // Initialising, priming and rinsing change no syringe state. Only the draw and release members
  // that TFakeSampler overrides move liquid.
  HRESULT Dilutor_Initialise(LONG* result) override {
    (void)result; return Stub("Dilutor_Initialise");
  }
  HRESULT Dilutor_Prime(LONG cycles, LONG* result) override {
    (void)cycles; (void)result; return Stub("Dilutor_Prime");
  }
  HRESULT Dilutor_Rinse(LONG cycles, LONG* result) override {
    (void)cycles; (void)result; return Stub("Dilutor_Rinse");
  }
  // Overridden by TFakeSampler, which adds the volume to its syringe total when the call succeeds.
  HRESULT Dilutor_DrawSample(BYTE bRack, BYTE bTube, FLOAT volume, LONG speed, LONG* result) override {
    (void)bRack; (void)bTube; (void)volume; (void)speed; (void)result; return Stub("Dilutor_DrawSample");
  }
  HRESULT Dilutor_DrawDiluent(FLOAT volume, LONG* result) override {
    (void)volume; (void)result; return Stub("Dilutor_DrawDiluent");
  }
  HRESULT Dilutor_ReleaseAll(LONG speed, LONG* result) override {
    (void)speed; (void)result; return Stub("Dilutor_ReleaseAll");
  }
  HRESULT Dilutor_Release(FLOAT volume, LONG speed, LONG* result) override {
    (void)volume; (void)speed; (void)result; return Stub("Dilutor_Release");
  }
  HRESULT Dilutor_DoCommand(LPSTR command) override {
    (void)command; return Stub("Dilutor_DoCommand");
  }
  // No response string is produced, and the LPSTR out parameter is left as passed.
  HRESULT Dilutor_GetResponse(LPSTR* result) override {
    (void)result; return Stub("Dilutor_GetResponse");
  }
  HRESULT Dilutor_IsConnected(VARIANT_BOOL* result) override {
    (void)result; return Stub("Dilutor_IsConnected");
  }
  // The dilution settings from here on are accepted and forgotten: each put_ is only logged, and
  // the matching get_ writes no value.
  HRESULT get_TotalDilutionVolume(LONG* result) override {
    (void)result; return Stub("get_TotalDilutionVolume");
  }
  HRESULT put_TotalDilutionVolume(LONG value) override {
    (void)value; return Stub("put_TotalDilutionVolume");
  }
  HRESULT get_MaximumDilution(LONG* result) override {
    (void)result; return Stub("get_MaximumDilution");
  }
  HRESULT put_MaximumDilution(LONG value) override {
    (void)value; return Stub("put_MaximumDilution");
  }
  HRESULT get_PreMixMode(TPreMixMode* result) override {
    (void)result; return Stub("get_PreMixMode");
  }
  HRESULT put_PreMixMode(TPreMixMode value) override {
    (void)value; return Stub("put_PreMixMode");
  }
  // Valve switching here and in the four members after it is only logged; no position or volume
  // changes.
  HRESULT Dilutor_SwitchToInput() override {
    return Stub("Dilutor_SwitchToInput");
  }
  HRESULT Dilutor_SwitchToOutput() override {
    return Stub("Dilutor_SwitchToOutput");
  }
  HRESULT Dilutor_SetValvesSyringeProbe() override {
    return Stub("Dilutor_SetValvesSyringeProbe");
  }
  HRESULT Dilutor_SetValvesSyringeDiluent() override {
    return Stub("Dilutor_SetValvesSyringeDiluent");
  }
  HRESULT Dilutor_SetValvesInstProbe() override {
    return Stub("Dilutor_SetValvesInstProbe");
  }
  HRESULT Dilutor_SetValvesInstRinse() override {
    return Stub("Dilutor_SetValvesInstRinse");
  }
  HRESULT get_SampleDrawSpeed(LONG* result) override {
    (void)result; return Stub("get_SampleDrawSpeed");
  }
  HRESULT put_SampleDrawSpeed(LONG value) override {
    (void)value; return Stub("put_SampleDrawSpeed");
  }
  HRESULT get_SampleDispenseSpeed(LONG* result) override {
    (void)result; return Stub("get_SampleDispenseSpeed");
  }
  HRESULT put_SampleDispenseSpeed(LONG value) override {
    (void)value; return Stub("put_SampleDispenseSpeed");
  }
  HRESULT get_DiluentDrawSpeed(LONG* result) override {
    (void)result; return Stub("get_DiluentDrawSpeed");
  }
  HRESULT put_DiluentDrawSpeed(LONG value) override {
    (void)value; return Stub("put_DiluentDrawSpeed");
  }
  // Spelled as the interface names it, so a Count prefix must use this same spelling.
  HRESULT get_DiluentDispenceSpeed(LONG* result) override {
    (void)result; return Stub("get_DiluentDispenceSpeed");
  }
  HRESULT put_DiluentDispenceSpeed(LONG value) override {
    (void)value; return Stub("put_DiluentDispenceSpeed");
  }

 protected:
  // Called by every member not overridden.
  virtual HRESULT Stub(const char* name) = 0;
};

}  // namespace mixora::test
