// The README is what a newcomer follows to the letter: its commands must keep up with the build.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/test_files.h"

namespace {

std::string readSourceFile(const char* name) {
    std::ifstream in(std::string(requireEnv("LIGHTCYCLE_SOURCE_DIR")) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> wordsOf(std::string text) {
    text = std::regex_replace(text, std::regex("\\\\\n"), " ");
    std::set<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        words.insert(word);
    }
    return words;
}

// The one line a fresh machine starts with installs every package make would install, and
// nothing make does not know of but git, which fetches the sources.
TEST(Readme, FirstInstallLineHoldsEveryPackageTheMakefileInstalls) {
    std::smatch packages;
    const std::string makefile = readSourceFile("Makefile");
    ASSERT_TRUE(
        std::regex_search(makefile, packages, std::regex("PACKAGES := ((?:.|\\n)*?)\\n\\n")));
    std::set<std::string> wanted = wordsOf(packages[1]);
    wanted.insert("git");

    std::smatch line;
    const std::string readme = readSourceFile("README.md");
    ASSERT_TRUE(std::regex_search(readme, line,
                                  std::regex("apt-get install -y --no-install-recommends "
                                             "((?:[^'\\\\]|\\\\\\n)*)'")));
    EXPECT_EQ(wordsOf(line[1]), wanted);
}

// A fresh Debian may have no sudo (root's su -c is what it has): the commands that install and
// uninstall the game, from the sources or as a package, never call it.
TEST(Readme, InstallAndUninstallDoWithoutSudo) {
    const std::string readme = readSourceFile("README.md");
    const size_t start = readme.find("\n## Install\n");
    ASSERT_NE(start, std::string::npos);
    const std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
    const std::regex block("```sh\n([^`]*)```");
    int blocks = 0;
    for (std::sregex_iterator it(section.begin(), section.end(), block), end; it != end; ++it) {
        ++blocks;
        EXPECT_FALSE(std::regex_search((*it)[1].str(), std::regex("(^|[^a-z])sudo "))) << (*it)[1];
    }
    EXPECT_GE(blocks, 3) << "the install, the uninstall and the package's lines";
}

} // namespace
