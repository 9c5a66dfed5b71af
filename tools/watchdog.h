// Some decoders cannot be stopped part way: a read that outlasts its time
// limit ends the process, however many reads run at once.
#pragma once

#include <string>

namespace picturetext::cli {

inline constexpr double defaultTimeLimit = 10;

// Unless it is destroyed within `seconds`, the process ends with `line` on
// standard error and status 1.
class Deadline {
public:
    Deadline(double seconds, std::string line);
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

private:
    unsigned long long id;
};

} // namespace picturetext::cli
