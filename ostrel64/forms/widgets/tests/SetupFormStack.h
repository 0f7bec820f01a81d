// The stack the sampler object hands the setup form, for the form's tests and its benchmark:
// the real geometry model, driver (its port named but never mapped), action thread and
// sequencer, in a folder of their own, plugged into the form route. The form is closed and
// the route cleared before the stack goes.
//
//   testing::TSetupFormStack stack;
//   ShowCustomPelkEditorForm(handle, true, /*setup=*/true, false, id);
#pragma once

#include <QApplication>

#include <filesystem>
#include <memory>
#include <string>

#include <stdlib.h>

#include "ostrel64/driver/uOstrel6xRS232sampler.h"
#include "ostrel64/driver/uRS232SamplerConfig.h"
#include "ostrel64/forms/widgets/FCustomPelk.h"
#include "ostrel64/forms/widgets/UFormRoute.h"
#include "ostrel64/geometry/Ostrel6XAutosaplerMetrics.h"
#include "ostrel64/geometry/ServerFolders.h"
#include "ostrel64/geometry/UServerSettings.h"
#include "ostrel64/sequencer/USolutionSequence.h"
#include "ostrel64/server/USamplerActionThread.h"
#include "platform/testing/temp_folder.h"

namespace ostrel64::testing {

struct TSetupFormStack {
  platform::testing::TempFolder dir;
  std::unique_ptr<TvOstrel6XSamplerMetrics> metrics;
  std::unique_ptr<TOstrel6xRS232Sampler> driver;
  std::unique_ptr<TSamplerThread> thread;
  std::unique_ptr<TSamplerSequencerDriver> port;
  std::unique_ptr<TSolutionSequenceObject> sso;

  TSetupFormStack() {
    const std::filesystem::path root(dir.path());
    ::setenv("OSTREL64_DATA_DIR", (root / "data").c_str(), 1);
    ::setenv("OSTREL64_PORTS_DIR", (root / "ports").c_str(), 1);
    std::filesystem::create_directories(root / "data");
    const std::string ini = SettingsFilePath();
    EnsureServerSettingsFile(ini);
    metrics = std::make_unique<TvOstrel6XSamplerMetrics>(1, ini);
    _AutosamplerMetrics = metrics.get();
    gRackUses = {{SEQUENCE_RACKUSE_CAL_STDS, "Calibration"}, {SEQUENCE_RACKUSE_SAMPLE, "Samples"},
                 {SEQUENCE_RACKUSE_DILUTION, "Dilutions"}};
    metrics->AddSolutionType("Samples", 5, 0x00FF00, 1);
    TRS232SamplerConfig cfg;
    cfg.CommPort = 9;
    driver = std::make_unique<TOstrel6xRS232Sampler>(cfg);
    thread = std::make_unique<TSamplerThread>();
    port = std::make_unique<TSamplerSequencerDriver>(*driver);
    sso = std::make_unique<TSolutionSequenceObject>(port.get(), metrics.get());
    InstallFormRoute();
    FormRoute().SetSamplerStack({driver.get(), thread.get(), metrics.get(), sso.get()});
  }
  ~TSetupFormStack() {
    CloseCustomPelkEditorForm();
    QApplication::processEvents();
    FormRoute().SetSamplerStack({});
    sso.reset();
    port.reset();
    thread.reset();
    driver.reset();
    _AutosamplerMetrics = nullptr;
  }
  TSetupFormStack(const TSetupFormStack&) = delete;
  TSetupFormStack& operator=(const TSetupFormStack&) = delete;
};

}  // namespace ostrel64::testing
