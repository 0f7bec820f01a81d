/*
 * Tests the account helpers: parsing and printing identifier strings, and turning account names
 * into identifiers and back. It also covers the cache of found names, the joining of names and
 * domains, and the exception text. The remote-machine members, which answer as not available, are
 * tested last. Local accounts come from root, nogroup and the Everyone group, and names carrying
 * other-machine-zq are taken as another machine.
 */
#include "ostrel64/security/NTCommon.h"

#include <pwd.h>

#include <cerrno>

#include <gtest/gtest.h>

namespace ostrel64 {
namespace {

// Prints an optional identifier, or "none", so that a mismatch shows as readable text in one
// EXPECT_EQ.
std::string Describe(const std::optional<TSid>& sid) {
  if (!sid) return "none";
  return ConvertSidToStringSid(*sid);
}

TEST(StringSid, ParsesOnlyWellFormedIdentifiers) {
  struct Row {
    const char* text;
    std::optional<TSid> expected;
  };
  const Row rows[] = {
      {"S-1-22-1-0", TSid::User(0)},
      {"S-1-22-1-1000", TSid::User(1000)},
      {"s-1-22-2-65534", TSid::Group(65534)},
      {"S-1-1-0", TSid::Everyone()},
      {"S-1-22-1-4294967294", TSid::User(4294967294u)},
      // Failures are failures, never an empty identifier.
      {"", std::nullopt},
      {"S-1-22-1-", std::nullopt},
      {"S-1-22-1-12a", std::nullopt},
      {"S-1-22-1--1", std::nullopt},
      {"S-1-22-1-+5", std::nullopt},
      {"S-1-22-1- 5", std::nullopt},
      {"S-1-22-1-4294967295", std::nullopt},  // "no change" to the system, names nobody
      {"S-1-22-1-4294967296", std::nullopt},
      {"S-1-22-3-5", std::nullopt},
      {"S-1-5-18", std::nullopt},
      {"root", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::optional<TSid> sid = ConvertStringSidToSid(row.text);
    // The user form S-1-22-1, the group form S-1-22-2 and S-1-1-0 parse, with the prefix in either
    // case. Anything but plain decimal digits, values past 4294967294, other subauthorities and
    // other authorities give no identifier.
    EXPECT_EQ(Describe(sid), Describe(row.expected));
    if (sid) {
      // Every parsed identifier prints back to a string that parses to the same identifier.
      EXPECT_EQ(ConvertStringSidToSid(ConvertSidToStringSid(*sid)), sid);
    }
  }
}

TEST(AllocSID, FindsUsersThenGroupsThenStringForms) {
  const std::string host = LocalComputerName();
  ASSERT_FALSE(host.empty());
  struct Row {
    std::string machine;
    std::string account;
    std::optional<TSid> expected;
    int error;
  };
  const Row rows[] = {
      {"", "root", TSid::User(0), 0},  // also a group: the user wins
      {"", "nogroup", TSid::Group(65534), 0},
      {"", "Everyone", TSid::Everyone(), 0},
      {"", "eVeRyOnE", TSid::Everyone(), 0},
      {"", host + "\\root", TSid::User(0), 0},
      {"", "S-1-22-1-4242", TSid::User(4242), 0},
      {host, "root", TSid::User(0), 0},
      {"\\\\" + host, "root", TSid::User(0), 0},
      {"", "no-such-account-zq", std::nullopt, ERROR_NONE_MAPPED},
      {"", "", std::nullopt, ERROR_NONE_MAPPED},
      {"", "other-machine-zq\\root", std::nullopt, ENOTSUP},
      {"other-machine-zq", "root", std::nullopt, ENOTSUP},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.machine + " / " + row.account);
    // domain starts non-empty to show that each call clears it, whether or not the account is
    // found.
    std::string domain = "stale";
    int error = 0;
    // A machine prefix or a leading backslash pair naming this host resolves locally, and a string
    // identifier is accepted as an account name. Any other machine gives ENOTSUP, and an unknown
    // or empty name gives ERROR_NONE_MAPPED.
    std::optional<TSid> sid = AllocSID(row.machine, row.account, domain, &error);
    EXPECT_EQ(Describe(sid), Describe(row.expected));
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(domain, "");
  }
}

TEST(GetAccountNameBySid, NamesAccountsAndFallsBackToTheStringForm) {
  // Counts up from 3999999 until getpwuid finds no user, giving a user id with no account.
  std::uint32_t unmapped = 3999999;
  while (getpwuid(unmapped) != nullptr) ++unmapped;
  struct Row {
    std::string machine;
    TSid sid;
    bool found;
    std::string name;
    int error;
  };
  const Row rows[] = {
      {"", TSid::User(0), true, "root", 0},
      {"", TSid::Group(65534), true, "nogroup", 0},
      {"", TSid::Everyone(), true, "Everyone", 0},
      {"", TSid::User(unmapped), true, "S-1-22-1-" + std::to_string(unmapped), 0},
      {"other-machine-zq", TSid::User(0), false, "", ENOTSUP},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string name;
    std::string domain = "stale";
    int error = 0;
    // An id without an account still counts as found and is named by its string form; only another
    // machine fails.
    EXPECT_EQ(GetAccountNameBySid(row.machine, row.sid, name, domain, &error), row.found);
    EXPECT_EQ(name, row.name);
    EXPECT_EQ(domain, "");
    EXPECT_EQ(error, row.error);
  }
  EXPECT_EQ(GetEveryOneName(""), "Everyone");
}

TEST(SidStorage, CachesFoundAccountsOnly) {
  // The cache is cleared first and last, so the count does not depend on lookups made by other
  // tests.
  SidStorage().Clear();
  std::string name;
  std::string domain;
  ASSERT_TRUE(GetAccountNameBySid("", TSid::User(0), name, domain));
  ASSERT_TRUE(GetAccountNameBySid("", TSid::User(0), name, domain));
  EXPECT_EQ(SidStorage().Count(), 1u);
  ASSERT_TRUE(SidStorage().Find(TSid::User(0)));
  EXPECT_EQ(SidStorage().Find(TSid::User(0))->FUserName, "root");
  EXPECT_FALSE(SidStorage().Find(TSid::Group(0)));  // same id, other kind

  std::uint32_t unmapped = 3999999;
  while (getpwuid(unmapped) != nullptr) ++unmapped;
  ASSERT_TRUE(GetAccountNameBySid("", TSid::User(unmapped), name, domain));
  EXPECT_EQ(SidStorage().Count(), 1u);  // may be created later: not remembered
  SidStorage().Clear();
}

TEST(AccountNames, FullAndDomainNames) {
  // Domain and account are joined with a backslash only when the domain is not empty; "NT
  // AUTHORITY" is dropped only in that exact case.
  EXPECT_EQ(GetFullName("", "operator"), "operator");
  EXPECT_EQ(GetFullName("LAB", "operator"), "LAB\\operator");
  EXPECT_EQ(ValidateDomainName("", "NT AUTHORITY"), "");
  EXPECT_EQ(ValidateDomainName("", "nt authority"), "nt authority");
  EXPECT_EQ(ValidateDomainName("", "LAB"), "LAB");
  EXPECT_TRUE(IsLocalMachine(""));
  // The local machine may be given as empty or as its own name behind the leading backslash pair.
  EXPECT_TRUE(IsLocalMachine("\\\\" + LocalComputerName()));
  EXPECT_FALSE(IsLocalMachine("other-machine-zq"));
}

TEST(ENTException, TextIsCodeColonMessageAndContext) {
  try {
    CreateException(EPERM, "writing the access list of \"a.crk\"");
    FAIL() << "no exception";
  } catch (const ENTException& e) {
    EXPECT_STREQ(e.what(), "1: Operation not permitted: writing the access list of \"a.crk\"");
    EXPECT_EQ(e.ErrorCode(), EPERM);
  }
  // A zero code means nothing failed, so nothing is thrown.
  EXPECT_NO_THROW(CreateException(0, "nothing failed"));
  EXPECT_EQ(GetLastErrorString(ERROR_NONE_MAPPED), "1332: No account of that name or identifier exists.");
}

TEST(TNTPersistent, ConnectsToNoMachine) {
  struct Row {
    std::string machine;
    std::string user;
    bool connect;
  };
  const Row rows[] = {
      {"", "admin", false},
      {LocalComputerName(), "admin", false},
      {"other-machine-zq", "", false},
      {"other-machine-zq", "admin", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.machine + " / " + row.user);
    TNTPersistent p;
    p.LogonAs().SetUserName(row.user);
    p.SetMachineName(row.machine);
    // Only a remote machine with a user name would connect, and then connecting gives ENOTSUP; in
    // every other row ConnectIPC gives -1.
    EXPECT_EQ(p.IsConnectIPC(), row.connect);
    EXPECT_EQ(p.ConnectIPC(), row.connect ? ENOTSUP : -1);
  }
  EXPECT_EQ(TNTPersistent::GetDomainNameForServer(""), "");
  // Domain lookups for a remote server throw, and privileges can be neither enabled nor found
  // enabled.
  EXPECT_THROW(TNTPersistent::GetDomainNameForServer("\\\\other-machine-zq"), ENTException);
  EXPECT_FALSE(EnablePrivilege("SeTakeOwnershipPrivilege", true));
  EXPECT_FALSE(IsPrivilegeEnabled("SeTakeOwnershipPrivilege"));
}

}  // namespace
}  // namespace ostrel64
