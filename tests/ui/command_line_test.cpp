// Both programs as a shell user starts them: --help, --version, and options they do not know.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

using korvex::test::ChildProcess;

// The binary paths are fixed when the test is built.
const std::string kDebug = KORVEX_DEBUG_BINARY;
const std::string kConfig = KORVEX_CONFIG_BINARY;

struct Ended {
    // Stays -1 when the program could not be started, did not finish within the wait, or ended by
    // a signal; out and err then stay empty too.
    int status = -1;
    std::string out;
    std::string err;
};

Ended Start(const std::string& program, const std::vector<std::string>& args,
            ChildProcess::Environment env = {}) {
    // As over ssh: no display and no platform chosen, so nothing may need a window system.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.emplace(name, std::nullopt);
    ChildProcess child;
    Ended run;
    if (!child.Spawn(program, args, env)) return run;
    const int status = child.Wait(20000);
    if (status < 0 || !WIFEXITED(status)) return run;
    run.status = WEXITSTATUS(status);
    run.out = child.Stdout();
    run.err = child.Stderr();
    return run;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ProgramCommandLine, HelpVersionAndUnknownOptions) {
    // The debugger's default store is data.mdb beside its real binary. canonical resolves links,
    // so the expected path matches what the program reports.
    const std::string beside =
        std::filesystem::canonical(kDebug).parent_path().string() + "/data.mdb";
    const std::string tmp = testing::TempDir();
    // gtest's TempDir ends with a separator, so the name is appended directly. This path is given
    // as a store, and the last check requires that it never comes into being.
    const std::string rig = tmp + "korvex-rig.mdb";
    struct Case {
        const char* label;
        std::string program;
        std::vector<std::string> args;
        ChildProcess::Environment env;
        int status;
        std::vector<std::string> out;
        std::vector<std::string> err;
    };
    const ChildProcess::Environment portDir = {{"KORVEX_PORT_DIR", "/srv/korvex-ports"}};
    // With KORVEX_PORT_DIR removed, the debugger names XDG_RUNTIME_DIR plus "/korvex-ports",
    // giving "/run/user/7/korvex-ports".
    const ChildProcess::Environment runtimeDir = {{"KORVEX_PORT_DIR", std::nullopt},
                                                  {"XDG_RUNTIME_DIR", "/run/user/7"}};
    // Usage errors must exit with status 2 and explain themselves on standard error; the out and
    // err entries only need to appear somewhere in the output. The "-platform", "-style" and
    // "-reverse" case requires Qt's own options to pass without an error.
    const Case cases[] = {
        {"debugger help",
         kDebug,
         {"--help"},
         portDir,
         0,
         {"Usage:", "--store <PATH>", "--version", "store: " + beside,
          "port links: /srv/korvex-ports"},
         {}},
        {"debugger version",
         kDebug,
         {"--version"},
         runtimeDir,
         0,
         {"KorvexDebug 2.0\n", "store: " + beside, "port links: /run/user/7/korvex-ports"},
         {}},
        {"debugger version, store chosen",
         kDebug,
         {"-v", "--store", rig},
         {},
         0,
         {"store: " + rig + "\n"},
         {}},
        {"debugger, the window system's own options left for it",
         kDebug,
         {"-platform", "offscreen", "-style", "Fusion", "-reverse", "--version"},
         {},
         0,
         {"KorvexDebug 2.0\n"},
         {}},
        {"debugger, unknown option",
         kDebug,
         {"--frobnicate"},
         {},
         2,
         {},
         {"KorvexDebug: Unknown option 'frobnicate'.", "Try 'KorvexDebug --help'"}},
        {"debugger, stray argument",
         kDebug,
         {"COM3"},
         {},
         2,
         {},
         {"KorvexDebug: Unexpected argument 'COM3'."}},
        {"debugger, store without a path",
         kDebug,
         {"--store"},
         {},
         2,
         {},
         {"KorvexDebug: Missing value after '--store'."}},
        {"configurator help",
         kConfig,
         {"--help"},
         portDir,
         0,
         {"Usage:", "--version", "store: none", "settings: ", "KorvexConfigPrj.conf",
          "port links: /srv/korvex-ports"},
         {}},
        {"configurator version", kConfig, {"--version"}, {}, 0, {"KorvexConfigPrj 1.0.0.0\n"}, {}},
        {"configurator keeps no store",
         kConfig,
         {"--store", rig},
         {},
         2,
         {},
         {"KorvexConfigPrj: Unknown option 'store'.", "Try 'KorvexConfigPrj --help'"}},
    };
    for (const Case& c : cases) {
        const Ended run = Start(c.program, c.args, c.env);
        EXPECT_EQ(run.status, c.status) << c.label << "\n" << run.err;
        for (const std::string& part : c.out)
            EXPECT_TRUE(Contains(run.out, part)) << c.label << ":\n" << run.out << "lacks " << part;
        for (const std::string& part : c.err)
            EXPECT_TRUE(Contains(run.err, part)) << c.label << ":\n" << run.err << "lacks " << part;
        // A failed run must write nothing to standard output.
        if (c.status != 0) {
            EXPECT_EQ(run.out, "") << c.label;
        }
    }
    // Answering the command line opens no store and makes none.
    EXPECT_FALSE(std::filesystem::exists(rig));
}

}  // namespace
