// Programs run as child processes, as scripts run them: arguments, working
// directory, environment and resource limits in; exit status, standard
// output and standard error out.
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

namespace mivo::test {

struct ProcessResult {
    int exitStatus = -1;  // the negated signal number when a signal ended it
    std::string out;
    std::string err;
};

struct ChildLimit {
    int resource;  // RLIMIT_...
    rlim_t bytes;
};

struct ChildSetup {
    std::string workingDirectory;          // empty: this process's own
    std::vector<ChildLimit> limits;
    std::vector<std::string> environment;  // "NAME=value", replacing any inherited NAME
};

// Runs program with args, standard input empty, and waits for it.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ChildSetup& setup = {});

}  // namespace mivo::test
