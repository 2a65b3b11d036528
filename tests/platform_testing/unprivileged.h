// Parts of tests that run under an unprivileged account, where file permissions bind as they
// do for the program's users: tests may run as root (CI does), and root passes every
// permission check. The part runs in a forked child that takes on the account first.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mottario::testing {

struct Account {
  uid_t uid = 0;
  gid_t gid = 0;
};

// The account made for the tests where the machine has no `nobody` account.
inline constexpr const char* kTestAccountName = "mottario-test";

// Exit status of a child that could not take on the account.
inline constexpr int kAccountNotTaken = 125;

// The account a part of a test runs under: the user running the tests when that is not root;
// for root the `nobody` account, or when there is none the account kTestAccountName, created
// with useradd if missing. None when root can find or create neither.
inline std::optional<Account> UnprivilegedAccount() {
  if (geteuid() != 0)
    return Account{geteuid(), getegid()};
  const auto find = [](const char* name) -> std::optional<Account> {
    const passwd* entry = getpwnam(name);
    if (entry == nullptr || entry->pw_uid == 0)
      return std::nullopt;
    return Account{entry->pw_uid, entry->pw_gid};
  };
  if (const auto nobody = find("nobody"))
    return nobody;
  if (const auto made = find(kTestAccountName))
    return made;
  const std::string command = std::string("useradd --system --no-create-home --user-group ") +
                              "--shell /usr/sbin/nologin " + kTestAccountName + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0)
    return std::nullopt;
  return find(kTestAccountName);
}

// Whether the account may search (enter) the directory, by its owner, group or other bits.
inline bool SearchableBy(const std::filesystem::path& directory, const Account& account) {
  struct stat st {};
  if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  if (account.uid == 0)
    return true;
  if (st.st_uid == account.uid)
    return (st.st_mode & S_IXUSR) != 0;
  if (st.st_gid == account.gid)
    return (st.st_mode & S_IXGRP) != 0;
  return (st.st_mode & S_IXOTH) != 0;
}

// Gives a folder the test made, and everything in it, to the account (root may; for any other
// user they are its own already), and checks that the account can reach it: every folder
// above it must let the account search it.
inline ::testing::AssertionResult GiveToAccount(const std::filesystem::path& folder,
                                                const Account& account) {
  std::error_code ec;
  const auto give = [&](const std::filesystem::path& path) {
    return lchown(path.c_str(), account.uid, account.gid) == 0;
  };
  if (!give(folder))
    return ::testing::AssertionFailure() << "cannot give " << folder << " to uid " << account.uid;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!give(it->path()))
      return ::testing::AssertionFailure()
             << "cannot give " << it->path() << " to uid " << account.uid;
  }
  if (ec)
    return ::testing::AssertionFailure() << "cannot list " << folder << ": " << ec.message();
  for (std::filesystem::path above = folder.parent_path(); !above.empty();
       above = above.parent_path()) {
    if (!SearchableBy(above, account))
      return ::testing::AssertionFailure()
             << above << " cannot be searched by uid " << account.uid
             << ": put the temporary folder (TMPDIR) where that account can reach it";
    if (above == above.root_path())
      break;
  }
  return ::testing::AssertionSuccess();
}

// The words that start a program under the account, to be followed by the program and its
// arguments: setpriv with the account's ids and no supplementary groups, as root may; none
// where the account is the user running the tests already.
inline std::vector<std::string> AsAccountCommand(const Account& account) {
  if (geteuid() == account.uid)
    return {};
  return {"/usr/bin/setpriv", "--reuid=" + std::to_string(account.uid),
          "--regid=" + std::to_string(account.gid), "--clear-groups", "--"};
}

// Runs part in a child process under the account: as root the supplementary groups are
// dropped, then the group and the user are set, for real and effective ids alike. The result
// is the exit status the part returns (keep it below kAccountNotTaken), kAccountNotTaken when
// the child could not take on the account, -1 when it could not start or a signal ended it.
// The part runs in the child: it reports through what it returns, never through assertions.
inline int RunAs(const Account& account, const std::function<int()>& part) {
  const pid_t pid = fork();
  if (pid < 0)
    return -1;
  if (pid == 0) {
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0))
      _exit(kAccountNotTaken);
    if (getuid() != account.uid || geteuid() != account.uid || getegid() != account.gid)
      _exit(kAccountNotTaken);
    _exit(part());
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace mottario::testing
