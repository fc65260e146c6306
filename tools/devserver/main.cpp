// kestrow-devserver: the local stand-in for the Kestrow service, and a writer of sample saves.
// See README.md for the command line.

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "devserver/save_format.h"
#include "devserver/service.h"

namespace {

// Prints the grammar of both commands and returns 2, the exit code every parse error in this file
// ends with, including the exceptions that main catches.
int usage() {
  std::cerr << "usage: kestrow-devserver [serve] [--port N] [--data DIR] [--log FILE]\n"
               "         [--account NAME:TOKEN]... [--latest VERSION] [--poll-interval S]\n"
               "         [--device-expires S] [--rate-limit N] [--retry-after VALUE|none]\n"
               "         [--unauthorized] [--email-unverified] [--unsupported] [--slow MS]\n"
               "         [--oversized] [--drop N] [--truncate N] [--redirect ORIGIN]\n"
               "       kestrow-devserver make-saves --out DIR [--careers N] [--copies M]\n"
               "         [--size-mb S] [--seed X] [--mtime SECONDS] [--exact-size] [--dense]\n";
  return 2;
}

// The two flags without a value are handled first; every other flag consumes the next argument,
// and one at the very end with nothing after it gives the usage text.
int make_saves(const std::vector<std::string>& args) {
  devserver::SampleOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--exact-size" || a == "--dense") {
      (a == "--dense" ? options.dense : options.exact_size) = true;
      continue;
    }
    const bool has_value = i + 1 < args.size();
    if (!has_value) return usage();
    const std::string v = args[++i];
    if (a == "--out") {
      options.folder = v;
    } else if (a == "--careers") {
      // std::stoi and std::stoull throw on text that is not a number; the exception reaches main,
      // which prints it and the usage text.
      options.careers = std::stoi(v);
    } else if (a == "--copies") {
      options.copies = std::stoi(v);
    } else if (a == "--size-mb") {
      options.size_mb = std::stoull(v);
    } else if (a == "--seed") {
      options.seed = std::stoull(v);
    } else if (a == "--mtime") {
      options.now = std::stoull(v);
    } else {
      return usage();
    }
  }
  // The output folder is the only required option.
  if (options.folder.empty()) return usage();
  const auto written = devserver::make_sample_saves(options);
  for (const auto& path : written)
    std::cout << path.string() << "\n";
  // Exit 0 only when every copy of every career was written, e.g. --careers 3 --copies 2 wants 3 *
  // (2 + 1) = 9 files; any failed write_save leaves fewer and gives 1.
  const auto wanted = static_cast<std::size_t>(options.careers * (options.copies + 1));
  return written.size() == wanted ? 0 : 1;
}

int serve(const std::vector<std::string>& args) {
  devserver::Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Advances i past the value it returns and throws when the flag is last; main turns the throw
    // into a message plus the usage text.
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
      return args[++i];
    };
    if (a == "--port") {
      options.port = std::stoi(value());
    } else if (a == "--data") {
      options.data = value();
    } else if (a == "--log") {
      options.log = value();
    } else if (a == "--account") {
      const std::string v = value();
      const auto colon = v.find(':');
      // The name is what comes before the first colon and must not be empty; the token is the
      // rest, so "alice:ab:c" gives token "ab:c" and "alice:" an empty token.
      if (colon == std::string::npos || colon == 0) return usage();
      options.accounts.push_back({v.substr(0, colon), v.substr(colon + 1)});
    } else if (a == "--latest") {
      options.latest_version = value();
    } else if (a == "--poll-interval") {
      options.poll_interval = std::stoi(value());
    } else if (a == "--device-expires") {
      options.device_expires_in = std::stoi(value());
    } else if (a == "--rate-limit") {
      options.misbehave.rate_limit = std::stoi(value());
    } else if (a == "--retry-after") {
      const std::string v = value();
      // The word none clears the value; any other text is kept exactly as given.
      options.misbehave.retry_after = v == "none" ? std::nullopt : std::optional<std::string>(v);
    } else if (a == "--unauthorized") {
      options.misbehave.unauthorized = true;
    } else if (a == "--email-unverified") {
      options.misbehave.email_unverified = true;
    } else if (a == "--unsupported") {
      options.misbehave.unsupported = true;
    } else if (a == "--slow") {
      options.misbehave.slow_ms = std::stoi(value());
    } else if (a == "--oversized") {
      options.misbehave.oversized = true;
    } else if (a == "--drop") {
      options.misbehave.drop = std::stoi(value());
    } else if (a == "--truncate") {
      options.misbehave.truncate = std::stoi(value());
    } else if (a == "--redirect") {
      options.misbehave.redirect = value();
    } else {
      return usage();
    }
  }
  // Whatever run_server returns becomes the process's exit code.
  return devserver::run_server(options);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // make-saves must be the first argument; anything else, including no arguments at all, goes to
    // serve.
    if (!args.empty() && args[0] == "make-saves") {
      return make_saves({args.begin() + 1, args.end()});
    }
    // serve is optional, so it is dropped here and serve() sees only flags.
    if (!args.empty() && args[0] == "serve") args.erase(args.begin());
    return serve(args);
  } catch (const std::exception& e) {
    std::cerr << "kestrow-devserver: " << e.what() << "\n";
    return usage();
  }
}
