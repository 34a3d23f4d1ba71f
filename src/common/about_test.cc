#include "common/about.h"

#include <gtest/gtest.h>

namespace kit {
namespace {

constexpr std::string_view kUsage[] = {"FAKE - usage"};
constexpr std::string_view kHelp[] = {
    "fake - a program.\n"
    "An output named as a folder (out/) is written inside it. Switches (/t/2).\n"
    "In the viewer: Page Up/Down move. Without a display (exit status 1).\n"
    "\n"
    "Examples:\n"
    "  sprdump /m guard.wax art/g.png game.pal\n"
    "  texpack -t mods/walls/wall.bmp /0=255\n"
    "\n",
    kHelpExitStatus,
    kHelpDocs,
};
constexpr ProgramTexts kTexts{"fake", kUsage, kHelp};

std::string help(HostKind host) {
  StringConsole console;
  write_help(console, kTexts, host);
  return console.text();
}

TEST(About, HelpOnPosixIsAsWritten) {
  std::string whole;
  for (std::string_view piece : kHelp) whole += piece;
  EXPECT_EQ(help(HostKind::posix), whole);
}

// Windows users read cmd's words and Windows paths, and no man pages.
TEST(About, HelpOnWindowsSpeaksWindows) {
  const std::string text = help(HostKind::windows);
  EXPECT_EQ(text.find("Exit status"), std::string::npos) << text;
  EXPECT_EQ(text.find("exit status"), std::string::npos) << text;
  EXPECT_EQ(text.find("man page"), std::string::npos) << text;
  for (const char* part : {"Errorlevel: 0", "%ERRORLEVEL%", "(errorlevel 1)", "README.txt", "BMPORV.TXT",
                           "  sprdump /m guard.wax art\\g.png game.pal\n",
                           "  texpack -t mods\\walls\\wall.bmp /0=255\n", "(out\\)", "(/t/2)", "Up/Down"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
}

}  // namespace
}  // namespace kit
