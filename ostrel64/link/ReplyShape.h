// Which replies can answer which command: a reply is taken as a command's answer only when
// its shape fits that command, so a stale answer to another command is never taken for it.
//
//   TReplyLine reply = DecodeString(line);
//   if (ReplyFitsCommand("move_sample(1,2)", reply)) ...   // only "OK" or "ERR(n)" fit
#pragma once

#include <string_view>

#include "ostrel64/link/ReplyFramer.h"

namespace ostrel64 {

// The identity query: its answer, the instrument's name, fits no other command, so it
// brings the link back in step (see IsIdentityReply).
inline constexpr std::string_view kIdentityQuery = "&";

// "OK(text)" with a text that no other command answers with: not empty, not a list of
// numbers (positions, relays, flags, error numbers), not a pump packet.
bool IsIdentityReply(const TReplyLine& reply);

// ERR(n) (well formed or not) fits every command. "OK" fits as follows: a move or setting
// ("move_sample", "move_xy", "move_z", "reset", "set_rack", "set_mat", "relay_write",
// "conf_write", "aux_write") takes only a bare "OK"; "aux_read" an empty value or a pump
// packet ("--" ... "--"); the identity query only an identity; "position_read",
// "relay_read", "dip_read" and "error_read" an empty value or a list of numbers; any other
// (free-form) command any "OK".
bool ReplyFitsCommand(std::string_view command, const TReplyLine& reply);

}  // namespace ostrel64
