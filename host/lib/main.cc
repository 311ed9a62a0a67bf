// The `orvane` command line.
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/lib/allocator.h"
#include "host/lib/app_config.h"
#include "host/lib/engine_host.h"
#include "host/lib/rpc.h"
#include "host/server/serve.h"
#include "host/window/desktop.h"
#include "host/window/desktop_logic.h"

namespace orvane {
namespace {

constexpr char kUsage[] =
    R"(Usage: orvane <command> [options]

Commands:
  (none)      the desktop window (the default)
  rpc         the command table as JSON lines on standard input and output
              (orvane rpc --help for the protocol)
  serve       HTTP and WebSocket server on 127.0.0.1 for a browser ([--port N])

Options:
  --data-dir DIR   where the databases live (default: $XDG_DATA_HOME/app.orvane.desktop)
  --version        print the version
  --help           print this help
)";

constexpr char kServeHelp[] =
    R"(Usage: orvane serve [--port N] [--data-dir DIR]

Serves the interface and the command bridge on http://127.0.0.1:PORT for a browser and prints
the address to open, with a secret that only this launch accepts. --port 0 (the default) picks
a free port. Stop it with Ctrl-C; what is pending is saved first.
)";

// Accepts only one to five ASCII digits, so the running value is at most 99999 and cannot overflow
// before the 65535 check. For example, "0" and "8080" pass, while "70000", "+1" and "" fail. On
// failure `*port` is left untouched.
bool ParsePort(std::string_view text, int* port) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 65535) return false;
  *port = value;
  return true;
}

int Fail(const std::string& message) {
  std::cerr << "error while running Orvane: " << message << "\n";
  return 1;
}

// Scans every argument once, so flags may come before or after the command. Only the first bare
// word becomes the command, and a second one is an unknown argument. --version answers at once
// wherever it stands, while --help is only remembered and then answered for whichever command was
// chosen.
int Main(std::vector<std::string_view> args) {
  std::string_view command;
  std::string data_dir_flag;
  std::string_view port_flag;
  bool help = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (a == "--help" || a == "-h") {
      help = true;
    } else if (a == "--version") {
      std::cout << kProductName << " " << kVersion << "\n";
      return 0;
    } else if (a == "--data-dir") {
      if (i + 1 >= args.size()) return Fail("--data-dir needs a directory");
      data_dir_flag = std::string(args[++i]);
    } else if (a.starts_with("--data-dir=")) {
      data_dir_flag = std::string(a.substr(11));
    } else if (a == "--test-output" || a.starts_with("--test-output=") || desktop::IsDeepLink(a)) {
      // The desktop window's deep links and test hook (host/window/desktop.cc).
      if (a == "--test-output" && ++i >= args.size())
        return Fail("--test-output needs a directory");
    } else if (a == "--port" && i + 1 < args.size()) {
      port_flag = args[++i];
    } else if (a.starts_with("--port=")) {
      port_flag = a.substr(7);
    } else if (command.empty() && !a.starts_with("-")) {
      // A trailing "--port" with nothing after it fails the branch above, starts with '-', and so
      // ends in the unknown-argument branch.
      command = a;
    } else {
      std::cerr << kUsage;
      return Fail("unknown argument " + std::string(a));
    }
  }
  if (command.empty()) {
    if (help) {
      std::cout << kUsage;
      return 0;
    }
    // The desktop window gets every argument unfiltered, including the deep links and
    // --test-output accepted above.
    return RunDesktop(std::vector<std::string>(args.begin(), args.end()),
                      DataDirEnvFromProcess(data_dir_flag));
  }
  if (command == "serve") {
    if (help) {
      std::cout << kServeHelp;
      return 0;
    }
    ServeOptions options;
    // Without --port, the port keeps its ServeOptions default.
    if (!port_flag.empty() && !ParsePort(port_flag, &options.port)) {
      return Fail("--port needs a number from 0 to 65535");
    }
    return RunServe(options, DataDirEnvFromProcess(data_dir_flag));
  }
  // This is checked before the command name, so --port given with rpc or with an unknown command
  // fails here first.
  if (!port_flag.empty()) return Fail("--port is an option of serve");
  if (command != "rpc") {
    std::cerr << kUsage;
    return Fail("unknown command " + std::string(command));
  }
  if (help) {
    std::cout << kRpcHelp;
    return 0;
  }

  // Only rpc reaches this point. The host must be started before RunRpcProcess, which then owns
  // the signals, the line loop and the final save whose outcome becomes the exit status.
  Result<std::unique_ptr<EngineHost>> host =
      EngineHost::Create(DataDirEnvFromProcess(data_dir_flag));
  if (!host.ok()) return Fail(host.status().message());
  (*host)->Start();
  return RunRpcProcess(host->get());
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
  // Runs before any argument is parsed, so every path, --help and --version included, goes through
  // it.
  orvane::ReserveAllocatorMemory();
  // argv[0], the program path, is dropped, so Main sees only the arguments.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  return orvane::Main(std::move(args));
}
