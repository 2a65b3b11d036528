// The program over the fortune cookie files of Debian's `fortunes` data package, as a user who
// may not write their folder: whole cookies with their authors, none twice. The files the
// package lists are copied into a folder of the test's own, so whatever other fortune data the
// machine carries (more languages, links of other packages) leaves the test as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "phrases/cookie_markup.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"
#include "platform_testing/unprivileged.h"

namespace mottario::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCookieFolder = "/usr/share/games/fortunes";
constexpr const char* kPackageFiles = "/var/lib/dpkg/info/fortunes.list";
constexpr int kRuns = 500;

// Blanks (tabs too) collapsed to one space, none at the ends.
std::string Collapsed(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!out.empty() && out.back() != ' ')
        out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

bool PlainAscii(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || (byte < 0x20 && c != '\t'))
      return false;
  }
  return true;
}

// One cookie as a test can recognise it: its first line with text, and the name on its last
// line where that is an author line ("\t\t-- Name"); the file it lies in.
struct Cookie {
  std::string firstLine;
  std::optional<std::string> author;
  std::string file;
};

std::optional<std::string> AuthorOf(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
    ++at;
  if (at == 0 || line.substr(at, 2) != "--" || line.substr(at, 3) == "---")
    return std::nullopt;
  const std::string name = Collapsed(line.substr(at + 2));
  // "-- - Name" is read as text.
  if (name.empty() || name.front() == '-')
    return std::nullopt;
  return name;
}

std::vector<Cookie> ReadCookies(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<Cookie> cookies;
  std::vector<std::string> lines;
  const auto finish = [&] {
    Cookie cookie;
    for (const std::string& line : lines) {
      // The line as shown: its colour sequences and overstrikes read into plain text.
      const std::string shown = Collapsed(phrases::ReadCookieMarkup(line).text);
      if (!shown.empty()) {
        cookie.firstLine = shown;
        break;
      }
    }
    std::size_t last = lines.size();
    while (last > 0 && Collapsed(lines[last - 1]).empty())
      --last;
    if (last > 1)
      cookie.author = AuthorOf(lines[last - 1]);
    if (!cookie.firstLine.empty())
      cookies.push_back(cookie);
    lines.clear();
  };
  std::string line;
  while (std::getline(in, line)) {
    if (Collapsed(line) == "%")
      finish();
    else
      lines.push_back(line);
  }
  finish();
  return cookies;
}

// The cookie files that the `fortunes` package puts directly in the cookie folder, copied into
// `into`: regular files only, without their indexes. How many were copied.
std::size_t CopyPackageCookies(const fs::path& into) {
  std::ifstream list(kPackageFiles);
  std::size_t copied = 0;
  std::string path;
  while (std::getline(list, path)) {
    const fs::path file(path);
    std::error_code error;
    if (file.parent_path() != kCookieFolder || file.extension() == ".dat" ||
        file.extension() == ".u8" || !fs::is_regular_file(fs::symlink_status(file, error)))
      continue;
    fs::copy_file(file, into / file.filename());
    ++copied;
  }
  return copied;
}

// The cookie files of the folder as the program takes them: no index, link or hidden file.
std::vector<Cookie> FolderCookies(const fs::path& folder) {
  std::vector<Cookie> all;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || entry.is_symlink() || name.starts_with('.') ||
        name.ends_with(".dat") || name.ends_with(".u8"))
      continue;
    for (Cookie& cookie : ReadCookies(entry.path())) {
      cookie.file = entry.path().string();
      all.push_back(std::move(cookie));
    }
  }
  return all;
}

TEST(DebianCookies, WholeCookiesWithTheirAuthorsNoneTwice) {
  if (!fs::is_regular_file(kPackageFiles)) {
    GTEST_SKIP() << "the `fortunes` data package is not installed "
                    "(scripts/install-deps.sh installs it)";
  }
  const std::optional<Account> account = UnprivilegedAccount();
  ASSERT_TRUE(account) << "no unprivileged account to run the program as";
  TempDir dir;
  const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                    fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(dir.Path(), open);
  fs::create_directories(dir.Path() / "state");
  ASSERT_TRUE(GiveToAccount(dir.Path() / "state", *account));
  const std::string binary = dir.File("mottario");
  fs::copy_file(MottarioBinary(), binary);
  fs::permissions(binary, open);
  // The copy is the root's (or the test account's own, when the suite runs unprivileged) and
  // open to read alone: the program's account may not write beside the cookies.
  const fs::path folder = dir.Path() / "fortunes";
  fs::create_directories(folder);
  ASSERT_GT(CopyPackageCookies(folder), 10u);
  for (const auto& entry : fs::directory_iterator(folder))
    fs::permissions(entry.path(),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  std::set<std::string> besideBefore;
  for (const auto& entry : fs::directory_iterator(folder))
    besideBefore.insert(entry.path().filename().string());

  const std::vector<Cookie> cookies = FolderCookies(folder);
  ASSERT_GT(cookies.size(), static_cast<std::size_t>(kRuns));

  std::vector<std::string> command = AsAccountCommand(*account);
  command.push_back(binary);
  // With the file each cookie came from: the data holds some cookies in two files (and a
  // few twice in one), each a saying of its own that may be shown once.
  command.push_back("-c");
  command.push_back(folder.string());
  std::map<std::string, int> shownTimes;
  int recognised = 0;
  int withAuthor = 0;
  for (int run = 0; run < kRuns; ++run) {
    const RunResult result = RunInFolder({.folder = dir.Path().string(),
                                          .args = {command.begin() + 1, command.end()},
                                          .program = command.front(),
                                          .home = dir.File("state"),
                                          .stateHome = dir.File("state")});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    ASSERT_EQ(result.err, "");
    ASSERT_FALSE(result.out.empty());
    // "(file)" and "%" before the cookie. The first row of text names the cookie; the author,
    // where it has one, follows its text in parentheses (its own kept as they are).
    std::istringstream rows(result.out);
    std::string fileRow;
    std::string percentRow;
    ASSERT_TRUE(std::getline(rows, fileRow) && std::getline(rows, percentRow)) << result.out;
    ASSERT_TRUE(fileRow.starts_with("(" + folder.string() + "/") && fileRow.ends_with(")") &&
                percentRow == "%")
        << result.out;
    const std::string file = fileRow.substr(1, fileRow.size() - 2);
    std::string row;
    std::string firstRow;
    std::string all;
    while (std::getline(rows, row)) {
      if (firstRow.empty())
        firstRow = Collapsed(row);
      all += row + " ";
    }
    all = Collapsed(all);
    // A saying of a file once, or as many times as the file holds cookies that begin so.
    const int times = ++shownTimes[result.out];
    int held = 0;
    const bool recognisable = PlainAscii(firstRow) && firstRow.size() >= 8;
    // Several cookies may begin alike: the output is one of them, with its author.
    bool begins = false;
    bool authorShown = false;
    bool authorLess = false;
    for (const Cookie& cookie : cookies) {
      if (!recognisable || cookie.file != file)
        continue;
      // A first line longer than a row is wrapped; one that is the whole cookie has its
      // author after it.
      if (!cookie.firstLine.starts_with(firstRow) && firstRow != cookie.firstLine &&
          !firstRow.starts_with(cookie.firstLine + " ("))
        continue;
      ++held;
      begins = true;
      if (!cookie.author || !PlainAscii(*cookie.author)) {
        authorLess = true;
        continue;
      }
      const std::string name = cookie.author->substr(0, cookie.author->find(' '));
      authorShown = authorShown || all.find("(" + name) != std::string::npos;
    }
    EXPECT_LE(times, std::max(held, 1)) << "shown twice, at run " << run << ":\n" << result.out;
    if (!recognisable)
      continue;
    EXPECT_TRUE(begins) << "no cookie begins so:\n" << result.out;
    EXPECT_TRUE(!begins || authorLess || authorShown) << "without its author:\n" << result.out;
    recognised += begins ? 1 : 0;
    withAuthor += authorShown ? 1 : 0;
  }
  // Most cookies are plain text (the others hold drawings or other scripts).
  EXPECT_GT(recognised, kRuns * 8 / 10);
  EXPECT_GT(withAuthor, kRuns / 10);
  // Nothing was written beside the cookies; the marks are in the account's state folder.
  std::set<std::string> besideAfter;
  for (const auto& entry : fs::directory_iterator(folder))
    besideAfter.insert(entry.path().filename().string());
  EXPECT_EQ(besideAfter, besideBefore);
  std::size_t usageFiles = 0;
  for (const auto& entry : fs::directory_iterator(dir.Path() / "state" / "mottario"))
    usageFiles += entry.path().extension() == ".uso" ? 1u : 0u;
  EXPECT_GT(usageFiles, 10u);
}

}  // namespace
}  // namespace mottario::testing
