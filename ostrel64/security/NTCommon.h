// Accounts and identifiers of the file-security library: an identifier (TSid) names a user,
// a group or the well-known everyone group; account names and identifiers are looked up in
// both directions, identifiers have a string form, and failures raise ENTException.
//
//   std::string domain;
//   if (auto sid = AllocSID("", "operator", domain)) use(sid->Kind() == TSidKind::User);
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel64 {

// Raised by every failing operation of the library. Texts of system failures read
// "<code>: <system message>", followed by ": <what was being done>" when that is known.
class ENTException : public std::runtime_error {
 public:
  ENTException(const std::string& text, int code) : std::runtime_error(text), FErrorCode(code) {}
  int ErrorCode() const { return FErrorCode; }

 private:
  int FErrorCode;
};

// Our own code for "no account of that name or identifier"; other codes are errno values.
inline constexpr int ERROR_NONE_MAPPED = 1332;

// Account kinds, as a look-up reports them.
inline constexpr int ACCOUNT_LOCAL_GROUP = 1;
inline constexpr int ACCOUNT_GLOBAL_GROUP = 2;
inline constexpr int ACCOUNT_USER = 4;
inline constexpr int ACCOUNT_WELL_KNOWN = 8;
inline constexpr int ACCOUNT_ALL = 15;

enum class TSidKind : std::uint8_t { User, Group, Everyone };

// A security identifier: a user id or a group id, kept apart, or the everyone group.
class TSid {
 public:
  static TSid User(std::uint32_t uid) { return TSid(TSidKind::User, uid); }
  static TSid Group(std::uint32_t gid) { return TSid(TSidKind::Group, gid); }
  static TSid Everyone() { return TSid(TSidKind::Everyone, 0); }

  TSidKind Kind() const { return kind_; }
  std::uint32_t Id() const { return id_; }  // 0 for the everyone group
  int AccountKind() const;                  // ACCOUNT_USER, ACCOUNT_LOCAL_GROUP or ACCOUNT_WELL_KNOWN

  friend bool operator==(const TSid&, const TSid&) = default;

 private:
  TSid(TSidKind kind, std::uint32_t id) : kind_(kind), id_(id) {}
  TSidKind kind_;
  std::uint32_t id_;
};

// Order of the identifier cache: kind first, then id. Negative, zero or positive.
int CompareSids(const TSid& a, const TSid& b);

// String forms: "S-1-22-1-<uid>" for a user, "S-1-22-2-<gid>" for a group, "S-1-1-0" for
// the everyone group. A text of any other shape, or with a bad number, is no identifier.
std::string ConvertSidToStringSid(const TSid& sid);
std::optional<TSid> ConvertStringSidToSid(std::string_view text);

// The process-wide cache of identifier -> (account name, domain). Thread-safe; entries are
// only added by look-ups; Clear is for tests.
struct TSidHolder {
  TSid FSID;
  std::string FUserName;
  std::string FDomain;
};

class TSidStore {
 public:
  std::optional<TSidHolder> Find(const TSid& sid) const;
  void Add(TSidHolder holder);
  std::size_t Count() const;
  void Clear();

 private:
  mutable std::mutex lock_;
  std::vector<TSidHolder> entries_;  // sorted by CompareSids
};

TSidStore& SidStorage();

// The name of this machine, and whether a machine name (with or without leading
// backslashes; empty = this machine) names it, ignoring case.
std::string LocalComputerName();
bool IsLocalMachine(std::string_view machine);

// Account name of an identifier on the machine (empty = this one): true with the name and
// domain (empty for local accounts); an id without an account gives its string form. False,
// with the error code in *error, when the machine is another one or the look-up failed.
bool GetAccountNameBySid(std::string_view machine, const TSid& sid, std::string& name,
                         std::string& domain, int* error = nullptr);

// The identifier of an account: the everyone group (its name matched ignoring case), then a
// user, then a group of that name; "MACHINE\name" with this machine's name is the plain
// name; then a string identifier. Empty, with the error code in *error, when none matches.
std::optional<TSid> AllocSID(std::string_view machine, std::string_view account,
                             std::string& domain, int* error = nullptr);

std::string GetEveryOneName(std::string_view machine);      // "Everyone"
std::string GetNT_AuthorityName(std::string_view machine);  // "NT AUTHORITY"
std::string ValidateDomainName(std::string_view machine, const std::string& domain);
std::string GetFullName(const std::string& domain, const std::string& name);

// "<code>: <message>" for an errno value or one of our own codes.
std::string GetLastErrorString(int code);

// Raise ENTException: with GetLastErrorString(code) and the context, when code is not 0.
void CreateException(int code, std::string_view context = {});
[[noreturn]] void RaiseException(const std::string& text, int code);

// Privileges do not exist here: no privilege is ever enabled, and none can be.
bool IsPrivilegeEnabled(std::string_view privilege);
bool EnablePrivilege(std::string_view privilege, bool enable);

// Credentials for a connection to another machine.
class TLogonAs {
 public:
  const std::string& UserName() const { return FUserName; }
  void SetUserName(std::string name) { FUserName = std::move(name); }
  const std::string& Password() const { return FPassword; }
  void SetPassword(std::string password) { FPassword = std::move(password); }

 private:
  std::string FUserName;
  std::string FPassword;
};

// Base of the security objects: names the machine whose accounts are used (empty = this
// one). Look-ups on another machine and domain look-ups are not available; asking for them
// raises ENTException.
class TNTPersistent {
 public:
  TNTPersistent() = default;
  virtual ~TNTPersistent() = default;
  TNTPersistent(const TNTPersistent&) = delete;
  TNTPersistent& operator=(const TNTPersistent&) = delete;

  virtual std::string GetDomainName();
  virtual void SetDomainName(const std::string& name);
  virtual void SetMachineName(const std::string& name);
  virtual std::string GetMachineName();
  virtual bool ProperState() const { return true; }

  std::string LocalComputer() const { return LocalComputerName(); }
  TLogonAs& LogonAs() { return FLogonAs; }
  bool ServersNotValid() const { return FServersNotValid; }

  // A connection is wanted for another machine named with credentials. ConnectIPC answers
  // -1 when none is wanted, else the code of the refusal (connections are not available).
  bool IsConnectIPC() const;
  int ConnectIPC();
  void DisconnectIPC() {}

  // Domain of a server: empty for this machine; raises for another one.
  static std::string GetDomainNameForServer(std::string_view server);

 private:
  bool FServersNotValid = true;
  std::string FMachineName;
  std::string FDomainName;
  TLogonAs FLogonAs;
};

}  // namespace ostrel64
