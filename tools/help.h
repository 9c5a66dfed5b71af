// picturetext --help and --version, which end the process.
#pragma once

namespace picturetext::cli {

// The usage, each command with its options, and the exit statuses.
[[noreturn]] void showHelp();
[[noreturn]] void showVersion();

} // namespace picturetext::cli
