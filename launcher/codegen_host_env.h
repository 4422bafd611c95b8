// The host environment and the one routine that starts outside programs.
//
// The host never writes the process environment: its variables (PATH and
// the toolchain's, the interpreter, the generator's announced pack) live
// in one copy of the process environment, taken when the host is applied
// (or at first use), changed only under the host's lock. Every child the
// host starts gets that environment whole, and the host's own look-ups read
// it, so a thread reading the process environment never races a change.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

// Takes a fresh copy of the process environment (main thread; the tests
// call it after changing their own environment).
void codegen_env_capture(void);
// 1 and the value when name is set and the value fits (an empty value
// counts as set); otherwise 0 and out empty.
int codegen_env_get(const char *name, char *out, size_t size);
// Whether name is set (perhaps empty).
int codegen_env_has(const char *name);
// The value, "" when unset.
std::string codegen_env_value(const char *name);
void codegen_env_set(const char *name, const char *value);
void codegen_env_unset(const char *name);
// The whole environment as "NAME=value" texts.
std::vector<std::string> codegen_env_snapshot(void);
// The snapshot with one variable replaced (or added).
std::vector<std::string> codegen_env_snapshot_with(const char *name, const std::string &value);

enum CodegenSpawnOutput {
    CODEGEN_OUTPUT_DISCARD = 0,  // standard output and error to /dev/null
    CODEGEN_OUTPUT_CAPTURE = 1,  // both into one pipe, read line by line
    CODEGEN_OUTPUT_TO_FD = 2,    // standard output onto stdout_fd, error to /dev/null
    CODEGEN_OUTPUT_SPLIT = 3,    // each into a pipe of its own, both read together
};

enum CodegenSpawnEnd {
    CODEGEN_SPAWN_EXITED = 0,
    CODEGEN_SPAWN_SIGNALLED = 1,
    CODEGEN_SPAWN_PIPE_FAILED = 2,
    CODEGEN_SPAWN_START_FAILED = 3,
    CODEGEN_SPAWN_WAIT_FAILED = 4,
    CODEGEN_SPAWN_PREPARE_FAILED = 5,  // the start could not be set up
};

struct CodegenSpawn {
    // Null-terminated; element 0 is looked up on the environment's PATH
    // when it holds no slash.
    const char *const *argv = nullptr;
    // The child's whole environment; null: the host environment.
    const std::vector<std::string> *env = nullptr;
    int output = CODEGEN_OUTPUT_DISCARD;
    // With CODEGEN_OUTPUT_CAPTURE: each line as it comes, without its line
    // feed (a last unterminated line too).
    void (*on_line)(void *user, const std::string &line) = nullptr;
    void *user = nullptr;
    // With CODEGEN_OUTPUT_TO_FD: the descriptor standard output goes to
    // (the caller keeps and closes it).
    int stdout_fd = -1;
    // With CODEGEN_OUTPUT_SPLIT: what arrives on standard output and error,
    // at most out_limit and err_limit bytes kept (the rest read and dropped).
    std::string *out_text = nullptr;
    std::string *err_text = nullptr;
    size_t out_limit = 4095;
    size_t err_limit = 511;
};

struct CodegenSpawnResult {
    int end = CODEGEN_SPAWN_START_FAILED;  // CodegenSpawnEnd
    int status = -1;                       // exit status, or the signal
    int error = 0;                         // errno of a failure
};

// Starts the program (standard input inherited), hands over its output,
// waits for it. 1 when it exited with status 0.
int codegen_spawn_run(const CodegenSpawn &spawn, CodegenSpawnResult *result);
// The program with its arguments, output discarded; 1 on exit status 0.
int codegen_spawn_quiet(const std::vector<std::string> &args, const std::vector<std::string> *env = nullptr);
