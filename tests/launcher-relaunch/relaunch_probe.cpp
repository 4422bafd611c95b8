// The program a relaunch starts in the tests: it writes into the file
// PROBE_REPORT names (else relaunch_report.txt in its working folder) its
// process id, its arguments, its working folder, the pack variable of its
// environment and the disc.cfg and bios.cfg lines beside it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string first_line(const std::string &path) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return "(none)";
    return line;
}

}  // namespace

int main(int argc, char **argv) {
    const char *target = std::getenv("PROBE_REPORT");
    std::ofstream out(target ? target : "relaunch_report.txt");
    const std::string self = argv[0];
    const std::string dir = self.substr(0, self.find_last_of('/') + 1);
    char cwd[4096] = "";
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
    const char *pack = std::getenv("TOLVANE_TOOLCHAIN_DIR");
    out << "pid=" << getpid() << "\nargc=" << argc << "\n";
    for (int i = 0; i < argc; ++i) out << "argv" << i << "=" << argv[i] << "\n";
    out << "cwd=" << cwd << "\npack=" << (pack ? pack : "(unset)") << "\ndisc=" << first_line(dir + "disc.cfg")
        << "\nbios=" << first_line(dir + "bios.cfg") << "\n";
    return 0;
}
