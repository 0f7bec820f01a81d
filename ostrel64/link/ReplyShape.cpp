/*
 * Decides whether a decoded reply can answer a command by sorting an OK value into one of four
 * shapes: empty, a pump packet, a list of numbers, or other text. The command name is the text
 * before its first "(". ReplyFitsCommand chooses its rule by checking that name, in order, against
 * the identity query, "aux_read", the action list and the number-query list; any other name
 * accepts any OK.
 */
#include "ostrel64/link/ReplyShape.h"

#include <array>

#include "ostrel64/link/InstrumentNumbers.h"

namespace ostrel64 {

namespace {

constexpr std::array<std::string_view, 9> kActions = {"move_sample", "move_xy",    "move_z",
                                                      "reset",       "set_rack",   "set_mat",
                                                      "relay_write", "conf_write", "aux_write"};

constexpr std::array<std::string_view, 4> kNumberQueries = {"position_read", "relay_read", "dip_read",
                                                            "error_read"};

// A command without "(" is its own name, since find then gives npos and substr takes the whole
// string.
std::string_view CommandName(std::string_view command) { return command.substr(0, command.find('(')); }

bool IsPacket(std::string_view value) {
  // At least four characters, so the leading and trailing "--" cannot overlap: "---" is not a
  // packet.
  return value.size() >= 4 && value.substr(0, 2) == "--" && value.substr(value.size() - 2) == "--";
}

bool IsNumberList(std::string_view value) {
  // The field count is the number of commas plus one, so every field has to be a number: "1,,2"
  // fails on its empty second field, and "" fails as a single empty field.
  std::size_t count = 1;
  for (const char c : value) count += c == ',' ? 1 : 0;
  return ParseNumberList(value, count).ok();
}

}  // namespace

bool IsIdentityReply(const TReplyLine& reply) {
  // A value such as "12" or "3,4" reads as a number list and so is never taken for an identity.
  return reply.kind == TReplyLine::Kind::Ok && !reply.value.empty() && !IsPacket(reply.value) &&
         !IsNumberList(reply.value);
}

bool ReplyFitsCommand(std::string_view command, const TReplyLine& reply) {
  if (reply.kind == TReplyLine::Kind::Err || reply.kind == TReplyLine::Kind::MalformedErr) return true;
  if (reply.kind != TReplyLine::Kind::Ok) return false;
  const std::string_view name = CommandName(command);
  if (name == kIdentityQuery) return IsIdentityReply(reply);
  if (name == "aux_read") return reply.value.empty() || IsPacket(reply.value);
  for (const std::string_view action : kActions)
    if (name == action) return reply.value.empty();
  for (const std::string_view query : kNumberQueries)
    if (name == query) return reply.value.empty() || IsNumberList(reply.value);
  return true;  // a free-form command: its answer is the caller's to read
}

}  // namespace ostrel64
