// Opens one shared file (the server's settings file, a custom rack or platen file, the
// custom rack index) to every operator of the machine: all may read and write it. A file
// being written gets the grant on its temporary file, before it takes its name, so that no
// other file put under that name meanwhile can receive it.
//
//   platform::files::ReplaceOptions options{.prepare = TFixFileSecurity::GrantWhileWriting(path)};
//   platform::files::replace_contents(path, bytes, options);  // the grant never fails the save
#pragma once

#include <string>

#include "platform/files/whole_file.h"

#include "ostrel64/security/AbstrSec.h"
#include "ostrel64/security/FilSecur.h"

namespace ostrel64 {

// The rights the everyone group receives: read and write, not execute.
inline constexpr std::uint32_t kEveryoneFileAccess = famRead | famWrite;

class TFixFileSecurity {
 public:
  // Gives every operator read and write access to the file. Only a regular file with a
  // single name that the calling user owns is changed, never through a symbolic link, and
  // a missing file is not created. The new access list is written in one go. Returns
  // nothing and never raises: on any failure the file keeps its access list.
  static void GiveFullPermission(const std::string& fileName) noexcept;
  // The same for the open file `fd` (borrowed), called `fileName` in messages.
  static void GiveFullPermission(int fd, const std::string& fileName) noexcept;
  // The work the whole-file writer does on the temporary file of `fileName`: the grant
  // above, through the temporary file's descriptor. It never stops the save.
  static platform::files::PrepareTemporary GrantWhileWriting(const std::string& fileName);

  explicit TFixFileSecurity(const std::string& fileName);
  TFixFileSecurity(int fd, const std::string& fileName);

  // The work of GiveFullPermission; raises ENTException when the file may not be changed
  // or a system call fails. False when the file does not exist.
  bool GiveFullPermissionToFile();

  // Removes every entry of the everyone group from the list; each removal writes the list
  // back unless its DoNotPerformAPI is set.
  static void RemoveEveryOneFromAccessList(TAccessList& list);

 private:
  TNTFileSecurity FFileSec;
};

}  // namespace ostrel64
