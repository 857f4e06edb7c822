// Process start, links, locale mapping, autostart entries and termination requests.
#include <signal.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder named from the process id and the test name, so parallel runs and
// tests of one run never share files; it is wiped before use and again at teardown.
class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("platform_sys_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Polls up to 1000 times at 10 ms, about ten seconds, for a file another process writes; only
  // text ending in the \x01 mark counts as finished, so a half-written file is read again later,
  // and a timeout yields "<not written>" so the failing comparison prints something readable.
  static std::string ReadWhenWritten(const fs::path& path) {
    for (int i = 0; i < 1000; ++i) {
      if (fs::exists(path)) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        // Strips exactly the one trailing mark byte and returns the rest unchanged, NUL bytes
        // included.
        if (!s.empty() && s.back() == '\x01') return s.substr(0, s.size() - 1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "<not written>";
  }
  fs::path dir_;
};

// The child reports its working folder and every argument, so this checks both the folder switch
// and that no argument is split, joined, expanded or dropped on the way to the program.
TEST_F(SandboxTest, ArgumentsReachTheChildUnchangedInItsWorkingFolder) {
  fs::path work = dir_ / "work folder";
  fs::create_directories(work);
  fs::path out = dir_ / "argv.txt";
  // The child writes its working folder and arguments separated by NUL, then a completion mark.
  const std::vector<std::string> tricky = {"two words",   "\"quoted\"", "it's",       "$HOME",
                                           "back\\slash", "",           "; rm -rf /", "日本語"};
  // With -c, sys.argv[1] is the output path, so sys.argv[2:] are exactly the tricky arguments
  // appended below, in order.
  std::vector<std::string> argv = {"python3", "-c",
                                   "import os, sys\n"
                                   "data = '\\0'.join([os.getcwd()] + sys.argv[2:]) + '\\x01'\n"
                                   "open(sys.argv[1], 'w').write(data)\n",
                                   out.string()};
  argv.insert(argv.end(), tricky.begin(), tricky.end());
  // A positive return is taken as the started child's id; the folder name holds a space, so it
  // must reach the child as one path.
  ASSERT_GT(StartProcess(argv, work.string()), 0);

  std::string expected = work.string();
  // Builds folder, NUL, argument, NUL, argument and so on; e.g. "/t/work folder" with arguments
  // "a" and "" gives "/t/work folder\0a\0", so a lost empty argument would shorten the text.
  for (const auto& arg : tricky) expected += std::string(1, '\0') + arg;
  EXPECT_EQ(ReadWhenWritten(out), expected);
}

// Each way of failing to start returns -1: an empty argument list, a program that does not exist,
// and an existing program with a missing working folder.
TEST_F(SandboxTest, MissingProgramOrFolderFailsToStart) {
  EXPECT_EQ(StartProcess({}), -1);
  EXPECT_EQ(StartProcess({(dir_ / "no_such_program").string()}), -1);
  EXPECT_EQ(StartProcess({"true"}, (dir_ / "no_such_folder").string()), -1);
}

// The list covers empty text, other schemes, near-miss spellings of http, a bare path, a leading
// dash, and links holding a space or a newline.
TEST(OpenLink, OnlyHttpAndHttpsLinksAreOpened) {
  // None of these may reach a program: each is refused before anything starts.
  for (const char* url : {"", "file:///etc/passwd", "javascript:alert(1)", "ftp://host/x",
                          "http:/missing", "httpx://host", "/usr/bin/xterm", "-http://host",
                          "http://host/a b", "https://host/\nnext"}) {
    EXPECT_FALSE(OpenLink(url)) << url;
  }
}

TEST(LocaleId, PosixNamesMapToWindowsLocaleNumbers) {
  struct Case {
    const char* name;
    uint32_t lcid;
  };
  // Includes a language with no territory, an unknown territory of a known language, and names
  // that fall back to 0x0409: "C", "POSIX" and an unknown language.
  constexpr std::array<Case, 20> kCases = {{
      {"ja_JP.UTF-8", 1041}, {"zh_CN.UTF-8", 2052}, {"zh_TW.Big5", 1028},  {"zh_HK", 3076},
      {"zh_SG.GBK", 4100},   {"ko_KR.eucKR", 1042}, {"pt_BR.UTF-8", 1046}, {"pt_PT", 2070},
      {"es_MX.UTF-8", 2058}, {"es_ES@euro", 3082},  {"ar_EG.UTF-8", 3073}, {"ar_SA", 1025},
      {"de_AT.UTF-8", 3079}, {"fr_CA.UTF-8", 3084}, {"ms_BN", 2110},       {"de", 1031},
      {"fr_XX.UTF-8", 1036}, {"C", 0x0409},         {"POSIX", 0x0409},     {"xx_YY.UTF-8", 0x0409},
  }};
  for (const auto& c : kCases) EXPECT_EQ(LocaleIdFromName(c.name), c.lcid) << c.name;
}

// The territory is the text after "_" up to "." or "@", upper-cased ("pt_br" gives "BR"); one that
// is not exactly two letters ("USA", "1Y"), or no territory at all, gives no answer.
TEST(LocaleCountry, TheTerritoryOfTheLocaleNameInCapitals) {
  struct Case {
    const char* name;
    const char* country;  // nullptr: no answer
  };
  constexpr std::array<Case, 10> kCases = {{
      {"ja_JP.UTF-8", "JP"},
      {"pt_br", "BR"},
      {"es_ES@euro", "ES"},
      {"de_AT.UTF-8@euro", "AT"},
      {"de", nullptr},
      {"C", nullptr},
      {"C.UTF-8", nullptr},
      {"POSIX", nullptr},
      {"en_USA.UTF-8", nullptr},
      {"xx_1Y", nullptr},
  }};
  for (const auto& c : kCases) {
    auto country = CountryFromLocaleName(c.name);
    if (c.country) {
      ASSERT_TRUE(country) << c.name;
      EXPECT_EQ(*country, c.country) << c.name;
    } else {
      EXPECT_FALSE(country) << c.name << " gave " << country.value_or("");
    }
  }
}

TEST(LocaleCountry, TheFirstSetVariableDecides) {
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    const char* country;
  };
  // LC_ALL, then LC_MESSAGES, then LANG; an empty value is skipped, while a set "C" still decides
  // and yields no country even though LANG has one.
  constexpr std::array<Case, 4> kCases = {{
      {"", "", "fr_CA.UTF-8", "CA"},
      {"", "ja_JP.UTF-8", "fr_CA.UTF-8", "JP"},
      {"C", "ja_JP.UTF-8", "fr_CA.UTF-8", nullptr},
      {"", "", "", nullptr},
  }};
  // Saved to restore afterwards; a variable that was unset comes back as an empty value, which the
  // first case shows counts the same as unset.
  const auto saved = std::array{GetEnv("LC_ALL"), GetEnv("LC_MESSAGES"), GetEnv("LANG")};
  for (const auto& c : kCases) {
    SetEnv("LC_ALL", c.all);
    SetEnv("LC_MESSAGES", c.messages);
    SetEnv("LANG", c.lang);
    auto country = UserLocaleCountry();
    // Mapping both a missing answer and a null expectation to "none" lets one comparison cover
    // every row.
    EXPECT_EQ(country.value_or("none"), c.country ? c.country : "none") << c.lang;
  }
  SetEnv("LC_ALL", saved[0].value_or(""));
  SetEnv("LC_MESSAGES", saved[1].value_or(""));
  SetEnv("LANG", saved[2].value_or(""));
}

TEST(UserFontFolder, DataHomeThenHome) {
  struct Case {
    const char* data_home;  // nullptr: unset
    const char* home;
    const char* folder;
  };
  // XDG_DATA_HOME counts only when it is an absolute path; relative, empty or unset falls back to
  // HOME plus .local/share/fonts, and with neither set usefully the folder is empty.
  const Case cases[] = {
      {"/data", "/home/p", "/data/fonts"},
      {"relative/data", "/home/p", "/home/p/.local/share/fonts"},
      {"", "/home/p", "/home/p/.local/share/fonts"},
      {nullptr, "/home/p", "/home/p/.local/share/fonts"},
      {nullptr, "", ""},
  };
  for (const auto& c : cases) {
    if (c.data_home)
      ::setenv("XDG_DATA_HOME", c.data_home, 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", c.home, 1);
    EXPECT_EQ(UserFontFolder(), c.folder) << (c.data_home ? c.data_home : "(unset)");
  }
}

// The same precedence as the country: an empty LC_ALL passes to LC_MESSAGES, a set LC_ALL
// overrides both others, LANG alone decides when it is the only one, and nothing set gives 0x0409.
TEST(LocaleId, FirstSetVariableDecides) {
  ::setenv("LC_ALL", "", 1);
  ::setenv("LC_MESSAGES", "ru_RU.UTF-8", 1);
  ::setenv("LANG", "ja_JP.UTF-8", 1);
  EXPECT_EQ(UserLocaleId(), 1049u) << "an empty LC_ALL does not count";
  ::setenv("LC_ALL", "tr_TR", 1);
  EXPECT_EQ(UserLocaleId(), 1055u);
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  EXPECT_EQ(UserLocaleId(), 1041u);
  ::unsetenv("LANG");
  EXPECT_EQ(UserLocaleId(), 0x0409u);
}

TEST_F(SandboxTest, AutostartEntryQuotesTheExecutableAndIsWrittenOnce) {
  // The entry is then written under dir_/config/autostart, as the file read below shows.
  ASSERT_TRUE(SetEnv("XDG_CONFIG_HOME", (dir_ / "config").string()));
  // The path holds a space, a single and a double quote, a dollar sign, a percent sign and a
  // backslash.
  const std::string exe = "/opt/my games/it's \"$x\" 100%\\launcher.exe";
  EXPECT_FALSE(AutostartPoints("KVALauncher", exe));
  EXPECT_EQ(SetAutostart("KVALauncher", exe), AutostartResult::kWritten);
  EXPECT_TRUE(AutostartPoints("KVALauncher", exe));
  EXPECT_FALSE(AutostartPoints("KVALauncher", "/opt/other/launcher.exe"));
  // Asking again for the same executable reports kAlreadySet instead of writing the entry again.
  EXPECT_EQ(SetAutostart("KVALauncher", exe), AutostartResult::kAlreadySet);

  std::ifstream in(dir_ / "config" / "autostart" / "KVALauncher.desktop");
  std::stringstream text;
  text << in.rdbuf();
  // Quoted argument: \" \$ \\ inside quotes; then each backslash doubled for the string value
  // and % doubled for the field codes.
  EXPECT_NE(text.str().find(
                "\nExec=\"/opt/my games/it's \\\\\"\\\\$x\\\\\" 100%%\\\\\\\\launcher.exe\"\n"),
            std::string::npos)
      << text.str();
  EXPECT_EQ(text.str().rfind("[Desktop Entry]\n", 0), 0u);

  // A path containing a newline is refused with kFailed.
  EXPECT_EQ(SetAutostart("KVALauncher", "/bad\npath"), AutostartResult::kFailed);
  RemoveAutostart("KVALauncher");
  EXPECT_FALSE(AutostartPoints("KVALauncher", exe));
}

TEST(MachineFacts, AnswersComeFromThisMachine) {
  EXPECT_FALSE(ComputerName().empty());
  EXPECT_FALSE(OsVersion().empty());
  auto space = FreeDiskSpace("/");
  ASSERT_TRUE(space);
  EXPECT_FALSE(FreeDiskSpace("/no/such/folder/anywhere"));
  // An empty address list also passes; only empty entries fail.
  for (const auto& address : AdapterAddresses()) EXPECT_FALSE(address.empty());
}

// Each of the four 32-bit values splits into a high and a low 16-bit half, and all eight halves
// are added, e.g. 0x00010001 gives 1 + 1 = 2.
TEST(MachineFacts, SignatureSumAddsTheSixteenBitHalves) {
  struct Case {
    std::array<uint32_t, 4> registers;
    uint32_t sum;
  };
  constexpr Case kCases[] = {
      {{0, 0, 0, 0}, 0},
      {{0x00010001, 0, 0, 0}, 2},
      {{0, 0, 0, 0x12345678}, 0x1234 + 0x5678},
      // Every half at its maximum: 8 x 65535, far from a 32-bit wrap.
      {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, 524280},
      // Leaf 0 of two real processors: highest leaf and the vendor text in EBX, ECX, EDX.
      {{0x16, 0x756E6547, 0x6C65746E, 0x49656E69}, 160620},  // "GenuineIntel"
      {{0x0D, 0x68747541, 0x444D4163, 0x69746E65}, 146251},  // "AuthenticAMD"
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(SumOfHalves(c.registers), c.sum)
        << std::hex << c.registers[0] << " " << c.registers[1] << " " << c.registers[2] << " "
        << c.registers[3];
  }
}

// On x86 the expected value is rebuilt straight from cpuid leaf 0; other builds expect 0.
TEST(MachineFacts, ProcessorSignatureIsTheSumOfThisProcessorsHalves) {
#if defined(__x86_64__) || defined(__i386__)
  unsigned int registers[4] = {};
  ASSERT_TRUE(__get_cpuid(0, &registers[0], &registers[1], &registers[2], &registers[3]));
  // The registers as sixteen little-endian bytes, summed as eight 16-bit words.
  uint64_t expected = 0;
  for (unsigned int value : registers) {
    for (int word = 0; word < 2; ++word) {
      const unsigned low = (value >> (16 * word)) & 0xFF;
      const unsigned high = (value >> (16 * word + 8)) & 0xFF;
      // Low byte plus 256 times the next byte is just that 16-bit half: for 0x12345678 at word 1,
      // 0x34 + 256 * 0x12 = 0x1234; the 64-bit total cannot wrap before the cast.
      expected += low + 256 * high;
    }
  }
  EXPECT_EQ(CpuidLeaf0Sum(), static_cast<uint32_t>(expected));
  EXPECT_NE(CpuidLeaf0Sum(), 0u);
#else
  EXPECT_EQ(CpuidLeaf0Sum(), 0u);
#endif
}

// Each of SIGTERM and SIGINT must run the handler exactly once, within the 500 waits of 10 ms
// below.
TEST(TerminationRequest, SignalRunsTheHandlerOnANormalThread) {
  // Static: the handler stays installed for the life of the process.
  static std::atomic<int> calls{0};
  static std::atomic<bool> in_signal_thread{false};
  static std::thread::id test_thread;
  test_thread = std::this_thread::get_id();
  OnTerminationRequest([] {
    // Set only when the handler runs on the thread that sent the signals; the test expects it to
    // stay false.
    if (std::this_thread::get_id() == test_thread) in_signal_thread = true;
    ++calls;
  });
  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
  for (int i = 0; i < 500 && calls < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(in_signal_thread);
}

}  // namespace
}  // namespace platform
