// TMainBaseForm: the base of the two main forms (the setup form and the custom platen and rack
// wizard). Beside the translator of TBaseForm it owns the server's dictionary, "MainDictionary"
// read from "ostrel63.lxd" in the current folder or the host program's folder, open while the
// form exists; without the file the form keeps its own texts.
//
//   class TfrmCustomPelk : public TMainBaseForm { ... };
#pragma once

#include <memory>
#include <string>

#include "ostrel64/forms/widgets/UBaseForm.h"

namespace ostrel64 {

class TLxBinaryDictionary;

class TMainBaseForm : public TBaseForm {
  Q_OBJECT
  Q_CLASSINFO("LxClassName", "TMainBaseForm")

 public:
  explicit TMainBaseForm(QWidget* parent = nullptr);
  ~TMainBaseForm() override;

  TLxBinaryDictionary& BinDic() const { return *mBinDic; }
  // Where the dictionary file was found; "" when it was not.
  const std::string& DictionaryPath() const { return mPath; }

 private:
  std::unique_ptr<TLxBinaryDictionary> mBinDic;
  std::string mPath;
};

}  // namespace ostrel64
