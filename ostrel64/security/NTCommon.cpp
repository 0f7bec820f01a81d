#include "ostrel64/security/NTCommon.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>

namespace ostrel64 {

namespace {

constexpr std::string_view kEveryoneName = "Everyone";
constexpr std::string_view kEveryoneSidText = "S-1-1-0";
constexpr std::string_view kUserSidPrefix = "S-1-22-1-";
constexpr std::string_view kGroupSidPrefix = "S-1-22-2-";

// Folds only the ASCII letters A to Z; any other byte must match exactly, so "EVERYONE" equals
// "everyone".
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The reentrant account look-ups, with a buffer that grows while the system asks for more.
// Each returns the error code: 0 found, ERROR_NONE_MAPPED no such account, else errno.
template <class Record, class Call>
int LookUp(Call call, Record& record, std::vector<char>& buffer) {
  // The passwd size hint serves the group look-ups too; when sysconf gives no hint, the buffer
  // starts at 1024 bytes.
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  buffer.resize(hint > 0 ? std::size_t(hint) : 1024);
  for (;;) {
    Record* result = nullptr;
    int rc = call(&record, buffer.data(), buffer.size(), &result);
    // Each ERANGE doubles the buffer: 1024, then 2048, and so on. Once the buffer has reached 1
    // MiB, an ERANGE is returned as the error.
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // The standard "not found" answer: success with no record.
    if (rc == 0 && result == nullptr) return ERROR_NONE_MAPPED;
    // Some systems report "not found" as one of these instead of a null result.
    if (rc == ENOENT || rc == ESRCH || rc == EBADF || rc == EPERM) return ERROR_NONE_MAPPED;
    return rc;
  }
}

// Each of these four helpers keeps the record's strings in buffer only for the call and copies out
// just the id or the name; the output is left untouched unless the code is 0.
int UserIdOf(const std::string& name, std::uint32_t& uid) {
  passwd record{};
  std::vector<char> buffer;
  int rc = LookUp(
      [&](passwd* r, char* b, std::size_t n, passwd** out) { return getpwnam_r(name.c_str(), r, b, n, out); },
      record, buffer);
  if (rc == 0) uid = record.pw_uid;
  return rc;
}

int GroupIdOf(const std::string& name, std::uint32_t& gid) {
  group record{};
  std::vector<char> buffer;
  int rc = LookUp(
      [&](group* r, char* b, std::size_t n, group** out) { return getgrnam_r(name.c_str(), r, b, n, out); },
      record, buffer);
  if (rc == 0) gid = record.gr_gid;
  return rc;
}

int UserNameOf(std::uint32_t uid, std::string& name) {
  passwd record{};
  std::vector<char> buffer;
  int rc = LookUp([&](passwd* r, char* b, std::size_t n, passwd** out) { return getpwuid_r(uid, r, b, n, out); },
                  record, buffer);
  if (rc == 0) name = record.pw_name;
  return rc;
}

int GroupNameOf(std::uint32_t gid, std::string& name) {
  group record{};
  std::vector<char> buffer;
  int rc = LookUp([&](group* r, char* b, std::size_t n, group** out) { return getgrgid_r(gid, r, b, n, out); },
                  record, buffer);
  if (rc == 0) name = record.gr_name;
  return rc;
}

// "\\\\host" and "host" both give "host".
std::string_view StripBackslashes(std::string_view machine) {
  while (!machine.empty() && machine.front() == '\\') machine.remove_prefix(1);
  return machine;
}

// Callers may pass no error slot.
void SetError(int* error, int code) {
  if (error != nullptr) *error = code;
}

}  // namespace

// Everyone falls through to the well-known kind.
int TSid::AccountKind() const {
  switch (kind_) {
    case TSidKind::User: return ACCOUNT_USER;
    case TSidKind::Group: return ACCOUNT_LOCAL_GROUP;
    case TSidKind::Everyone: break;
  }
  return ACCOUNT_WELL_KNOWN;
}

// Kinds sort in the order they are declared, User before Group before Everyone, and then by id; so
// User(500) sorts before Group(1).
int CompareSids(const TSid& a, const TSid& b) {
  if (a.Kind() != b.Kind()) return a.Kind() < b.Kind() ? -1 : 1;
  if (a.Id() != b.Id()) return a.Id() < b.Id() ? -1 : 1;
  return 0;
}

// Group(100) gives "S-1-22-2-100"; the everyone group's id plays no part.
std::string ConvertSidToStringSid(const TSid& sid) {
  switch (sid.Kind()) {
    case TSidKind::User: return std::string(kUserSidPrefix) + std::to_string(sid.Id());
    case TSidKind::Group: return std::string(kGroupSidPrefix) + std::to_string(sid.Id());
    case TSidKind::Everyone: break;
  }
  return std::string(kEveryoneSidText);
}

// The prefixes match without regard to case, so "s-1-22-1-1000" gives User(1000). "S-1-22-1-",
// "S-1-22-1-12x" and a value beyond 32 bits give nothing.
std::optional<TSid> ConvertStringSidToSid(std::string_view text) {
  if (EqualIgnoringCase(text, kEveryoneSidText)) return TSid::Everyone();
  auto number = [](std::string_view digits) -> std::optional<std::uint32_t> {
    std::uint32_t value = 0;
    // Only digits are accepted: a sign, a space or an empty text is refused, and from_chars must
    // consume the whole rest, so a trailing character also refuses.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    // (uid_t)-1 means "no change" to the system: it names nobody.
    if (value == std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return value;
  };
  auto starts = [&](std::string_view prefix) {
    return text.size() >= prefix.size() && EqualIgnoringCase(text.substr(0, prefix.size()), prefix);
  };
  if (starts(kUserSidPrefix)) {
    if (auto id = number(text.substr(kUserSidPrefix.size()))) return TSid::User(*id);
  } else if (starts(kGroupSidPrefix)) {
    if (auto id = number(text.substr(kGroupSidPrefix.size()))) return TSid::Group(*id);
  }
  return std::nullopt;
}

// Binary search over the sorted entries. A copy of the holder is returned, so it stays valid after
// the lock is released.
std::optional<TSidHolder> TSidStore::Find(const TSid& sid) const {
  std::lock_guard guard(lock_);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), sid,
                             [](const TSidHolder& h, const TSid& s) { return CompareSids(h.FSID, s) < 0; });
  if (it != entries_.end() && it->FSID == sid) return *it;
  return std::nullopt;
}

// upper_bound keeps the order and places an identifier that is already present after its equals;
// no entry is replaced.
void TSidStore::Add(TSidHolder holder) {
  std::lock_guard guard(lock_);
  auto it = std::upper_bound(entries_.begin(), entries_.end(), holder.FSID,
                             [](const TSid& s, const TSidHolder& h) { return CompareSids(s, h.FSID) < 0; });
  entries_.insert(it, std::move(holder));
}

std::size_t TSidStore::Count() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

void TSidStore::Clear() {
  std::lock_guard guard(lock_);
  entries_.clear();
}

// Created once, on first use; the language makes that initialisation thread-safe.
TSidStore& SidStorage() {
  static TSidStore store;
  return store;
}

std::string LocalComputerName() {
  char name[256] = {};
  // One byte short of the buffer, so a truncated name still ends with the zero from the
  // initialiser; a failure gives the empty name.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

bool IsLocalMachine(std::string_view machine) {
  machine = StripBackslashes(machine);
  return machine.empty() || EqualIgnoringCase(machine, LocalComputerName());
}

// The outputs are cleared first, so a failure leaves them empty. Another machine is refused with
// ENOTSUP, a cached answer comes next, and otherwise the database for the identifier's kind is
// asked.
bool GetAccountNameBySid(std::string_view machine, const TSid& sid, std::string& name, std::string& domain,
                         int* error) {
  name.clear();
  domain.clear();
  if (!IsLocalMachine(machine)) {
    SetError(error, ENOTSUP);
    return false;
  }
  if (auto cached = SidStorage().Find(sid)) {
    name = cached->FUserName;
    domain = cached->FDomain;
    return true;
  }
  int rc = 0;
  switch (sid.Kind()) {
    case TSidKind::User: rc = UserNameOf(sid.Id(), name); break;
    case TSidKind::Group: rc = GroupNameOf(sid.Id(), name); break;
    // The everyone group needs no look-up and is cached like a found account.
    case TSidKind::Everyone: name = kEveryoneName; break;
  }
  if (rc == ERROR_NONE_MAPPED) {
    // An id without an account is named by its string form, and not cached: the account
    // may be created later.
    name = ConvertSidToStringSid(sid);
    return true;
  }
  if (rc != 0) {
    name.clear();
    SetError(error, rc);
    return false;
  }
  // A fresh look-up always leaves domain empty, so local accounts are cached with no domain.
  SidStorage().Add(TSidHolder{sid, name, domain});
  return true;
}

std::optional<TSid> AllocSID(std::string_view machine, std::string_view account, std::string& domain,
                             int* error) {
  domain.clear();
  if (!IsLocalMachine(machine)) {
    SetError(error, ENOTSUP);
    return std::nullopt;
  }
  // The last backslash splits a qualified name: "HOST\\alice" on machine HOST leaves "alice",
  // while "\\alice" (an empty prefix) or "OTHER\\alice" is refused with ENOTSUP.
  if (auto slash = account.rfind('\\'); slash != std::string_view::npos) {
    if (!IsLocalMachine(account.substr(0, slash)) || slash == 0) {
      SetError(error, ENOTSUP);  // an account of a domain or of another machine
      return std::nullopt;
    }
    account.remove_prefix(slash + 1);
  }
  // A zero byte would cut the name short at c_str, so such a name matches nothing.
  if (account.empty() || account.find('\0') != std::string_view::npos) {
    SetError(error, ERROR_NONE_MAPPED);
    return std::nullopt;
  }
  if (EqualIgnoringCase(account, kEveryoneName)) return TSid::Everyone();

  const std::string name(account);
  std::uint32_t id = 0;
  // A user wins over a group of the same name; the group database is asked only when no user
  // matched.
  int rc = UserIdOf(name, id);
  if (rc == 0) return TSid::User(id);
  if (rc == ERROR_NONE_MAPPED) {
    rc = GroupIdOf(name, id);
    if (rc == 0) return TSid::Group(id);
  }
  // Reached with ERROR_NONE_MAPPED only when neither database knows the name, so a text like
  // "S-1-22-2-5" still yields Group(5).
  if (rc == ERROR_NONE_MAPPED) {
    if (auto sid = ConvertStringSidToSid(account)) return sid;
  }
  // The code is either ERROR_NONE_MAPPED or the errno of a failed look-up.
  SetError(error, rc);
  return std::nullopt;
}

// The look-up gives "Everyone"; the lower-case fallback is used only when the look-up fails, for
// example for another machine.
std::string GetEveryOneName(std::string_view machine) {
  std::string name;
  std::string domain;
  if (GetAccountNameBySid(machine, TSid::Everyone(), name, domain)) return name;
  return "everyone";
}

std::string GetNT_AuthorityName(std::string_view) {
  // No account lives under that domain here; the look-up's fallback answer.
  return "NT AUTHORITY";
}

// "NT AUTHORITY" becomes empty; any other domain is returned as given.
std::string ValidateDomainName(std::string_view machine, const std::string& domain) {
  return domain == GetNT_AuthorityName(machine) ? std::string() : domain;
}

std::string GetFullName(const std::string& domain, const std::string& name) {
  return domain.empty() ? name : domain + "\\" + name;
}

// ERROR_NONE_MAPPED gives "1332: No account of that name or identifier exists.", and an errno
// value gives its system message after the code.
std::string GetLastErrorString(int code) {
  std::string message;
  if (code == ERROR_NONE_MAPPED) {
    message = "No account of that name or identifier exists.";
  } else {
    char buffer[256] = {};
    // GNU strerror_r returns the text, which may or may not be in the buffer.
    message = strerror_r(code, buffer, sizeof buffer);
  }
  return std::to_string(code) + ": " + message;
}

// A zero code returns without raising. ENOENT with the context "opening \"x\"" raises with
// "<code>: <message>: opening \"x\"".
void CreateException(int code, std::string_view context) {
  if (code == 0) return;
  std::string text = GetLastErrorString(code);
  if (!context.empty()) text.append(": ").append(context);
  throw ENTException(text, code);
}

void RaiseException(const std::string& text, int code) { throw ENTException(text, code); }

bool IsPrivilegeEnabled(std::string_view) { return false; }

bool EnablePrivilege(std::string_view, bool) { return false; }

std::string TNTPersistent::GetDomainName() { return FDomainName; }

// Only a real change marks the server list as not valid.
void TNTPersistent::SetDomainName(const std::string& name) {
  if (name == FDomainName) return;
  FDomainName = name;
  FServersNotValid = true;
}

// The old connection is dropped before the name changes. ConnectIPC's answer is ignored here, so a
// refused connection does not stop the change.
void TNTPersistent::SetMachineName(const std::string& name) {
  if (name == FMachineName) return;
  DisconnectIPC();
  FMachineName = name;
  ConnectIPC();
}

std::string TNTPersistent::GetMachineName() { return FMachineName; }

// Compares after trimming spaces and with exact case. This machine or an empty name wants no
// connection; another machine wants one only when a user name or a password is set.
bool TNTPersistent::IsConnectIPC() const {
  auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  std::string_view machine = trim(FMachineName);
  if (machine.empty() || machine == trim(LocalComputerName())) return false;
  return !FLogonAs.UserName().empty() || !FLogonAs.Password().empty();
}

// No connection is ever opened: ENOTSUP refuses a wanted one, and -1 says none was needed.
int TNTPersistent::ConnectIPC() { return IsConnectIPC() ? ENOTSUP : -1; }

// Static, so no object's machine is involved; only the given server is checked.
std::string TNTPersistent::GetDomainNameForServer(std::string_view server) {
  if (!IsLocalMachine(server)) {
    RaiseException("Domain look-ups on another machine are not available on this system", ENOTSUP);
  }
  return {};
}

}  // namespace ostrel64
